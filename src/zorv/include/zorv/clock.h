#pragma once

#include <cstdint>
#include <memory>

namespace zorv {

// Time seam: token expiry and signature timestamps both read it, so tests can fix the time.
class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since the Unix epoch (UTC), fraction cut off.
  virtual std::int64_t now() = 0;
};

std::shared_ptr<Clock> systemClock();

}  // namespace zorv
