/*
 * Tables of inputs and expected results check how the sampling interval follows from visibility,
 * battery state, settings and overrides. One test hands a base interval straight to
 * adaptedIntervalMs, which stretches it on battery power. The others go through intervalInForceMs,
 * which first picks the base from an override or the configuration and stretches only the
 * configured one. A null battery there stands for the time before the first sample.
 */
#include "engine/sample_interval.h"

#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace vl {
namespace {

// An empty optional leaves its reading unset, which is not the same as false or zero: an unset
// power source does not count as running on battery.
Battery battery(bool present, std::optional<bool> onAc, std::optional<double> percent) {
  Battery b;
  b.present = present;
  if (onAc) b.onAc.set(*onAc, Source::OsPowerStatus);
  if (percent) b.percent.set(*percent, Source::BatteryGauge);
  return b;
}

// On battery, being hidden doubles the interval and a charge below 20 % doubles it again, so 30000
// ms becomes 60000 and then 120000. The result is held at 600000 ms, where 400000 times four would
// give 1600000.
TEST(AdaptedInterval, BatteryRules) {
  struct Case {
    const char* what;
    int ms;
    bool visible;
    Battery b;
    int expect;
  } cases[] = {
      {"low, hidden", 30000, false, battery(true, false, 15.0), 120000},
      {"low, shown", 30000, true, battery(true, false, 15.0), 60000},
      {"no percent, hidden", 30000, false, battery(true, false, std::nullopt), 60000},
      {"no percent, shown", 2000, true, battery(true, false, std::nullopt), 2000},
      {"20 % is not low", 2000, true, battery(true, false, 20.0), 2000},
      {"19.9 % is low", 2000, true, battery(true, false, 19.9), 4000},
      {"on external power", 30000, false, battery(true, true, 15.0), 30000},
      {"unknown power source", 30000, false, battery(true, std::nullopt, 5.0), 30000},
      {"no battery", 30000, false, battery(false, false, 5.0), 30000},
      {"capped at ten minutes", 400000, false, battery(true, false, 10.0), 600000},
      {"zero stays", 0, false, battery(true, false, 10.0), 0},
      {"negative stays", -5, false, battery(true, false, 10.0), -5},
      {"huge input does not overflow", std::numeric_limits<int>::max(), false, battery(true, false, 10.0),
       600000},
  };
  for (const Case& c : cases) EXPECT_EQ(adaptedIntervalMs(c.ms, c.visible, c.b), c.expect) << c.what;
}

TEST(IntervalInForce, MediumLevelAcrossPowerSituations) {
  Config cfg;  // medium
  const Battery mains = battery(true, true, 80.0);
  const Battery onBattery = battery(true, false, 50.0);
  const Battery low = battery(true, false, 10.0);
  struct Case {
    const char* what;
    bool visible;
    const Battery* b;
    int expect;
  } cases[] = {
      {"before the first sample, shown", true, nullptr, 2000},
      {"before the first sample, hidden", false, nullptr, 30000},
      {"mains, shown", true, &mains, 2000},
      {"mains, hidden", false, &mains, 30000},
      {"battery, shown", true, &onBattery, 2000},
      {"battery, hidden", false, &onBattery, 60000},
      {"low battery, shown", true, &low, 4000},
      {"low battery, hidden", false, &low, 120000},
  };
  for (const Case& c : cases) EXPECT_EQ(intervalInForceMs(cfg, c.visible, 0, 0, c.b), c.expect) << c.what;
}

TEST(IntervalInForce, PositiveOverrideWinsUnchanged) {
  Config cfg;
  const Battery low = battery(true, false, 10.0);
  EXPECT_EQ(intervalInForceMs(cfg, true, 50, 70, &low), 50);
  EXPECT_EQ(intervalInForceMs(cfg, false, 50, 70, &low), 70);
  // Hidden with no hidden override falls back to the configured 30000 ms, times four for a hidden,
  // low battery.
  EXPECT_EQ(intervalInForceMs(cfg, false, 50, 0, &low), 120000) << "only the current visibility's override";
  // A negative override counts as unset, just like zero.
  EXPECT_EQ(intervalInForceMs(cfg, true, -1, 0, nullptr), 2000);

  SampleTimes eco;
  eco.visibleSec = 10;
  eco.hiddenSec = 60;
  // 60 s while hidden, times four, is 240000 ms.
  EXPECT_EQ(intervalInForceMs(eco, false, 0, 0, &low), 240000);
}

}  // namespace
}  // namespace vl
