/*
 * Reads what the command line names, a file or standard input, and values that are typed or piped
 * in. A piped value goes through read_input whole, while a typed one is a single line read with
 * the echo switched off.
 */
#include "input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "common/read_file.h"

namespace cli {

bool is_stdin(const std::string& arg) { return arg == "-"; }

std::string input_name(const std::string& arg) { return is_stdin(arg) ? "standard input" : arg; }

std::optional<std::string> read_input(const std::string& arg) {
  return is_stdin(arg) ? common::read_stream(stdin) : common::read_file(arg);
}

std::optional<std::string> read_value(const std::string& prompt) {
  if (!isatty(STDIN_FILENO)) {
    auto bytes = read_input("-");
    // The order matters: "abc\r\n" loses its line feed first and then the carriage return. Only
    // one break goes, so "abc\n\n" keeps "abc\n".
    if (bytes && !bytes->empty() && bytes->back() == '\n') bytes->pop_back();
    if (bytes && !bytes->empty() && bytes->back() == '\r') bytes->pop_back();
    return bytes;
  }
  std::cerr << prompt << std::flush;
  termios before{};
  const bool quiet = tcgetattr(STDIN_FILENO, &before) == 0;
  if (quiet) {
    termios silent = before;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    silent.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  const bool read = static_cast<bool>(std::getline(std::cin, line));
  // Comes before the result is looked at, so that a failed read also gives the terminal its echo
  // back.
  if (quiet) tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
  if (!read) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace cli
