#include "files/write_in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace settings {
namespace {

// `content` from offset 0 on, the file cut to its length and flushed; errno tells a failure.
bool put(int fd, const std::string& content) {
  return lseek(fd, 0, SEEK_SET) == 0 && write_all(fd, content) && fsync(fd) == 0 &&
         ftruncate(fd, static_cast<off_t>(content.size())) == 0 && fsync(fd) == 0;
}

// Claims the blocks the new content needs without changing the file, so that a full disk shows
// before anything is overwritten. A file system that cannot tell is written regardless.
bool reserve(int fd, size_t size) {
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) return true;
  return errno == EOPNOTSUPP || errno == ENOSYS;
}

}  // namespace

WriteStatus write_in_place(const std::string& path, const std::string& content) {
  const common::UniqueFd fd(open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0) return WriteStatus::failed(io_failure("cannot write", path, errno));
  // Before any secret goes in: a file that cannot be made owner-only is not written.
  if (fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) {
    return WriteStatus::failed(io_failure("cannot make owner-only", path, errno));
  }
  const std::optional<std::string> old = read_all(fd.get());
  if (!old) return WriteStatus::failed(io_failure("cannot read", path, errno));
  if (content.size() > old->size() && !reserve(fd.get(), content.size())) {
    return WriteStatus::failed(io_failure("cannot write", path, errno));
  }
  if (put(fd.get(), content)) return WriteStatus::written();

  const Status failure = io_failure("cannot write", path, errno);
  if (put(fd.get(), *old)) return WriteStatus::failed(failure);
  return WriteStatus::damaged_by(Status::failure(failure.message +
                                                 "; putting its old content back failed too (" +
                                                 std::strerror(errno) + "), so it may be damaged"));
}

}  // namespace settings
