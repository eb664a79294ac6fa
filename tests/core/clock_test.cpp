/*
 * Checks UTC formatting, the padded local date, the defaults of the Clock base class and the real
 * system clock. Base behaviour is tested through a clock with fixed readings and a time zone set
 * for one scope; the system clock can only be held between other readings.
 */
#include "core/clock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "support/env.h"

namespace vl {
namespace {

using test::TzGuard;

TEST(IsoUtc, FormatsInstantsAroundTheEpochAndLeapDays) {
  // Times before 1970 must round down to the earlier day: -1 is the last second of 1969-12-31, not
  // a moment on 1970-01-01.
  struct Case {
    std::int64_t t;
    const char* want;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {-86400, "1969-12-31T00:00:00Z"},
      {-86401, "1969-12-30T23:59:59Z"},
      {951782400, "2000-02-29T00:00:00Z"},
      {1709802300, "2024-03-07T09:05:00Z"},
      {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
      {4107542400, "2100-03-01T00:00:00Z"},
      {-2208988800, "1900-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(isoUtc(c.t), c.want) << c.t;
}

TEST(LocalTm, DateIsoPadsFields) {
  LocalTm a;
  a.year = 2024;
  a.month = 3;
  a.day = 7;
  EXPECT_EQ(a.dateIso(), "2024-03-07");
  LocalTm b;
  b.year = 987;
  b.month = 12;
  b.day = 31;
  EXPECT_EQ(b.dateIso(), "0987-12-31");
}

// Overrides just these two readings, so bootTime and local run the base class code.
class FixedClock : public Clock {
 public:
  std::int64_t nowUnix() const override { return 1000; }
  std::int64_t steadyMs() const override { return 5; }
};

TEST(Clock, BaseBootTimeIsZero) {
  FixedClock c;
  EXPECT_EQ(c.bootTime(), 0);
}

TEST(Clock, BaseLocalFollowsTheTimeZone) {
  FixedClock c;
  {
    TzGuard tz("UTC0");
    LocalTm t = c.local(951782400 + 3 * 3600 + 4 * 60 + 5);
    EXPECT_EQ(t.year, 2000);
    EXPECT_EQ(t.month, 2);
    EXPECT_EQ(t.day, 29);
    EXPECT_EQ(t.hour, 3);
    EXPECT_EQ(t.minute, 4);
    EXPECT_EQ(t.second, 5);
  }
  {
    TzGuard tz("ICT-7");  // UTC+7 without needing tz data
    // POSIX zone strings count west as positive, so -7 lies east of UTC. 17:30 plus seven hours is
    // 00:30 on the next day.
    LocalTm t = c.local(17 * 3600 + 30 * 60);
    EXPECT_EQ(t.dateIso(), "1970-01-02");
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 30);
  }
}

TEST(SystemClock, ReadsTheRealMachine) {
  const SystemClock& c = systemClock();
  std::int64_t before = static_cast<std::int64_t>(time(nullptr));
  std::int64_t now = c.nowUnix();
  EXPECT_GE(now, before);
  // The clock is read again for the upper bound, because a second may pass in between.
  EXPECT_LE(now, static_cast<std::int64_t>(time(nullptr)));

  std::int64_t a = c.steadyMs();
  std::int64_t b = c.steadyMs();
  EXPECT_GE(b, a);

  std::int64_t boot = c.bootTime();
  EXPECT_GT(boot, 0);
  EXPECT_LE(boot, now);
}

}  // namespace
}  // namespace vl
