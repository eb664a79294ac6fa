#pragma once
// Time as the rest of the system asks for it: wall seconds, monotonic
// milliseconds, local calendar time and the boot time, behind an interface
// so tests can substitute a fixed clock.

#include <cstdint>
#include <string>

namespace vl {

struct LocalTm {
  std::int32_t year = 0;    // full year
  std::int32_t month = 0;   // 1..12
  std::int32_t day = 0;     // 1..31
  std::int32_t hour = 0;
  std::int32_t minute = 0;
  std::int32_t second = 0;

  // "%04d-%02d-%02d" of year, month and day, e.g. "2024-03-07".
  std::string dateIso() const;
};

class Clock {
 public:
  constexpr Clock() = default;
  virtual ~Clock() = default;
  virtual std::int64_t nowUnix() const = 0;   // unix seconds
  virtual std::int64_t steadyMs() const = 0;  // monotonic milliseconds
  // Local calendar time through localtime_r (year + 1900, month + 1).
  virtual LocalTm local(std::int64_t unixSeconds) const;
  // Unix seconds of the last system start; 0 when unknown. Base: 0.
  virtual std::int64_t bootTime() const;
};

class SystemClock final : public Clock {
 public:
  constexpr SystemClock() = default;
  std::int64_t nowUnix() const override;
  std::int64_t steadyMs() const override;
  // Linux: "btime" of /proc/stat, else realtime minus CLOCK_BOOTTIME;
  // 0 when neither gives a value above 0.
  std::int64_t bootTime() const override;
};

// The process-wide real clock (constant-initialised, shared by every thread).
const SystemClock& systemClock();

// "%04d-%02d-%02dT%02d:%02d:%02dZ" in UTC; negative times fall before 1970.
std::string isoUtc(std::int64_t unixSeconds);

}  // namespace vl
