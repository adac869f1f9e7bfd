#pragma once

#include <chrono>

namespace common {

// Takes an exclusive flock on `fd`, polling until `deadline`: 0 when taken, ETIMEDOUT when
// another holder kept it past the deadline, else the errno of the failed flock. The holders
// this waits for keep their locks for milliseconds, so a short poll costs nothing.
int flock_until(int fd, std::chrono::steady_clock::time_point deadline);

}  // namespace common
