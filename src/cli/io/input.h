#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace cli {

// The most bytes read from one input: several times a screenshot of the largest screens, and a
// bound on what /dev/zero or an endless pipe can make the tool hold.
inline constexpr std::size_t kMaxInputBytes = std::size_t{64} << 20;

// What reading one input gave.
struct Input {
  enum class Status {
    kRead,        // `bytes` is the whole content, possibly empty
    kTooLarge,    // more than kMaxInputBytes: nothing is kept
    kUnreadable,  // cannot be opened or read
  };
  Status status = Status::kUnreadable;
  std::string bytes;
  int error = 0;  // kUnreadable: the errno that said why

  static Input read(std::string bytes) { return {Status::kRead, std::move(bytes), 0}; }
  static Input too_large() { return {Status::kTooLarge, {}, 0}; }
  static Input unreadable(int error) { return {Status::kUnreadable, {}, error}; }
};

// "-" names standard input.
bool is_stdin(const std::string& arg);
// How an input is named in headers and messages.
std::string input_name(const std::string& arg);
// The whole content of a file, or of standard input for "-", up to kMaxInputBytes.
Input read_input(const std::string& arg);
// Why `input`, read from `arg`, gives nothing to send: one line for standard error; empty when it
// was read.
std::string input_problem(const std::string& arg, const Input& input);
// A value typed or piped in on standard input, so that it never stands in the argument list:
// one line read without echo when standard input is a terminal (after `prompt` on standard
// error), else the whole input without its final line break. nullopt when it cannot be read.
std::optional<std::string> read_value(const std::string& prompt);

}  // namespace cli
