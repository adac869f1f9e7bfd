#include "settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "file_io.h"

namespace settings {
namespace {

// Another writer holds the lock for milliseconds; polling this often costs nothing.
constexpr std::chrono::milliseconds kPollInterval{10};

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
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return io_failure("cannot lock", lock_path_of(target), errno);
    if (std::chrono::steady_clock::now() >= deadline) {
      return Status::failure("cannot write " + target + ": another program is still writing it");
    }
    std::this_thread::sleep_for(kPollInterval);
  }
  return Status::success();
}

}  // namespace settings
