/*
 * Follows alert rules from a sensor snapshot to a notification, testing the stages singly and then
 * joined. A snapshot becomes a condition with an opening level, a keeping level and an evidence
 * text; the engine counts successive conditions of a kind and opens, raises, lowers or closes its
 * alert. The changes leave through a sink into an AlertOutput as events, log lines and
 * notification requests, while EngineState carries the plug-in time, drift flag, last notification
 * and day count from call to call. Times are passed in as numbers, and tests that depend on local
 * dates or quiet hours pin the zone to UTC.
 */
#include "engine/alert_engine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_clock.h"

namespace vl {
namespace {

// Readings that are set but not finite, for the rows where a broken sensor has to count like a
// missing one.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kDay = 86400;
// 2024-01-02 00:00:00 UTC.
constexpr std::int64_t kMidnight = 1704153600;
constexpr std::int64_t kT0 = kMidnight + 8 * 3600;  // 08:00

// Local dates and quiet hours read the C library's time zone.
class UtcZone : public testing::Test {
 protected:
  // The zone belongs to the whole process, so the previous TZ is kept and put back. An unset TZ
  // and an empty one are different settings, hence the separate flag.
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadTz_ = tz != nullptr;
    // Copied, because the setenv below may make the pointer from getenv stale.
    if (tz) savedTz_ = tz;
    setenv("TZ", "UTC0", 1);
    // Local time functions need not notice a changed TZ by themselves; tzset makes the C library
    // read it again.
    tzset();
  }
  void TearDown() override {
    if (hadTz_) {
      setenv("TZ", savedTz_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadTz_ = false;
  std::string savedTz_;
};

// ---- Conditions -------------------------------------------------------------

Snapshot cpuAt(std::optional<double> t) {
  // Without a value the reading stays unset, which is a different case from a reading set to NaN.
  // The builders below treat their optional arguments the same way.
  Snapshot s;
  if (t) s.thermal.cpuC.set(*t, Source::CpuSensor);
  return s;
}

Snapshot throttle(std::optional<double> perf, std::optional<double> load,
                  std::optional<double> t = std::nullopt) {
  Snapshot s;
  if (perf) s.thermal.perfPercent.set(*perf, Source::OsThermalState);
  if (load) s.load.cpuPercent.set(*load, Source::OsCounters);
  if (t) s.thermal.cpuC.set(*t, Source::CpuSensor);
  return s;
}

Snapshot osLevel(std::optional<std::int32_t> l) {
  Snapshot s;
  if (l) s.thermal.osLevel.set(*l, Source::OsThermalState);
  return s;
}

// With the default design capacity of 100 the full charge reads directly as the health percentage:
// health(69) is 69%.
Snapshot health(std::optional<double> full, double design = 100) {
  Snapshot s;
  s.battery.present = true;
  if (full) s.battery.fullWh.set(*full, Source::BatteryGauge);
  s.battery.designWh.set(design, Source::BatteryGauge);
  return s;
}

// A battery present, with no readings.
Snapshot withBattery() {
  Snapshot s;
  s.battery.present = true;
  return s;
}

Snapshot disk(std::optional<std::uint64_t> free, std::optional<std::uint64_t> total) {
  Snapshot s;
  if (free) s.load.diskFree.set(*free, Source::StorageProperties);
  if (total) s.load.diskTotal.set(*total, Source::StorageProperties);
  return s;
}

Snapshot ram(std::optional<std::uint64_t> used, std::optional<std::uint64_t> total) {
  Snapshot s;
  if (used) s.load.ramUsed.set(*used, Source::OsCounters);
  if (total) s.load.ramTotal.set(*total, Source::OsCounters);
  return s;
}

// No onAc value stands for an unknown power source, a third case beside true and false.
Snapshot plugged(std::optional<bool> onAc, bool present = true) {
  Snapshot s;
  s.battery.present = present;
  if (onAc) s.battery.onAc.set(*onAc, Source::OsPowerStatus);
  return s;
}

// openAt is the level this sample asks for when an alert opens or rises, keepAt the highest level
// it still supports in an open one, and -1 stands for none. The row for 92 degrees has 1 and 2: a
// new alert would open at 1, yet one already at 2 stays there. The fields after evidence default
// to no plug-in time, no drift and no calibration.
struct CondCase {
  const char* name;
  AlertKind kind;
  Snapshot snapshot;
  std::int32_t openAt, keepAt;
  const char* evidence;
  std::int64_t pluggedSince = 0;
  bool drift = false;
  std::int32_t calStep = 0;
  std::int64_t lastDone = 0;
};

// Rows sit on a limit and beside it, to fix which side the limit belongs to: perf 85 no longer
// opens throttling, perf 90 no longer keeps it, and 5% free disk is still level 0, not 1. Levels
// come from the raw value, evidence from the rounded one: 81.95 degrees supports no level although
// its text reads 82.0.
TEST(AlertCondition, Table) {
  using K = AlertKind;
  constexpr std::uint64_t G = 1000000000ull;
  // In the huge disk row free is the 64-bit maximum divided by 50; multiplying that by 100 in
  // integers would overflow, and the result still has to be 2.0%. Plugged days are whole days
  // rounded down: 4 days and 80000 seconds give 4, one second short of 3 days gives 2, and a start
  // 5 days ahead of the clock gives 0 instead of a negative number. A start of 0 means never
  // plugged in, so that row has no evidence.
  const CondCase cases[] = {
      {"cpu 95", K::CpuHot, cpuAt(95), 2, 2, "cpuC=95.0"},
      {"cpu 94.9", K::CpuHot, cpuAt(94.9), 1, 2, "cpuC=94.9"},
      {"cpu 92", K::CpuHot, cpuAt(92), 1, 2, "cpuC=92.0"},
      {"cpu 88", K::CpuHot, cpuAt(88), 1, 1, "cpuC=88.0"},
      {"cpu 85", K::CpuHot, cpuAt(85), 1, 1, "cpuC=85.0"},
      {"cpu 84", K::CpuHot, cpuAt(84), -1, 1, "cpuC=84.0"},
      {"cpu 82", K::CpuHot, cpuAt(82), -1, 1, "cpuC=82.0"},
      {"cpu 81.95", K::CpuHot, cpuAt(81.95), -1, -1, "cpuC=82.0"},
      {"cpu missing", K::CpuHot, cpuAt(std::nullopt), -1, -1, ""},
      {"cpu NaN", K::CpuHot, cpuAt(kNan), -1, -1, ""},
      {"cpu infinite", K::CpuHot, cpuAt(kInf), -1, -1, ""},
      {"throttled", K::Throttling, throttle(84.5, 50), 1, 1, "perf=84.5;cpu=50.0"},
      {"throttled with temp", K::Throttling, throttle(80, 70, 91.25), 1, 1,
       "perf=80.0;cpu=70.0;cpuC=91.2"},
      {"throttled, broken temp left out", K::Throttling, throttle(80, 70, kNan), 1, 1,
       "perf=80.0;cpu=70.0"},
      {"perf 85", K::Throttling, throttle(85, 90), -1, 1, "perf=85.0;cpu=90.0"},
      {"load 49", K::Throttling, throttle(80, 49), -1, 1, "perf=80.0;cpu=49.0"},
      {"perf 90", K::Throttling, throttle(90, 90), -1, -1, "perf=90.0;cpu=90.0"},
      {"load 39", K::Throttling, throttle(80, 39), -1, -1, "perf=80.0;cpu=39.0"},
      {"no load", K::Throttling, throttle(80, std::nullopt, 90), -1, -1, ""},
      {"broken perf", K::Throttling, throttle(kNan, 90), -1, -1, ""},
      {"os 3", K::OsThermal, osLevel(3), 2, 2, "os=3"},
      {"os 2", K::OsThermal, osLevel(2), 2, 2, "os=2"},
      {"os 1", K::OsThermal, osLevel(1), 1, 1, "os=1"},
      {"os 0", K::OsThermal, osLevel(0), -1, -1, "os=0"},
      {"os missing", K::OsThermal, osLevel(std::nullopt), -1, -1, ""},
      {"health 69", K::BatteryWorn, health(69), 1, 1, "health=69.0"},
      {"health 71", K::BatteryWorn, health(71), -1, 1, "health=71.0"},
      {"health 72", K::BatteryWorn, health(72), -1, -1, "health=72.0"},
      {"health capped", K::BatteryWorn, health(120), -1, -1, "health=100.0"},
      {"health missing", K::BatteryWorn, health(std::nullopt), -1, -1, ""},
      {"health broken", K::BatteryWorn, health(kNan), -1, -1, ""},
      {"design 0", K::BatteryWorn, health(50, 0), -1, -1, ""},
      {"disk 4%", K::DiskFull, disk(4 * G, 100 * G), 1, 1, "free=4.0"},
      {"disk 8%", K::DiskFull, disk(8 * G, 100 * G), 0, 0, "free=8.0"},
      {"disk 11%", K::DiskFull, disk(11 * G, 100 * G), -1, 0, "free=11.0"},
      {"disk 12%", K::DiskFull, disk(12 * G, 100 * G), -1, -1, "free=12.0"},
      {"disk 5%", K::DiskFull, disk(5 * G, 100 * G), 0, 0, "free=5.0"},
      {"disk huge counts", K::DiskFull, disk(std::numeric_limits<std::uint64_t>::max() / 50,
                                              std::numeric_limits<std::uint64_t>::max()),
       1, 1, "free=2.0"},
      {"disk total 0", K::DiskFull, disk(0, 0), -1, -1, ""},
      {"disk free missing", K::DiskFull, disk(std::nullopt, 100), -1, -1, ""},
      {"ram 93%", K::RamFull, ram(93, 100), 1, 1, "used=93.0"},
      {"ram 92%", K::RamFull, ram(92, 100), -1, 1, "used=92.0"},
      {"ram 88%", K::RamFull, ram(88, 100), -1, -1, "used=88.0"},
      {"ram total 0", K::RamFull, ram(5, 0), -1, -1, ""},
      {"ram missing", K::RamFull, ram(std::nullopt, 100), -1, -1, ""},
      {"plugged 3 days", K::PluggedLong, plugged(true), 0, 0, "days=3", kT0 - 3 * kDay},
      {"plugged 4.9 days", K::PluggedLong, plugged(true), 0, 0, "days=4", kT0 - 4 * kDay - 80000},
      {"plugged 2.9 days", K::PluggedLong, plugged(true), -1, 0, "days=2", kT0 - 3 * kDay + 1},
      {"plug-in time ahead of the clock", K::PluggedLong, plugged(true), -1, 0, "days=0",
       kT0 + 5 * kDay},
      {"on battery", K::PluggedLong, plugged(false), -1, -1, "", kT0 - 9 * kDay},
      {"power unknown", K::PluggedLong, plugged(std::nullopt), -1, -1, "", kT0 - 9 * kDay},
      {"no battery", K::PluggedLong, plugged(true, false), -1, -1, "", kT0 - 9 * kDay},
      {"never plugged", K::PluggedLong, plugged(true), -1, -1, "", 0},
      {"drift, idle", K::CalibrationDue, withBattery(), 0, 0, "drift=1", 0, true},
      {"no drift", K::CalibrationDue, withBattery(), -1, -1, "drift=1", 0, false},
      {"drift while running", K::CalibrationDue, withBattery(), -1, -1, "drift=1", 0, true, 2},
      {"drift, done recently", K::CalibrationDue, withBattery(), -1, 0, "drift=1", 0, true, 5,
       kT0 - 10 * kDay},
      {"drift, no battery", K::CalibrationDue, Snapshot{}, -1, -1, "", 0, true},
      {"drift, done long ago, no battery", K::CalibrationDue, Snapshot{}, -1, -1, "", 0, true, 5,
       kT0 - 100 * kDay},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // State and calibration are fresh for each row, and the sample time is kT0 throughout, so the
    // times in the rows are ages counted back from 08:00.
    EngineState st;
    st.pluggedSince = k.pluggedSince;
    st.drift = k.drift;
    Calibration cal;
    cal.step = k.calStep;
    cal.lastDone = k.lastDone;
    const AlertCond c = alertCondition(k.kind, k.snapshot, kT0, st, cal);
    EXPECT_EQ(c.openAt, k.openAt);
    EXPECT_EQ(c.keepAt, k.keepAt);
    // Evidence is compared in rows without a level too: a calm reading still gives its text, such
    // as os=0, while a missing one leaves it empty.
    EXPECT_EQ(c.evidence, k.evidence);
  }
}

TEST(AlertCondition, EvidenceIgnoresTheLocale) {
  // The name is copied because a later setlocale call may overwrite the storage it returned.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "vi_VN.UTF-8")) GTEST_SKIP() << "vi_VN.UTF-8 not available";
  const AlertCond c =
      alertCondition(AlertKind::Throttling, throttle(80.5, 61.5, 88.5), kT0, {}, {});
  // Put back before the comparison, so that a failure is reported, and later tests run, in the old
  // locale.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(c.evidence, "perf=80.5;cpu=61.5;cpuC=88.5");
}

TEST(AlertCounts, SamplesNeeded) {
  using K = AlertKind;
  // The count depends on the level aimed at: mild heat has to last 3 samples, serious heat is
  // taken from the first.
  EXPECT_EQ(samplesToRaise(K::CpuHot, 1), 3);
  EXPECT_EQ(samplesToRaise(K::CpuHot, 2), 1);
  // This array and the two below run in parallel, and the loop goes up to kAlertKindCount, so a
  // new kind needs an entry in all three.
  const K kinds[] = {K::CpuHot, K::Throttling, K::OsThermal, K::BatteryWorn,
                     K::DiskFull, K::RamFull, K::PluggedLong, K::CalibrationDue};
  const int raise[] = {3, 3, 2, 1, 1, 3, 1, 1};  // to severity 1
  const int lower[] = {5, 5, 3, 1, 3, 5, 1, 1};
  for (int i = 0; i < kAlertKindCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(samplesToRaise(kinds[i], 1), raise[i]);
    EXPECT_EQ(samplesToLower(kinds[i]), lower[i]);
  }
  // Severities map to 0, 1 and 2, the scale of openAt and keepAt. With false as the second
  // argument even Serious counts as 0.
  EXPECT_EQ(levelFor(Severity::Serious, true), 2);
  EXPECT_EQ(levelFor(Severity::Check, true), 1);
  EXPECT_EQ(levelFor(Severity::Info, true), 0);
  EXPECT_EQ(levelFor(Severity::Serious, false), 0);
}

// ---- Hysteresis -------------------------------------------------------------

// Drives one kind through a series of snapshots, 2 s apart, and writes each
// sample's events as "o1" (opened at 1), "r2" (raised), "l0" (lowered), "c"
// (closed) or "" (none).
struct Driver {
  // Has to stand before the engine: members are built in the order of declaration, and the
  // engine's constructor takes the clock.
  test::FakeClock clock{kT0};
  Config config;
  EngineState state;
  Calibration cal;
  AlertEngine engine;
  AlertOutput out;
  // Tests add to this to let time pass; the next step puts its own 2 s on top.
  std::int64_t now = kT0;

  // Notifications are off unless a test turns them on, which keeps the limits out of the tests
  // about events.
  explicit Driver(std::vector<Alert> loaded = {}) : engine(clock, std::move(loaded)) {
    config.notifyEnabled = false;
  }

  // Moves the time on, works out the condition from the present state and calibration, feeds it to
  // the engine and spells the events that came of it. What a test changes in state or cal between
  // two steps therefore takes effect with the next sample.
  std::string step(AlertKind kind, const Snapshot& s) {
    now += 2;
    clock.set(now);
    // out collects events over the whole run; those from this index on belong to the present
    // sample.
    const std::size_t before = out.events.size();
    AlertSink sink = out.sink();
    engine.runAlert(kind, alertCondition(kind, s, now, state, cal), now, config, state, sink);
    std::string r;
    for (std::size_t i = before; i < out.events.size(); ++i) {
      const auto& e = out.events[i];
      // Rises and falls share one event type, so the direction comes from the severity of the
      // event before: after o2, a change to 1 is written l1.
      const char* t = e.type == AlertEvent::kOpen ? "o"
                      : e.type == AlertEvent::kSeverityChange
                          ? (e.severity > prevSeverity_ ? "r" : "l")
                          : "c";
      r += t;
      if (e.type != AlertEvent::kClose) r += std::to_string(static_cast<int>(e.severity));
      prevSeverity_ = e.severity;
    }
    return r;
  }

 private:
  // Severity of the last event spelled. It starts at Info, so the first change of a loaded alert
  // is compared with 0, and it is not kept per kind, so the texts hold for one kind at a time.
  Severity prevSeverity_ = Severity::Info;
};

// A step pairs a snapshot with the exact text expected from that one sample.
struct Hyst {
  const char* name;
  AlertKind kind;
  std::vector<std::pair<Snapshot, const char*>> steps;
};

// Only the last of the n samples expects the text in last; the ones before it expect others. A run
// of 5 with "c" thus demands four silent samples and a close on the fifth, so closing too early
// fails just like closing too late.
std::vector<std::pair<Snapshot, const char*>> repeat(int n, const Snapshot& s, const char* last,
                                                    const char* others = "") {
  std::vector<std::pair<Snapshot, const char*>> r;
  for (int i = 0; i < n; ++i) r.push_back({s, i + 1 == n ? last : others});
  return r;
}

// Joins the runs from left to right. The fold over the comma operator keeps the order of the
// arguments, which here is the order in time.
template <typename... V>
std::vector<std::pair<Snapshot, const char*>> seq(V&&... parts) {
  std::vector<std::pair<Snapshot, const char*>> r;
  (r.insert(r.end(), parts.begin(), parts.end()), ...);
  return r;
}

// Counts have to be unbroken. Two samples at 88, one at 80 and two more at 88 give nothing; the
// third 88 in a row opens the alert. In the same way one sample at thermal level 2 in the middle
// of a fall restarts the count, and the close comes with the third calm sample after it.
TEST_F(UtcZone, AlertsOpenRiseFallAndClose) {
  using K = AlertKind;
  constexpr std::uint64_t G = 1000000000ull;
  // Lowering goes to the level the samples support, not one step at a time: from 99 degrees five
  // samples at 70 close directly, while from 96 five at 88 stop at 1. For the disk, 8% opens at 0
  // and 4% rises to 1, both with one sample; three samples at 11% lower it to 0, since that level
  // is kept below 12%, and three at 13% close it.
  const Hyst cases[] = {
      {"two warm samples are not enough", K::CpuHot,
       seq(repeat(2, cpuAt(88), ""), repeat(1, cpuAt(80), ""), repeat(2, cpuAt(88), ""),
           repeat(1, cpuAt(88), "o1"))},
      {"serious heat opens at once", K::CpuHot, seq(repeat(1, cpuAt(96), "o2"))},
      {"serious heat lowers, then closes", K::CpuHot,
       seq(repeat(1, cpuAt(96), "o2"), repeat(5, cpuAt(88), "l1"), repeat(5, cpuAt(80), "c"))},
      {"in between neither rises nor falls, 95 rises at once", K::CpuHot,
       seq(repeat(3, cpuAt(88), "o1"), repeat(6, cpuAt(93), ""), repeat(1, cpuAt(95), "r2"))},
      {"a lost sensor counts toward closing", K::CpuHot,
       seq(repeat(3, cpuAt(88), "o1"), repeat(5, cpuAt(std::nullopt), "c"))},
      {"a broken sensor counts toward closing", K::CpuHot,
       seq(repeat(3, cpuAt(88), "o1"), repeat(5, cpuAt(kNan), "c"))},
      {"a kept sample restarts the closing count", K::CpuHot,
       seq(repeat(3, cpuAt(88), "o1"), repeat(4, cpuAt(80), ""), repeat(1, cpuAt(83), ""),
           repeat(4, cpuAt(80), ""), repeat(1, cpuAt(80), "c"))},
      {"lowering from serious goes straight to closed", K::CpuHot,
       seq(repeat(1, cpuAt(99), "o2"), repeat(5, cpuAt(70), "c"))},
      {"throttling", K::Throttling,
       seq(repeat(3, throttle(80, 60), "o1"), repeat(3, throttle(87, 45), ""),
           repeat(5, throttle(95, 45), "c"))},
      {"thermal state rises after two", K::OsThermal,
       seq(repeat(2, osLevel(1), "o1"), repeat(1, osLevel(2), ""), repeat(1, osLevel(1), ""),
           repeat(1, osLevel(2), ""), repeat(1, osLevel(2), "r2"), repeat(3, osLevel(1), "l1"),
           repeat(3, osLevel(0), "c"))},
      {"a short rise in the middle of a fall", K::OsThermal,
       seq(repeat(2, osLevel(2), "o2"), repeat(2, osLevel(0), ""), repeat(1, osLevel(2), ""),
           repeat(2, osLevel(0), ""), repeat(1, osLevel(0), "c"))},
      {"battery worn", K::BatteryWorn,
       seq(repeat(1, health(69), "o1"), repeat(3, health(71), ""), repeat(1, health(72), "c"))},
      {"disk full", K::DiskFull,
       seq(repeat(1, disk(8 * G, 100 * G), "o0"), repeat(1, disk(4 * G, 100 * G), "r1"),
           repeat(3, disk(11 * G, 100 * G), "l0"), repeat(3, disk(13 * G, 100 * G), "c"))},
      {"memory full", K::RamFull,
       seq(repeat(3, ram(93, 100), "o1"), repeat(4, ram(90, 100), ""), repeat(5, ram(85, 100), "c"))},
      {"plugged in long", K::PluggedLong,
       seq(repeat(1, plugged(true), "o0"), repeat(3, plugged(true), ""), repeat(1, plugged(false), "c"))},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // A new Driver per case, so that no count and no open alert carries over.
    Driver d;
    // Three full days before the start, so the plugged-in case can open with its first sample.
    d.state.pluggedSince = kT0 - 3 * kDay;
    for (std::size_t i = 0; i < k.steps.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(d.step(k.kind, k.steps[i].first), k.steps[i].second);
    }
  }
}

// This kind takes one sample to open and one to close, so a step shows at once what the change
// just before it did.
TEST_F(UtcZone, CalibrationAdviceFollowsTheDriftFlag) {
  Driver d;
  const Snapshot battery = withBattery();
  const Snapshot none;
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, battery), "");
  d.state.drift = true;
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, battery), "o0");
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, battery), "");
  d.cal.step = calstep::ChargeHold;  // a calibration runs: the advice goes
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, battery), "c");
  // An aborted calibration has not cleared the drift flag, so the advice opens again.
  d.cal.step = calstep::Aborted;
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, battery), "o0");
  // The battery goes: the advice closes and stays closed while it is away,
  // and comes back with the battery.
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, none), "c");
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, none), "");
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, battery), "o0");
  d.state.drift = false;  // completed
  EXPECT_EQ(d.step(AlertKind::CalibrationDue, battery), "c");
}

TEST_F(UtcZone, AlertRecordsEventsAndLogs) {
  Alert old;
  old.id = 41;
  old.kind = AlertKind::RamFull;
  old.openedAt = kT0 - 500;
  old.closedAt = kT0 - 400;
  // The loaded alert is closed, but its id still counts: new ids go on from 41, so no two records
  // share one.
  Driver d({old});
  EXPECT_EQ(d.engine.nextId(), 42u);

  d.step(AlertKind::CpuHot, cpuAt(96));
  // step has already moved the time on, so this is the time of the sample that opened the alert.
  const std::int64_t opened = d.now;
  ASSERT_EQ(d.engine.alerts().size(), 2u);
  // A copy, which does not follow later changes; it is taken anew after the samples that lower and
  // close the alert. Index 0 is the loaded record.
  Alert a = d.engine.alerts()[1];
  EXPECT_EQ(a.id, 42u);
  EXPECT_EQ(a.severity, Severity::Serious);
  EXPECT_EQ(a.openedAt, opened);
  EXPECT_EQ(a.updatedAt, opened);
  EXPECT_EQ(a.closedAt, 0);
  EXPECT_EQ(a.evidence, "cpuC=96.0");
  EXPECT_FALSE(a.seen);
  EXPECT_EQ(d.engine.nextId(), 43u);

  AlertSink sink = d.out.sink();
  // Both alerts are unseen at this point, the closed one included, which accounts for the two seen
  // events counted further down.
  d.engine.markAlertsSeen(d.now, sink);
  // Lowering this kind takes five samples. 88.25 is exact in binary, and printing it with one
  // decimal rounds the tie to the even digit, giving 88.2.
  for (int i = 0; i < 5; ++i) d.step(AlertKind::CpuHot, cpuAt(88.25));
  a = d.engine.alerts()[1];
  EXPECT_EQ(a.severity, Severity::Check);
  EXPECT_EQ(a.evidence, "cpuC=88.2");
  EXPECT_EQ(a.openedAt, opened);
  EXPECT_EQ(a.updatedAt, d.now);
  EXPECT_TRUE(a.seen);  // lowering keeps the seen flag

  // Five cool samples close the alert, but its record stays in the list, now with closedAt set.
  for (int i = 0; i < 5; ++i) d.step(AlertKind::CpuHot, cpuAt(60));
  a = d.engine.alerts()[1];
  EXPECT_EQ(a.closedAt, d.now);
  EXPECT_EQ(a.updatedAt, d.now);

  std::vector<std::string> details;
  // Opening, lowering and closing write one line apiece. Marking alerts as seen writes none, so
  // there are three lines for five events.
  for (const auto& l : d.out.logs) {
    EXPECT_STREQ(l.component, "alert");
    EXPECT_EQ(l.level, LogLevel::Info);
    EXPECT_EQ(l.code, ErrCode::Ok);
    details.push_back(l.detail);
  }
  EXPECT_EQ(details, (std::vector<std::string>{"open nhiet-cao nghiem-trong",
                                               "lower nhiet-cao can-xem", "close nhiet-cao"}));
  // open, seen x2, lower, close
  ASSERT_EQ(d.out.events.size(), 5u);
  // The close event does not repeat what the alert last held: severity is Info and evidence is
  // empty, although the alert stood at Check with cpuC=88.2.
  const auto& close = d.out.events[4];
  EXPECT_EQ(close.type, AlertEvent::kClose);
  EXPECT_EQ(close.id, 42u);
  EXPECT_EQ(close.severity, Severity::Info);
  EXPECT_TRUE(close.evidence.empty());
  EXPECT_EQ(d.out.events[3].evidence, "cpuC=88.2");
  EXPECT_EQ(d.out.events[0].t, opened);

  // The next alert takes the next id.
  d.step(AlertKind::CpuHot, cpuAt(97));
  // Closing frees no id; 42 stays with the closed record.
  EXPECT_EQ(d.engine.alerts().back().id, 43u);
}

TEST_F(UtcZone, LoadedOpenAlertCarriesOn) {
  Alert open;
  open.id = 7;
  open.kind = AlertKind::CpuHot;
  open.severity = Severity::Check;
  open.openedAt = kT0 - 100;
  open.updatedAt = kT0 - 100;
  open.evidence = "cpuC=86.0";
  Driver d({open});
  EXPECT_EQ(d.step(AlertKind::CpuHot, cpuAt(88)), "");  // no second alert of the kind
  EXPECT_EQ(d.engine.alerts().size(), 1u);
  // One sample at 96 is enough, as for a fresh alert, and the loaded record is raised in place:
  // its id is still 7.
  EXPECT_EQ(d.step(AlertKind::CpuHot, cpuAt(96)), "r2");
  EXPECT_EQ(d.engine.alerts()[0].id, 7u);
  EXPECT_EQ(d.engine.openOf(AlertKind::CpuHot)->severity, Severity::Serious);
  EXPECT_FALSE(d.engine.openOf(AlertKind::RamFull));
}

TEST_F(UtcZone, ActiveRecentAndSeen) {
  auto alert = [](std::uint32_t id, AlertKind kind, std::int64_t closed, bool seen) {
    Alert a;
    a.id = id;
    a.kind = kind;
    a.closedAt = closed;
    a.seen = seen;
    return a;
  };
  test::FakeClock clock(kT0);
  // Alerts 1 and 2 lie on the two sides of the window's edge: closed exactly 90 days ago is still
  // recent, one second earlier is not. Alerts 3 and 5 have closedAt 0, which marks them as open,
  // so they are listed as active and not as recent.
  AlertEngine e(clock, {alert(1, AlertKind::DiskFull, kT0 - 90 * kDay - 1, false),
                        alert(2, AlertKind::DiskFull, kT0 - 90 * kDay, true),
                        alert(3, AlertKind::CpuHot, 0, false),
                        alert(4, AlertKind::RamFull, kT0 - 5, false),
                        alert(5, AlertKind::RamFull, 0, true)});
  auto ids = [](const std::vector<Alert>& v) {
    std::vector<std::uint32_t> r;
    for (const auto& a : v) r.push_back(a.id);
    return r;
  };
  EXPECT_EQ(ids(e.activeAlerts()), (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(ids(e.recentAlerts(90, kT0)), (std::vector<std::uint32_t>{2, 4}));
  EXPECT_EQ(e.nextId(), 6u);

  AlertOutput out;
  AlertSink sink = out.sink();
  e.markAlertsSeen(kT0 + 9, sink);
  ASSERT_EQ(out.events.size(), 3u);
  // The unseen alerts in list order. Alert 1 is among them although it is too old for the recent
  // list; 2 and 5 were seen before.
  const std::uint32_t expected[] = {1, 3, 4};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(out.events[i].type, AlertEvent::kSeen);
    EXPECT_EQ(out.events[i].id, expected[i]);
    EXPECT_EQ(out.events[i].t, kT0 + 9);
    EXPECT_EQ(out.events[i].severity, Severity::Info);
    EXPECT_TRUE(out.events[i].evidence.empty());
  }
  EXPECT_EQ(out.events[1].kind, AlertKind::CpuHot);
  for (const auto& a : e.alerts()) EXPECT_TRUE(a.seen);
  // Nothing is unseen any more, so a second call adds no event.
  e.markAlertsSeen(kT0 + 10, sink);
  EXPECT_EQ(out.events.size(), 3u);
  // Seen flags leave as events and do not make the engine state dirty.
  EXPECT_FALSE(out.stateDirty);
}

// ---- Notification limits ----------------------------------------------------

struct Call {
  std::int64_t at;  // seconds after the start of the script
  AlertKind kind;
  Severity severity;
  bool passes;
};

// The calls of a case run in order on one engine and one EngineState, because whether a call
// passes depends on the ones that passed before it.
struct LimitCase {
  const char* name;
  std::int64_t start;
  std::vector<Call> calls;
  bool quiet = false;
  bool notify = true;
};

// After any notification, severity 1 waits 3600 s and severity 2 waits 900 s; the same kind waits
// 3600 s even when it has become serious. The edge itself passes: for one kind the call at H - 1
// is refused and the call at H goes out.
TEST_F(UtcZone, NotificationLimits) {
  using K = AlertKind;
  const auto S1 = Severity::Check;
  const auto S2 = Severity::Serious;
  constexpr std::int64_t H = 3600;
  // Had the refused call at 1800 moved the gap, the one at H would come only 1800 s after it and
  // fail. In the day case the call at 6 H is clear of both gaps, as the last notification went out
  // at 5 H and the last CpuHot one at 0, so the count of six alone refuses it; at kDay the date is
  // new. In the quiet case 23:00 plus 7 hours is 06:00, still quiet, while 8 hours and a second
  // give 07:00:01, when calls pass again.
  const LimitCase cases[] = {
      {"severity 0 never notifies", kT0, {{0, K::DiskFull, Severity::Info, false}}},
      {"switch off", kT0, {{0, K::CpuHot, S2, false}}, false, false},
      {"quiet hours stop even serious ones", kMidnight + 23 * H,
       {{0, K::CpuHot, S2, false}, {7 * H, K::CpuHot, S2, false}, {8 * H + 1, K::CpuHot, S2, true}},
       true},
      {"global gap for severity 1", kT0,
       {{0, K::CpuHot, S1, true}, {1800, K::RamFull, S1, false}, {H, K::RamFull, S1, true}}},
      {"serious needs only 15 minutes", kT0,
       {{0, K::RamFull, S1, true}, {600, K::CpuHot, S2, false}, {1200, K::CpuHot, S2, true}}},
      {"per-kind gap", kT0,
       {{0, K::CpuHot, S1, true}, {1800, K::CpuHot, S2, false}, {H - 1, K::CpuHot, S2, false},
        {H, K::CpuHot, S2, true}}},
      {"refused calls do not move the gaps", kT0,
       {{0, K::CpuHot, S1, true}, {1800, K::RamFull, S1, false}, {H, K::RamFull, S1, true},
        {H + 900, K::OsThermal, S2, true}}},
      {"six a day, then the next day", kMidnight,
       {{0, K::CpuHot, S1, true}, {H, K::Throttling, S1, true}, {2 * H, K::OsThermal, S1, true},
        {3 * H, K::BatteryWorn, S1, true}, {4 * H, K::DiskFull, S1, true},
        {5 * H, K::RamFull, S1, true}, {6 * H, K::CpuHot, S2, false},
        {23 * H, K::Throttling, S2, false}, {kDay, K::Throttling, S1, true}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::FakeClock clock(k.start);
    AlertEngine e(clock, {});
    Config config;
    config.notifyEnabled = k.notify;
    config.quietEnabled = k.quiet;
    EngineState st;
    for (const auto& c : k.calls) {
      SCOPED_TRACE(c.at);
      // A new output for each call, so that its requests and flags speak for this call alone.
      AlertOutput out;
      AlertSink sink = out.sink();
      const std::int64_t before = st.lastNotify;
      e.notifyCandidate(c.kind, c.severity, "x=1", k.start + c.at, config, st, sink);
      ASSERT_EQ(out.notifyRequests.size(), c.passes ? 1u : 0u);
      // A call that passes changes the state, so it has to mark it dirty; a refused one here
      // leaves the last notification time as it was.
      EXPECT_EQ(out.stateDirty, c.passes);
      EXPECT_FALSE(out.stateUrgent);
      if (c.passes) {
        const auto& r = out.notifyRequests[0];
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.severity, static_cast<std::uint8_t>(c.severity));
        EXPECT_EQ(r.evidence, "x=1");
        EXPECT_FALSE(r.isSummary);
        EXPECT_EQ(st.lastNotify, k.start + c.at);
      } else {
        EXPECT_EQ(st.lastNotify, before);
      }
    }
  }
}

TEST_F(UtcZone, DayCounterResetsWithTheLocalDate) {
  test::FakeClock clock(kT0);
  AlertEngine e(clock, {});
  Config config;
  EngineState st;
  // The day is kept as the text of the local date, which is why this test needs a fixed zone.
  st.day = "2024-01-02";
  st.dayCount = 6;
  st.lastNotify = kT0 - 600;
  AlertOutput out;
  AlertSink sink = out.sink();
  e.notifyCandidate(AlertKind::CpuHot, Severity::Serious, "a=1", kT0, config, st, sink);
  EXPECT_TRUE(out.notifyRequests.empty());  // the day's six are used
  EXPECT_EQ(st.dayCount, 6);

  // The first call of a new day resets the count even when a gap refuses it.
  st.lastNotify = kMidnight + kDay + 60;
  e.notifyCandidate(AlertKind::CpuHot, Severity::Check, "a=1", kMidnight + kDay + 120, config,
                    st, sink);
  EXPECT_TRUE(out.notifyRequests.empty());
  EXPECT_EQ(st.day, "2024-01-03");
  EXPECT_EQ(st.dayCount, 0);

  // This is 3940 s after the last notification, past the hour, so it goes out as the first of the
  // new day.
  e.notifyCandidate(AlertKind::CpuHot, Severity::Check, "a=1", kMidnight + kDay + 4000, config,
                    st, sink);
  ASSERT_EQ(out.notifyRequests.size(), 1u);
  EXPECT_EQ(st.dayCount, 1);

  // Quiet hours and the switch refuse before the date is looked at.
  EngineState quietState;
  // Not the date of kT0, so a look at the day would show: the text would become 2024-01-02 and the
  // count 0.
  quietState.day = "2023-12-31";
  quietState.dayCount = 3;
  Config off;
  off.notifyEnabled = false;
  e.notifyCandidate(AlertKind::CpuHot, Severity::Serious, "a=1", kT0, off, quietState, sink);
  EXPECT_EQ(quietState.day, "2023-12-31");
  EXPECT_EQ(quietState.dayCount, 3);
}

// The wall clock set back: a last notification "in the future" counts as
// long ago instead of blocking every notification until the clock catches up.
TEST_F(UtcZone, ClockSetBackDoesNotBlockNotifications) {
  test::FakeClock clock(kT0);
  AlertEngine e(clock, {});
  Config config;
  EngineState st;
  AlertOutput out;
  AlertSink sink = out.sink();
  e.notifyCandidate(AlertKind::CpuHot, Severity::Check, "a=1", kT0, config, st, sink);
  ASSERT_EQ(out.notifyRequests.size(), 1u);
  // The elapsed time is now -7200 s. Compared plainly with 3600 it would fail both the global gap
  // and the one for this kind.
  e.notifyCandidate(AlertKind::CpuHot, Severity::Check, "a=1", kT0 - 2 * 3600, config, st, sink);
  EXPECT_EQ(out.notifyRequests.size(), 2u);
  // The stored time has to move back as well. Left at kT0 it would still lie in the future, count
  // as long ago, and let the next call through too.
  EXPECT_EQ(st.lastNotify, kT0 - 2 * 3600);
  // And the gaps count again from the new time.
  e.notifyCandidate(AlertKind::RamFull, Severity::Check, "a=1", kT0 - 2 * 3600 + 60, config, st,
                    sink);
  // That call came 60 s after the new time, so the global gap refused it and the total stays at 2.
  EXPECT_EQ(out.notifyRequests.size(), 2u);
}

TEST_F(UtcZone, OpeningAndRaisingNotifyThroughTheLimits) {
  Driver d;
  d.config.notifyEnabled = true;
  constexpr std::uint64_t G = 1000000000ull;
  d.step(AlertKind::DiskFull, disk(8 * G, 100 * G));  // severity 0: no notification
  EXPECT_TRUE(d.out.notifyRequests.empty());
  // For the disk one sample is enough to rise from 0 to 1, and the rise notifies just as an
  // opening at 1 would.
  d.step(AlertKind::DiskFull, disk(4 * G, 100 * G));
  ASSERT_EQ(d.out.notifyRequests.size(), 1u);
  EXPECT_EQ(d.out.notifyRequests[0].kind, AlertKind::DiskFull);
  EXPECT_EQ(d.out.notifyRequests[0].severity, 1);
  EXPECT_EQ(d.out.notifyRequests[0].evidence, "free=4.0");
  EXPECT_TRUE(d.out.stateDirty);

  d.now += 1200;  // 20 minutes later a serious opening passes the global gap
  d.step(AlertKind::CpuHot, cpuAt(97));
  ASSERT_EQ(d.out.notifyRequests.size(), 2u);
  EXPECT_EQ(d.out.notifyRequests[1].severity, 2);

  // Lowering and closing never notify.
  d.now += 4 * 3600;
  // The first five samples lower the alert to 1, the next five close it.
  for (int i = 0; i < 5; ++i) d.step(AlertKind::CpuHot, cpuAt(88));
  for (int i = 0; i < 5; ++i) d.step(AlertKind::CpuHot, cpuAt(50));
  EXPECT_EQ(d.out.notifyRequests.size(), 2u);
  EXPECT_FALSE(d.engine.openOf(AlertKind::CpuHot));
}

// ---- Summary after quiet hours ---------------------------------------------

TEST_F(UtcZone, SummaryAfterQuietHours) {
  // closedAt keeps its default here, so the alert counts as open.
  auto open = [](std::uint32_t id, AlertKind kind, Severity sev, const char* ev) {
    Alert a;
    a.id = id;
    a.kind = kind;
    a.severity = sev;
    a.evidence = ev;
    return a;
  };
  // Serious but already closed, and first in the list, to show that the summary passes over closed
  // alerts.
  auto closed = open(9, AlertKind::CpuHot, Severity::Serious, "cpuC=99.0");
  closed.closedAt = kT0 - 10;
  // The choice goes by kind and then by position: OsThermal stands earlier in the list, but
  // Throttling is the lower kind, and of its two alerts id 3 comes before id 4.
  const std::vector<Alert> list = {closed,
                                   open(1, AlertKind::OsThermal, Severity::Serious, "os=2"),
                                   open(2, AlertKind::RamFull, Severity::Check, "used=95.0"),
                                   open(3, AlertKind::Throttling, Severity::Serious, "perf=1.0;cpu=90.0"),
                                   open(4, AlertKind::Throttling, Severity::Serious, "perf=2.0;cpu=90.0")};
  // A case without a kind is one where no summary may go out.
  const struct {
    const char* name;
    bool wasQuiet, quietNow, notify;
    std::vector<Alert> alerts;
    std::optional<AlertKind> kind;
    const char* evidence;
  } cases[] = {
      {"lowest kind, first among equals", true, false, true, list, AlertKind::Throttling,
       "perf=1.0;cpu=90.0"},
      {"still quiet", true, true, true, list, std::nullopt, ""},
      {"was not quiet", false, false, true, list, std::nullopt, ""},
      {"notifications off", true, false, false, list, std::nullopt, ""},
      {"no serious alert open", true, false, true,
       {closed, open(2, AlertKind::RamFull, Severity::Check, "used=95.0")}, std::nullopt, ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    test::FakeClock clock(kT0);
    AlertEngine e(clock, k.alerts);
    Config config;
    config.notifyEnabled = k.notify;
    EngineState st;
    st.day = "2024-01-02";
    st.dayCount = 6;  // the summary ignores the day's count
    // Only 60 s ago, which would stop an ordinary notification; the summary ignores the gap as
    // well.
    st.lastNotify = kT0 - 60;
    AlertOutput out;
    AlertSink sink = out.sink();
    e.quietSummary(k.wasQuiet, k.quietNow, kT0, config, st, sink);
    // When no summary is due, neither the output nor the last notification time may change.
    if (!k.kind) {
      EXPECT_TRUE(out.notifyRequests.empty());
      EXPECT_FALSE(out.stateDirty);
      EXPECT_EQ(st.lastNotify, kT0 - 60);
      continue;
    }
    ASSERT_EQ(out.notifyRequests.size(), 1u);
    const auto& r = out.notifyRequests[0];
    EXPECT_EQ(r.kind, *k.kind);
    EXPECT_EQ(r.severity, 2);
    EXPECT_EQ(r.evidence, k.evidence);
    EXPECT_TRUE(r.isSummary);
    // The summary restarts the global gap but does not use up one of the day's six.
    EXPECT_EQ(st.lastNotify, kT0);
    EXPECT_EQ(st.dayCount, 6);
    EXPECT_TRUE(out.stateDirty);
    EXPECT_FALSE(out.stateUrgent);
  }
}

TEST_F(UtcZone, QuietNightThenSummary) {
  Driver d;
  d.config.notifyEnabled = true;
  d.config.quietEnabled = true;  // 22:00 - 07:00
  // 02:00 lies inside the quiet hours: the alert opens and is recorded as usual, and only its
  // notification is held back.
  d.now = kMidnight + 2 * 3600;
  EXPECT_EQ(d.step(AlertKind::CpuHot, cpuAt(99)), "o2");
  EXPECT_TRUE(d.out.notifyRequests.empty());
  const std::int64_t end = kMidnight + 7 * 3600;
  AlertSink sink = d.out.sink();
  // Quiet before and not quiet now is the moment the quiet hours end; the summary depends on this
  // change, not on the time alone.
  d.engine.quietSummary(true, false, end, d.config, d.state, sink);
  ASSERT_EQ(d.out.notifyRequests.size(), 1u);
  EXPECT_TRUE(d.out.notifyRequests[0].isSummary);
  EXPECT_EQ(d.out.notifyRequests[0].evidence, "cpuC=99.0");
  // The summary sets the global gap: a serious opening 10 minutes on waits.
  EXPECT_EQ(d.state.lastNotify, end);
  d.now = end + 600;
  // The thermal state needs two samples, so it opens 604 s after the summary, short of the 900 s
  // that a serious alert has to wait.
  d.step(AlertKind::OsThermal, osLevel(2));
  d.step(AlertKind::OsThermal, osLevel(2));
  EXPECT_EQ(d.out.notifyRequests.size(), 1u);
}

}  // namespace
}  // namespace vl
