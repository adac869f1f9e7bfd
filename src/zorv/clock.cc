/*
 * Gives wall-clock seconds since the Unix epoch and a blocking sleep behind the Clock interface;
 * the implementation holds no state, so separate instances behave alike.
 */
#include "zorv/clock.h"

#include <chrono>
#include <thread>

namespace zorv {
namespace {

class SystemClock : public Clock {
 public:
  std::int64_t now() override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
  void sleep_for(std::int64_t seconds) override {
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
};

}  // namespace

std::shared_ptr<Clock> systemClock() { return std::make_shared<SystemClock>(); }

}  // namespace zorv
