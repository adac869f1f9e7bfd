#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace common {

// The whole file as bytes; nullopt when it cannot be opened or read (a folder opens but cannot
// be read). `*error`, when given, receives errno of the failure.
std::optional<std::string> read_file(const std::string& path, int* error = nullptr);

// Everything left in an open stream (standard input, for one); nullopt on a read error.
std::optional<std::string> read_stream(std::FILE* stream);

}  // namespace common
