#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace common {

inline constexpr std::size_t kNoByteLimit = std::numeric_limits<std::size_t>::max();

// The whole file as bytes; nullopt when it cannot be opened or read (a folder opens but cannot
// be read). `*error`, when given, receives errno of the failure. At most `limit` bytes are read:
// a file with more (or an endless one such as /dev/zero) gives nullopt with EFBIG.
std::optional<std::string> read_file(const std::string& path, int* error = nullptr,
                                     std::size_t limit = kNoByteLimit);

// Everything left in an open stream (standard input, for one); nullopt on a read error, or with
// EFBIG when the stream holds more than `limit` bytes.
std::optional<std::string> read_stream(std::FILE* stream, int* error = nullptr,
                                       std::size_t limit = kNoByteLimit);

}  // namespace common
