#include "input.h"

#include <cstdio>

#include "get_content.h"

namespace cli {

bool is_stdin(const std::string& arg) { return arg == "-"; }

std::string input_name(const std::string& arg) { return is_stdin(arg) ? "standard input" : arg; }

std::optional<std::string> read_input(const std::string& arg) {
  if (!is_stdin(arg)) return orc::get_file_content(arg);
  std::string bytes;
  char buffer[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, n);
  if (std::ferror(stdin)) return std::nullopt;
  return bytes;
}

}  // namespace cli
