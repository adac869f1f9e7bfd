/*
 * Waits for a file lock by repeated non-blocking attempts, so that a deadline can bound the wait.
 */
#include "common/flock_wait.h"

#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace common {

int flock_until(int fd, std::chrono::steady_clock::time_point deadline) {
  constexpr std::chrono::milliseconds kPollInterval{10};
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return errno;
    // Tested after an attempt, so a deadline already past still gets one try.
    if (std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
    std::this_thread::sleep_for(kPollInterval);
  }
  return 0;
}

}  // namespace common
