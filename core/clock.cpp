/*
 * Supplies wall time, steady time, local calendar time and boot time from the system, and formats
 * dates as ISO text. Boot time is read from /proc/stat first and computed from two kernel clocks
 * only if that fails, with 0 standing for unknown. isoUtc does its own calendar arithmetic, so it
 * does not depend on the time zone as Clock::local does.
 */
#include "core/clock.h"

#include <time.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/numfmt.h"

namespace vl {

namespace {

// constexpr constructor: constant-initialised, safe to use from any static initialiser.
const SystemClock kSystemClock;

// The sign comes on top of the width: -5 with width 2 gives "-05".
std::string pad(std::int64_t v, int width) {
  std::string s = fmtInt(v < 0 ? -v : v);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  if (v < 0) s.insert(s.begin(), '-');
  return s;
}

// "btime <seconds>" line of /proc/stat.
std::int64_t procStatBootTime() {
  std::ifstream in("/proc/stat");
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 6, "btime ") != 0) continue;
    std::string_view rest(line);
    rest.remove_prefix(6);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\r')) rest.remove_suffix(1);
    std::int64_t v = 0;
    return parseInt64(rest, v) ? v : 0;
  }
  return 0;
}

}  // namespace

std::string LocalTm::dateIso() const {
  return pad(year, 4) + "-" + pad(month, 2) + "-" + pad(day, 2);
}

LocalTm Clock::local(std::int64_t unixSeconds) const {
  LocalTm out;
  time_t t = static_cast<time_t>(unixSeconds);
  struct tm tm {};
  // On failure the caller gets a default LocalTm, not a partly filled one.
  if (localtime_r(&t, &tm) == nullptr) return out;
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024.
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  return out;
}

std::int64_t Clock::bootTime() const { return 0; }

std::int64_t SystemClock::nowUnix() const {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::steadyMs() const {
  using namespace std::chrono;
  // Not affected by changes to the wall clock, but only differences between two readings mean
  // anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t SystemClock::bootTime() const {
  std::int64_t b = procStatBootTime();
  if (b > 0) return b;
  struct timespec real {}, up {};
  if (clock_gettime(CLOCK_REALTIME, &real) != 0 || clock_gettime(CLOCK_BOOTTIME, &up) != 0) return 0;
  // Now minus the time since boot: 1700000000 - 3600 gives 1699996400. CLOCK_BOOTTIME includes
  // time spent suspended, which CLOCK_MONOTONIC would leave out.
  b = static_cast<std::int64_t>(real.tv_sec) - static_cast<std::int64_t>(up.tv_sec);
  return b > 0 ? b : 0;
}

const SystemClock& systemClock() { return kSystemClock; }

std::string isoUtc(std::int64_t unixSeconds) {
  // Floor division so times before 1970 keep a non-negative second of day.
  std::int64_t days = unixSeconds / 86400;
  std::int64_t secs = unixSeconds % 86400;
  // For -1 the division gives day 0 and second -1; this makes it day -1, second 86399, printed as
  // 1969-12-31T23:59:59Z.
  if (secs < 0) {
    secs += 86400;
    days -= 1;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian, 400-year eras).
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months are counted from March as 0. Day 0 has doy 306, so mp is 10, which becomes month 1 and
  // day 1.
  std::int64_t mp = (5 * doy + 2) / 153;
  std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so 1969 becomes 1970 for day 0.
  if (m <= 2) y += 1;
  return pad(y, 4) + "-" + pad(m, 2) + "-" + pad(d, 2) + "T" + pad(secs / 3600, 2) + ":" +
         pad(secs / 60 % 60, 2) + ":" + pad(secs % 60, 2) + "Z";
}

}  // namespace vl
