#pragma once

#include <optional>
#include <string>

namespace cli {

// "-" names standard input.
bool is_stdin(const std::string& arg);
// How an input is named in headers and messages.
std::string input_name(const std::string& arg);
// The whole content of a file, or of standard input for "-"; nullopt when it cannot be read.
std::optional<std::string> read_input(const std::string& arg);
// A value typed or piped in on standard input, so that it never stands in the argument list:
// one line read without echo when standard input is a terminal (after `prompt` on standard
// error), else the whole input without its final line break. nullopt when it cannot be read.
std::optional<std::string> read_value(const std::string& prompt);

}  // namespace cli
