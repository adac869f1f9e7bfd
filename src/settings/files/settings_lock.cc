#include "files/settings_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/flock_wait.h"
#include "files/file_io.h"

namespace settings {
namespace {

std::string lock_path_of(const std::string& target) { return hidden_beside(target, ".lock"); }

// The lock file, or the folder where no lock file can be made; -1 with errno set.
int open_lock(const std::string& target) {
  const std::string lock = lock_path_of(target);
  int fd = open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0) return fd;
  // Made earlier, when the folder took new files; a flock needs no write permission.
  fd = open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) return fd;
  return open(folder_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

SettingsLock::~SettingsLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the flock
}

Status SettingsLock::acquire(const std::string& target, std::chrono::milliseconds wait) {
  if (fd_ < 0) fd_ = open_lock(target);
  if (fd_ < 0) return io_failure("cannot lock", lock_path_of(target), errno);
  const int error = common::flock_until(fd_, std::chrono::steady_clock::now() + wait);
  if (error == ETIMEDOUT) {
    return Status::failure("cannot write " + target + ": another program is still writing it");
  }
  if (error != 0) return io_failure("cannot lock", lock_path_of(target), error);
  return Status::success();
}

}  // namespace settings
