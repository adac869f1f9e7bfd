/*
 * Lets one start at a time proceed, through an exclusive flock on a file that is created if absent
 * and left in place. take() retries until the deadline and returns either the held descriptor or
 * -1 with the problem in words. The lock lasts until the object holding the descriptor is
 * destroyed.
 */
#include "start_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include <QFile>

namespace {

constexpr useconds_t kRetryUs = 10000;

}  // namespace

StartLock StartLock::take(const QString& path, const QDeadlineTimer& deadline) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return StartLock(
        -1, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  }
  // Another start holds it for as long as its own look takes, which has a deadline too.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved at once, since close() may change errno.
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(fd);
      return StartLock(
          -1, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
    }
    // Tested after an attempt, so an expired deadline still gets one try.
    if (deadline.hasExpired()) {
      ::close(fd);
      return StartLock(-1,
                       QStringLiteral("another start of kesto-grab held %1 too long").arg(path));
    }
    ::usleep(kRetryUs);
  }
  return StartLock(fd, QString());
}

StartLock::StartLock(StartLock&& other) noexcept
    : fd_(other.fd_), problem_(std::move(other.problem_)) {
  // Otherwise the moved-from object would close the descriptor and release the lock early.
  other.fd_ = -1;
}

StartLock::~StartLock() {
  if (fd_ >= 0) ::close(fd_);
}
