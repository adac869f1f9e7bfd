#include "common/read_file.h"

#include <cerrno>
#include <memory>

namespace common {

std::optional<std::string> read_stream(std::FILE* stream) {
  std::string bytes;
  char buffer[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) bytes.append(buffer, n);
  if (std::ferror(stream)) return std::nullopt;
  return bytes;
}

std::optional<std::string> read_file(const std::string& path, int* error) {
  // stdio rather than a stream: a folder opens fine and only the read tells it apart.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       &std::fclose);
  if (!file) {
    if (error) *error = errno;
    return std::nullopt;
  }
  errno = 0;
  auto bytes = read_stream(file.get());
  if (!bytes && error) *error = errno;
  return bytes;
}

}  // namespace common
