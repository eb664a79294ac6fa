#pragma once
// A clock the test sets by hand. Local time goes through the C library, so
// tests that need a fixed local calendar set TZ (e.g. "UTC0").

#include <cstdint>

#include "core/clock.h"

namespace vl::test {

class FakeClock : public Clock {
 public:
  explicit FakeClock(std::int64_t now = 0, std::int64_t boot = 0) : now_(now), boot_(boot) {}

  std::int64_t nowUnix() const override { return now_; }
  std::int64_t steadyMs() const override { return steadyMs_; }
  std::int64_t bootTime() const override { return boot_; }

  void set(std::int64_t now) { now_ = now; }
  // Moves both clocks; a negative step sets the wall clock back only.
  void advance(std::int64_t seconds) {
    now_ += seconds;
    if (seconds > 0) steadyMs_ += seconds * 1000;
  }
  void setBoot(std::int64_t boot) { boot_ = boot; }

 private:
  std::int64_t now_;
  std::int64_t boot_;
  std::int64_t steadyMs_ = 0;
};

}  // namespace vl::test
