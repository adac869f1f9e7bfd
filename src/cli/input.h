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

}  // namespace cli
