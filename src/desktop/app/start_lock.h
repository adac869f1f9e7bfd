#pragma once

#include <QDeadlineTimer>
#include <QString>

// Held by one start at a time while it looks for a running instance and, finding none, takes
// the socket's place: two starts at once could otherwise each find a socket left behind, and
// the later one remove the socket the earlier one has just made.
class StartLock {
 public:
  // Waits for the lock on the file at `path` (made owner-only when missing, never through a
  // link) until `deadline`.
  static StartLock take(const QString& path, const QDeadlineTimer& deadline);

  StartLock(StartLock&& other) noexcept;
  StartLock& operator=(StartLock&&) = delete;
  ~StartLock();

  bool held() const { return fd_ >= 0; }
  // Why the lock is not held; empty when it is.
  const QString& problem() const { return problem_; }

 private:
  StartLock(int fd, QString problem) : fd_(fd), problem_(std::move(problem)) {}

  int fd_;
  QString problem_;
};
