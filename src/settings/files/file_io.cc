/*
 * Descriptor I/O that copes with short transfers and interrupted calls, plus the path and message
 * helpers used around it.
 */
#include "files/file_io.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace settings {

bool write_all(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the bytes; the loop goes on from there, so a full disk shows
    // up as an error on a later round.
    done += static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::string> read_all(int fd) {
  std::string bytes;
  char buffer[64 * 1024];
  for (off_t offset = 0;;) {
    // pread leaves the descriptor's own offset alone, so a caller's position survives the read.
    ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string hidden_beside(const std::string& path, const std::string& suffix) {
  const std::string folder = folder_of(path);
  // At the root the folder is dropped, giving "/.name" and not "//.name".
  return (folder == "/" ? "" : folder) + "/." + name_of(path) + suffix;
}

Status io_failure(const std::string& what, const std::string& path, int error) {
  return Status::failure(what + " " + path + ": " + std::strerror(error));
}

}  // namespace settings
