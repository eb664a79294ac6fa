#pragma once
// A hand-set clock that other threads may read while the test moves it: the
// sampling and writer threads read it, the test thread sets it.

#include <atomic>
#include <cstdint>

#include "core/clock.h"

namespace vl::test {

class SharedClock : public Clock {
 public:
  explicit SharedClock(std::int64_t unix = 1700000000, std::int64_t steadyMs = 1000000)
      : unix_(unix), steady_(steadyMs) {}

  std::int64_t nowUnix() const override { return unix_.load(); }
  std::int64_t steadyMs() const override { return steady_.load(); }
  std::int64_t bootTime() const override { return boot_.load(); }

  // Moves both clocks forward by ms (the wall clock by whole seconds).
  void advanceMs(std::int64_t ms) {
    steady_ += ms;
    wallMs_ += ms;
    unix_ += wallMs_ / 1000;
    wallMs_ %= 1000;
  }
  void setUnix(std::int64_t unix) { unix_ = unix; }
  void setBoot(std::int64_t boot) { boot_ = boot; }

 private:
  std::atomic<std::int64_t> unix_;
  std::atomic<std::int64_t> steady_;
  std::atomic<std::int64_t> boot_{0};
  std::int64_t wallMs_ = 0;  // only the test thread moves the clock
};

}  // namespace vl::test
