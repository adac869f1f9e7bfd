#pragma once

#include <cstdint>
#include <memory>

namespace zorv {

// Time seam: token expiry and signature timestamps read it and the pauses between table-result
// queries go through it, so tests can fix the time and skip the waits.
class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since the Unix epoch (UTC), fraction cut off.
  virtual std::int64_t now() = 0;
  // Lets `seconds` pass before returning.
  virtual void sleep_for(std::int64_t seconds) = 0;
};

std::shared_ptr<Clock> systemClock();

}  // namespace zorv
