/*
 * Reads a file or standard input up to a size limit and explains a failed read in words.
 * read_input sorts the result into read, too large or unreadable, and input_problem turns the last
 * two into a message; read_value builds on read_input when its value is piped.
 */
#include "io/input.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "common/read_file.h"

namespace cli {

bool is_stdin(const std::string& arg) { return arg == "-"; }

std::string input_name(const std::string& arg) { return is_stdin(arg) ? "standard input" : arg; }

Input read_input(const std::string& arg) {
  int error = 0;
  auto bytes = is_stdin(arg) ? common::read_stream(stdin, &error, kMaxInputBytes)
                             : common::read_file(arg, &error, kMaxInputBytes);
  if (bytes) return Input::read(std::move(*bytes));
  // EFBIG is how the readers' error is told apart as the size limit; other codes are kept for
  // strerror.
  return error == EFBIG ? Input::too_large() : Input::unreadable(error);
}

std::string input_problem(const std::string& arg, const Input& input) {
  switch (input.status) {
    case Input::Status::kRead:
      break;
    case Input::Status::kTooLarge:
      // Shifting by 20 turns bytes into MiB: 64 << 20 bytes prints as 64.
      return input_name(arg) + " holds more than " + std::to_string(kMaxInputBytes >> 20) +
             " MiB, more than any image this tool reads";
    case Input::Status::kUnreadable:
      return "cannot read " + input_name(arg) +
             (input.error != 0 ? std::string(": ") + std::strerror(input.error) : std::string());
  }
  return {};
}

std::optional<std::string> read_value(const std::string& prompt) {
  if (!isatty(STDIN_FILENO)) {
    Input input = read_input("-");
    // A piped value over the limit counts as unreadable too; it is not cut short.
    if (input.status != Input::Status::kRead) return std::nullopt;
    std::string& bytes = input.bytes;
    if (!bytes.empty() && bytes.back() == '\n') bytes.pop_back();
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return std::move(bytes);
  }
  std::cerr << prompt << std::flush;
  termios before{};
  const bool quiet = tcgetattr(STDIN_FILENO, &before) == 0;
  if (quiet) {
    termios silent = before;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the Enter key, so later output starts on a fresh line.
    silent.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace cli
