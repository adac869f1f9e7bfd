/*
 * Makes an open, locked file descriptor into an object: take() opens the file and waits for the
 * lock, then returns either the descriptor or -1 with a problem text, and the destructor closes
 * what is held.
 */
#include "start_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <QFile>

#include "common/flock_wait.h"

StartLock StartLock::take(const QString& path, const QDeadlineTimer& deadline) {
  const int fd =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    return StartLock(
        -1, QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
  }
  // Another start holds it for as long as its own look takes, which has a deadline too.
  const qint64 left = deadline.remainingTime();
  // remainingTime() is -1 for a deadline that never expires, hence the wait without end; an
  // expired one gives 0, so the wait ends now.
  const int error = common::flock_until(
      fd, left < 0 ? std::chrono::steady_clock::time_point::max()
                   : std::chrono::steady_clock::now() + std::chrono::milliseconds(left));
  if (error != 0) {
    ::close(fd);
    return StartLock(
        -1, error == ETIMEDOUT
                ? QStringLiteral("another start of kesto-grab held %1 too long").arg(path)
                : QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
  }
  return StartLock(fd, QString());
}

StartLock::StartLock(StartLock&& other) noexcept
    : fd_(other.fd_), problem_(std::move(other.problem_)) {
  // Leaves one owner, so the moved-from object's destructor does not close the descriptor.
  other.fd_ = -1;
}

StartLock::~StartLock() {
  if (fd_ >= 0) ::close(fd_);
}
