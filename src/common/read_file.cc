#include "common/read_file.h"

#include <cerrno>
#include <memory>

namespace common {

std::optional<std::string> read_stream(std::FILE* stream, int* error, std::size_t limit) {
  std::string bytes;
  char buffer[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
    // Stops one buffer past the limit at most: an endless stream is never read to its end.
    if (n > limit - bytes.size()) {
      if (error) *error = EFBIG;
      return std::nullopt;
    }
    bytes.append(buffer, n);
  }
  if (std::ferror(stream)) {
    if (error) *error = errno;
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> read_file(const std::string& path, int* error, std::size_t limit) {
  // stdio rather than a stream: a folder opens fine and only the read tells it apart.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) {
    if (error) *error = errno;
    return std::nullopt;
  }
  errno = 0;
  return read_stream(file.get(), error, limit);
}

}  // namespace common
