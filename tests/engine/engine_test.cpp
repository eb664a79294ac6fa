/*
 * Drives the engine through its public calls under a clock moved by hand, and checks the effects
 * each call returns together with the state, alerts and verdict kept afterwards. Small helpers
 * build snapshots that hold just the readings a case needs. The fixture owns the clock, config,
 * state and alert history and hands them to each new engine, so tests fill them in before building
 * one. Most tests then run start-up and feed samples, because several results depend on the
 * previous sample and the time since it. The time zone is pinned to UTC, as quiet hours and day
 * points follow local time.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/fake_clock.h"

namespace {

using vl::Alert;
using vl::AlertEvent;
using vl::AlertKind;
using vl::Config;
using vl::Effects;
using vl::Engine;
using vl::EngineState;
using vl::Reading;
using vl::RunInfo;
using vl::Severity;
using vl::Snapshot;
using vl::Source;
using vl::test::FakeClock;

constexpr std::int64_t kNoon = 1709812800;  // 2024-03-07 12:00:00 UTC
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The source tag is fixed, so capacities and percentages made here also carry CpuSensor. Tests
// that need another source or the estimated flag build the reading themselves.
Reading<double> val(double v) { return Reading<double>::of(v, Source::CpuSensor); }

Snapshot light() {
  Snapshot s;
  s.parts = vl::kPartsLight;
  return s;
}

Snapshot full(std::vector<vl::ProcSample> procs) {
  Snapshot s;
  // The parts mask, not the presence of rows, decides whether a process list is used: a light
  // snapshot that carries rows anyway must add nothing to the app window.
  s.parts = vl::kPartsFull | vl::kPartProcesses;
  s.processes = std::move(procs);
  return s;
}

vl::ProcSample proc(const char* name, double cpu) {
  vl::ProcSample p;
  p.pid = 0;  // no real process: the app window's start-time lookup finds none
  p.name = name;
  p.cpuPercent = cpu;
  return p;
}

Snapshot withCpu(double c) {
  Snapshot s = light();
  s.thermal.cpuC = val(c);
  return s;
}

// An empty argument leaves that reading missing while the battery still counts as present, which
// differs from light(), where there is no battery at all.
Snapshot withBattery(std::optional<double> pct, std::optional<bool> onAc) {
  Snapshot s = light();
  s.battery.present = true;
  if (pct) s.battery.percent = Reading<double>::of(*pct, Source::BatteryGauge);
  if (onAc) s.battery.onAc = Reading<bool>::of(*onAc, Source::OsPowerStatus);
  return s;
}

// closedAt keeps its default, which is what makes the alert open; tests that want a closed one set
// it afterwards. Both times lie an hour before noon, so the alert predates the run.
Alert openAlert(std::uint32_t id, AlertKind kind, Severity sev, std::string evidence) {
  Alert a;
  a.id = id;
  a.kind = kind;
  a.severity = sev;
  a.openedAt = kNoon - 3600;
  a.updatedAt = kNoon - 3600;
  a.evidence = std::move(evidence);
  return a;
}

// Keeps the order of the log lines, so comparing the result checks both the texts and their
// sequence, and that no extra line was written.
std::vector<std::string> details(const Effects& fx) {
  std::vector<std::string> out;
  for (const auto& l : fx.logs) out.push_back(l.detail);
  return out;
}

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    hadTz_ = old != nullptr;
    // Copied into a string at once, because the pointer from getenv may no longer be valid after
    // the setenv below.
    if (hadTz_) oldTz_ = old;
    setenv("TZ", "UTC0", 1);
    // Makes the C library reread TZ; the local-time functions could otherwise keep using the zone
    // they had loaded before.
    tzset();
  }
  void TearDown() override {
    if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

  // Replaces the previous engine, so a reference from an earlier call dangles once this runs
  // again. Tests that loop over cases take a new reference in each round.
  Engine& make() {
    engine_ = std::make_unique<Engine>(config, state, history, clock);
    return *engine_;
  }
  // An engine past its start-up, as the sampling thread uses it.
  Engine& started() {
    make().onStartup(RunInfo{});
    return *engine_;
  }

  FakeClock clock{kNoon, 0};
  Config config;
  EngineState state;
  std::vector<Alert> history;

 private:
  // Declared after the clock, so it is destroyed first and the clock outlives the engine that
  // reads it.
  std::unique_ptr<Engine> engine_;
  bool hadTz_ = false;
  std::string oldTz_;
};

// ---- construction and start-up -------------------------------------------

TEST_F(EngineTest, NextIdFollowsTheLargestLoadedId) {
  history = {openAlert(3, AlertKind::DiskFull, Severity::Info, "free=8.0"),
             openAlert(41, AlertKind::RamFull, Severity::Check, "used=93.0")};
  history[1].closedAt = kNoon - 60;
  Engine& e = started();
  const Effects fx = e.onSample(withCpu(96));
  ASSERT_EQ(fx.events.size(), 1u);
  // The largest id in the history is 41, so the next is 42. Alert 41 counts although it is closed;
  // numbering from the open alert 3 would give ids already in use.
  EXPECT_EQ(fx.events[0].id, 42u);
  // Alert 3 and the new heat alert. The sample has no disk reading, and a missing reading does not
  // close the open disk alert.
  EXPECT_EQ(e.activeAlerts().size(), 2u);
  ASSERT_EQ(e.recentAlerts(1).size(), 1u);
  EXPECT_EQ(e.recentAlerts(1)[0].id, 41u);
}

TEST_F(EngineTest, QuietIsTakenFromTheClockAtConstruction) {
  config.quietEnabled = true;  // 22:00 - 07:00
  // The quiet window crosses midnight, so 23:00 is inside it although 23 is greater than the end
  // hour of 7.
  clock.set(kNoon + 11 * 3600);  // 23:00
  EXPECT_TRUE(make().quiet());
  clock.set(kNoon);
  EXPECT_FALSE(make().quiet());
}

// The fields up to calStep describe what the previous run left and when the machine booted; the
// remaining ones are what onStartup must produce. A boot time of 0 means unknown, and nothing is
// then concluded from it.
struct StartupCase {
  const char* name;
  std::int64_t boot;
  bool present;
  bool clean;
  bool lastOnAc;
  double lastPercent;
  bool driftBefore;
  std::int32_t calStep;
  bool driftAfter;
  std::int32_t calStepAfter;
  std::vector<std::string> logs;
};

TEST_F(EngineTest, StartupChecksAfterARestart) {
  // The last beat is at 10:00. A boot at 10:01 counts as a restart since then, while one only 5
  // seconds after the beat does not.
  const std::int64_t beat = kNoon - 7200;
  const std::vector<StartupCase> cases = {
      {"abrupt end on battery", beat + 60, true, false, false, 40, false, 0, true, 0,
       {"drift startup pct=40.0"}},
      {"boot time unknown", 0, true, false, false, 40, false, 0, false, 0, {}},
      {"no restart since the last beat", beat + 5, true, false, false, 40, false, 0, false, 0, {}},
      {"no previous record", beat + 60, false, false, false, 40, false, 0, false, 0, {}},
      {"clean exit", beat + 60, true, true, false, 40, false, 0, false, 0, {}},
      {"on mains", beat + 60, true, false, true, 40, false, 0, false, 0, {}},
      {"below 8 %", beat + 60, true, false, false, 7.9, false, 0, false, 0, {}},
      {"drift already known", beat + 60, true, false, false, 40, true, 0, true, 0, {}},
      {"discharge near empty", beat + 60, true, true, false, 7, false, 2, false, 3,
       {"cal restart during discharge"}},
      {"discharge far from empty", beat + 60, true, false, false, 12, false, 2, true, 6,
       {"drift startup pct=12.0", "cal restart during discharge"}},
  };
  // A sudden end on battery marks drift at 40 or 12 percent but not at 7.9, where an empty battery
  // is explanation enough. A discharge in step 2 moves on to step 3 when the last charge was 7,
  // and is aborted as step 6 when it was 12.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.setBoot(c.boot);
    // Start-up can change the state, so each case begins with a default one; otherwise a drift
    // mark from one row would hide the result of the next.
    state = EngineState{};
    state.lastOnAc = c.lastOnAc;
    state.lastPercent = c.lastPercent;
    state.drift = c.driftBefore;
    state.cal.step = c.calStep;
    RunInfo prev;
    prev.present = c.present;
    prev.beat = beat;
    prev.clean = c.clean;
    Engine& e = make();
    const Effects fx = e.onStartup(prev);
    EXPECT_EQ(e.state().drift, c.driftAfter);
    EXPECT_EQ(e.state().cal.step, c.calStepAfter);
    EXPECT_EQ(details(fx), c.logs);
    // Each change made at start-up is also logged, so an empty log list means there is nothing to
    // save. A change is saved urgently, not left for the next regular save.
    const bool changed = !c.logs.empty();
    EXPECT_EQ(fx.stateDirty, changed);
    EXPECT_EQ(fx.stateUrgent, changed);
    for (const auto& l : fx.logs) {
      EXPECT_STREQ(l.component, "engine");
      EXPECT_EQ(l.level, vl::LogLevel::Info);
      EXPECT_EQ(l.code, vl::ErrCode::Ok);
    }
    if (c.calStepAfter == 3) {
      EXPECT_EQ(e.state().cal.stepStart, beat);  // the rest counts from the last beat
      EXPECT_TRUE(e.state().cal.reachedLow);
    }
    if (c.calStepAfter == 6) {
      EXPECT_EQ(e.state().cal.abortReason, 4);
    }
  }
}

TEST_F(EngineTest, StartupLogIsLocaleFree) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // setlocale returns a pointer to storage that a later call may overwrite, so the name is copied
  // before the locale is switched.
  const std::string keep = saved ? saved : "C";
  // Vietnamese writes decimals with a comma, so formatting that followed the locale would give
  // 61,5 in place of 61.5.
  if (!std::setlocale(LC_ALL, "vi_VN.UTF-8")) GTEST_SKIP() << "vi_VN.UTF-8 not available";
  // Booted 100 seconds before noon, after the last beat 1000 seconds before noon, so start-up sees
  // a restart after an unclean end on battery.
  clock.setBoot(kNoon - 100);
  state.lastOnAc = false;
  state.lastPercent = 61.5;
  RunInfo prev;
  prev.present = true;
  prev.clean = false;
  prev.beat = kNoon - 1000;
  const Effects fx = make().onStartup(prev);
  // Put back before the comparison, so that neither it nor later tests run under the Vietnamese
  // locale.
  std::setlocale(LC_ALL, keep.c_str());
  EXPECT_EQ(details(fx), std::vector<std::string>{"drift startup pct=61.5"});
}

TEST_F(EngineTest, StartupVerdictAndFirstSampleWithAnAlertFromHistory) {
  history = {openAlert(5, AlertKind::RamFull, Severity::Check, "used=93.0")};
  Engine& e = make();
  const Effects st = e.onStartup(RunInfo{});
  // The open alert from the history decides the verdict before any sample has arrived. The light
  // samples below carry no memory reading, so they leave it open.
  EXPECT_EQ(st.verdict.reason, vl::reason::RamFull);
  EXPECT_EQ(st.verdict.sentence, "RAM gần hết.");
  EXPECT_FALSE(st.hubDirty);
  // The verdict is unchanged, but the last severity was none.
  EXPECT_TRUE(e.onSample(light()).hubDirty);
  EXPECT_FALSE(e.onSample(light()).hubDirty);
}

TEST_F(EngineTest, FirstSampleWithoutStartupRewritesTheHub) {
  Engine& e = make();
  // The first sample marks the hub dirty even though no alert is open and the verdict is good, so
  // the hub gets written once per run; the identical second sample does not.
  EXPECT_TRUE(e.onSample(light()).hubDirty);
  EXPECT_FALSE(e.onSample(light()).hubDirty);
}

// ---- battery bookkeeping ---------------------------------------------------

struct PercentStep {
  std::optional<double> pct;
  std::optional<bool> onAc;
  bool dirty;
  bool pluggedAtStep4;  // pluggedSince is the time of step 4, else 0
};

TEST_F(EngineTest, BatteryStateIsSavedOnlyOnRealChanges) {
  state.lastPercent = 55.3;
  state.lastOnAc = false;
  Engine& e = started();
  const std::vector<PercentStep> steps = {
      {55.3, false, false, false},
      {54.6, false, false, false},         // 0.7 below the previous sample
      {55.3, false, false, false},         // 0.7 above
      {54.2, false, true, false},          // 1.1 below
      {54.0, std::nullopt, true, false},   // no power reading counts as mains: source changed
      {54.0, true, true, true},            // plugged in: plugged-in time set
      {54.5, true, false, true},           // stays plugged
      {54.5, false, true, false},          // unplugged: cleared
      {std::nullopt, true, false, false},  // no charge percent: no bookkeeping at all
  };
  std::int64_t pluggedAt = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    clock.advance(300);
    // Row 5 is the first with a real mains reading. Row 4 counts as mains only because its reading
    // is missing, which makes the state dirty but sets no plugged-in time.
    if (i == 5) pluggedAt = clock.nowUnix();
    const Effects fx = e.onSample(withBattery(steps[i].pct, steps[i].onAc));
    EXPECT_EQ(fx.stateDirty, steps[i].dirty);
    EXPECT_FALSE(fx.stateUrgent);
    EXPECT_EQ(e.state().pluggedSince, steps[i].pluggedAtStep4 ? pluggedAt : 0);
  }
  // The last row reports mains but no percent, so both values still come from the row before it:
  // 54.5 and unplugged.
  EXPECT_DOUBLE_EQ(e.state().lastPercent, 54.5);
  EXPECT_FALSE(e.state().lastOnAc);
}

TEST_F(EngineTest, DriftDuringTheRun) {
  struct Case {
    const char* name;
    double from, to;
    std::int64_t seconds;
    bool drift;
  };
  const std::vector<Case> cases = {
      {"fall of 18 in 60 s", 40, 22, 60, true},
      {"same fall over 120 s", 40, 22, 120, false},
      {"fall of exactly 15", 40, 25, 60, false},
      {"clock set back", 40, 22, -60, false},
      {"same second", 40, 22, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.set(kNoon);
    state = EngineState{};
    state.lastOnAc = false;
    Engine& e = started();
    e.onSample(withBattery(c.from, false));
    clock.advance(c.seconds);
    // A fall from 40 to 22 is 18 points and marks drift within 60 seconds, but not over 120. 40 to
    // 25 is exactly 15 and does not count. Zero or negative elapsed time gives no usable rate, so
    // it is ignored.
    const Effects fx = e.onSample(withBattery(c.to, false));
    EXPECT_EQ(e.state().drift, c.drift);
    if (c.drift) {
      EXPECT_TRUE(fx.stateDirty);
      EXPECT_TRUE(fx.stateUrgent);
    } else {
      EXPECT_FALSE(fx.stateUrgent);
    }
  }
}

TEST_F(EngineTest, DriftIsJudgedOnlyBetweenSamplesWithAPercent) {
  state.lastOnAc = false;
  Engine& e = started();
  e.onSample(withBattery(40, false));
  clock.advance(30);
  e.onSample(withBattery(std::nullopt, false));  // skipped: not a comparison point
  clock.advance(30);
  // Compared with the 40 of 60 seconds ago, since the sample between had no percent: 18 points in
  // 60 seconds is drift. If the empty sample had reset the comparison, the fall would go
  // unnoticed.
  const Effects fx = e.onSample(withBattery(22, false));
  EXPECT_TRUE(e.state().drift);
  EXPECT_TRUE(fx.stateUrgent);
  // Once known, a second fall asks for no further urgent save.
  clock.advance(30);
  EXPECT_FALSE(e.onSample(withBattery(5, false)).stateUrgent);
}

TEST_F(EngineTest, NonFiniteReadingsCountAsMissing) {
  state.lastOnAc = false;
  state.lastPercent = 50;
  Engine& e = started();
  // Gives the engine a real comparison point, which the broken readings in the loop must neither
  // replace nor be compared with.
  e.onSample(withBattery(50, false));
  for (double bad : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(bad);
    Snapshot s = withBattery(bad, false);
    s.thermal.cpuC = val(bad);
    s.thermal.perfPercent = val(bad);
    s.load.cpuPercent = val(bad);
    s.battery.fullWh = val(bad);
    // The design capacity is valid, so a day point can only be withheld because of the broken full
    // capacity.
    s.battery.designWh = val(50);
    clock.advance(10);
    const Effects fx = e.onSample(s);
    EXPECT_TRUE(fx.events.empty());
    EXPECT_FALSE(fx.day.has_value());
    EXPECT_FALSE(fx.stateDirty);
    EXPECT_FALSE(e.state().drift);
    EXPECT_DOUBLE_EQ(e.state().lastPercent, 50);
    for (int k = 0; k < vl::kAlertKindCount; ++k) {
      // Evidence is stored as text and read back for the sentences, so a broken number must not
      // get into it for any alert kind, whether or not that kind is open.
      EXPECT_EQ(e.condition(static_cast<AlertKind>(k), s, clock.nowUnix()).evidence.find("nan"),
                std::string::npos);
      EXPECT_EQ(e.condition(static_cast<AlertKind>(k), s, clock.nowUnix()).evidence.find("inf"),
                std::string::npos);
    }
  }
  // A real reading after the broken ones is compared with the last real one.
  clock.advance(10);
  // The last real value is 50, taken 40 seconds earlier: three broken samples and this step, ten
  // seconds each. The fall of 20 points therefore counts as drift.
  e.onSample(withBattery(30, false));
  EXPECT_TRUE(e.state().drift);
}

TEST_F(EngineTest, NonFiniteTemperatureOpensNothing) {
  Engine& e = started();
  for (int i = 0; i < 5; ++i) {
    clock.advance(10);
    const Effects fx = e.onSample(withCpu(kNaN));
    EXPECT_TRUE(fx.events.empty());
    EXPECT_EQ(fx.verdict.sentence, "Máy đang tốt.");
  }
}

TEST_F(EngineTest, BatteryWithoutPercentStillRunsTheAlerts) {
  state.cal.step = 2;
  Engine& e = started();
  // Battery, mains and both capacities are known, so the day point, the plugged-in time and the
  // calibration step are withheld for the missing percent alone. The heat alert does not depend on
  // it and still opens.
  Snapshot s = withBattery(std::nullopt, true);
  s.battery.fullWh = val(40);
  s.battery.designWh = val(50);
  s.thermal.cpuC = val(96);
  const Effects fx = e.onSample(s);
  EXPECT_FALSE(fx.day.has_value());
  EXPECT_EQ(e.state().pluggedSince, 0);
  EXPECT_EQ(e.state().cal.step, 2);  // no calibration step either
  EXPECT_TRUE(fx.notifyRequests.size() == 1 && fx.notifyRequests[0].kind == AlertKind::CpuHot);
  ASSERT_EQ(fx.events.size(), 1u);
  EXPECT_EQ(fx.events[0].kind, AlertKind::CpuHot);
}

// ---- the day point ---------------------------------------------------------

TEST_F(EngineTest, OneDayPointPerLocalDate) {
  Engine& e = started();
  Snapshot s = withBattery(80, false);
  s.battery.fullWh = val(52.3);
  s.battery.designWh = val(58);
  s.battery.cycles = Reading<std::int32_t>::of(123, Source::BatteryGauge);

  Effects fx = e.onSample(s);
  ASSERT_TRUE(fx.day.has_value());
  EXPECT_EQ(fx.day->date, "2024-03-07");
  EXPECT_DOUBLE_EQ(fx.day->fullWh, 52.3);
  EXPECT_DOUBLE_EQ(fx.day->designWh, 58);
  EXPECT_EQ(fx.day->cycles, 123);
  EXPECT_EQ(fx.day->estimated, 0);
  EXPECT_TRUE(fx.stateDirty);
  // The stored date is what prevents a second point on the same day, and because it is part of the
  // state it also holds after a restart.
  EXPECT_EQ(e.state().histDay, "2024-03-07");

  clock.advance(11 * 3600);  // 23:00 the same day
  EXPECT_FALSE(e.onSample(s).day.has_value());

  // 3605 seconds after 23:00 is 00:00:05 on the next local date, so a new point is due although
  // only half a day has passed since the first.
  clock.advance(3600 + 5);  // just after midnight
  // A missing cycle count is recorded as -1, which keeps it apart from a real count of zero.
  s.battery.cycles = Reading<std::int32_t>{};
  s.battery.fullWh = Reading<double>::of(52.1, Source::Derived, true);
  fx = e.onSample(s);
  ASSERT_TRUE(fx.day.has_value());
  EXPECT_EQ(fx.day->date, "2024-03-08");
  EXPECT_EQ(fx.day->cycles, -1);
  EXPECT_EQ(fx.day->estimated, 1);
}

TEST_F(EngineTest, NoDayPointWithoutBothCapacities) {
  state.histDay = "2024-03-06";
  Engine& e = started();
  // Zero and negative capacities are treated like missing ones. In each pair the other value is
  // valid, so both have to be checked.
  for (auto [fullWh, designWh] : {std::pair<double, double>{0, 50}, {50, 0}, {-1, 50}}) {
    Snapshot s = withBattery(80, false);
    s.battery.fullWh = val(fullWh);
    s.battery.designWh = val(designWh);
    EXPECT_FALSE(e.onSample(s).day.has_value());
  }
  Snapshot s = withBattery(80, false);
  s.battery.designWh = val(50);
  EXPECT_FALSE(e.onSample(s).day.has_value());
  // The stored date must not move when no point was made, or a complete sample later that day
  // would be turned away.
  EXPECT_EQ(e.state().histDay, "2024-03-06");
}

TEST_F(EngineTest, StoredDayIsNotAddedAgainAfterARestart) {
  state.histDay = "2024-03-07";
  Engine& e = started();
  Snapshot s = withBattery(80, false);
  s.battery.fullWh = val(52);
  s.battery.designWh = val(58);
  EXPECT_FALSE(e.onSample(s).day.has_value());
}

// ---- calibration in the flow ---------------------------------------------

TEST_F(EngineTest, BatteryGoneAbortsARunningCalibration) {
  for (std::int32_t step : {0, 1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(step);
    state = EngineState{};
    state.cal.step = step;
    Engine& e = started();
    const Effects fx = e.onSample(light());  // no battery present
    // Steps 1 to 4 are a calibration in progress. 0, 5 and 6 are not, so losing the battery must
    // leave them untouched and ask for no save.
    const bool active = step >= 1 && step <= 4;
    EXPECT_EQ(e.state().cal.step, active ? 6 : step);
    EXPECT_EQ(e.state().cal.abortReason, active ? 5 : 0);
    EXPECT_EQ(fx.stateDirty, active);
    EXPECT_EQ(fx.stateUrgent, active);
  }
}

TEST_F(EngineTest, CalibrationNotesBypassTheLimitsButNotTheSwitch) {
  for (bool notify : {true, false}) {
    SCOPED_TRACE(notify);
    config.notifyEnabled = notify;
    state = EngineState{};
    state.cal.step = 2;
    state.lastOnAc = false;
    // The daily budget is spent and the last notice was a second ago.
    state.lastNotify = kNoon - 1;
    state.day = "2024-03-07";
    state.dayCount = 6;
    Engine& e = started();
    // At step 2 a charge of 14 is below the low mark of 15, so the reminder to plug in is due. The
    // heat reading adds an ordinary alert to the same sample, to show which of the two the limits
    // hold back.
    Snapshot s = withBattery(14, false);
    s.thermal.cpuC = val(96);
    const Effects fx = e.onSample(s);
    if (notify) {
      ASSERT_EQ(fx.notifyRequests.size(), 1u);  // the heat alert is over the limits
      EXPECT_EQ(fx.notifyRequests[0].kind, AlertKind::CalibrationDue);
      EXPECT_EQ(fx.notifyRequests[0].severity, 0);
      EXPECT_EQ(fx.notifyRequests[0].evidence, "low=15");
      EXPECT_FALSE(fx.notifyRequests[0].isSummary);
    } else {
      EXPECT_TRUE(fx.notifyRequests.empty());
    }
    // Sent once per discharge.
    clock.advance(300);
    EXPECT_TRUE(e.onSample(withBattery(13, false)).notifyRequests.empty());
    // The limits set above are relative to noon, so the clock goes back before the round with
    // notifications off.
    clock.set(kNoon);
  }
}

TEST_F(EngineTest, CalibrationNoteComesBeforeTheAlertNotices) {
  state.cal.step = 1;
  // The battery has been full for two hours, long enough for this sample to move step 1 on to step
  // 2, the discharge.
  state.cal.fullSince = kNoon - 7200;
  Engine& e = started();
  Snapshot s = withBattery(100, true);
  s.thermal.cpuC = val(96);
  const Effects fx = e.onSample(s);
  EXPECT_EQ(e.state().cal.step, 2);
  EXPECT_TRUE(fx.stateDirty);
  EXPECT_TRUE(fx.stateUrgent);
  // The calibration note is queued ahead of the heat notice, so the order of the requests is part
  // of what is checked here.
  ASSERT_EQ(fx.notifyRequests.size(), 2u);
  EXPECT_EQ(fx.notifyRequests[0].evidence, "save=1");
  EXPECT_EQ(fx.notifyRequests[1].kind, AlertKind::CpuHot);
  EXPECT_EQ(fx.notifyRequests[1].severity, 2);
}

TEST_F(EngineTest, CompletedCalibrationClosesTheAdviceInTheSameSample) {
  state.drift = true;
  state.cal.step = 4;
  state.cal.stepStart = kNoon - 3600;
  history = {openAlert(9, AlertKind::CalibrationDue, Severity::Info, "drift=1")};
  Engine& e = started();
  Snapshot s = withBattery(100, true);
  s.battery.fullWh = val(48);
  const Effects fx = e.onSample(s);
  EXPECT_EQ(e.state().cal.step, 5);
  EXPECT_EQ(e.state().cal.lastDone, kNoon);
  EXPECT_DOUBLE_EQ(e.state().cal.whAfter, 48);
  // Reaching full charge in step 4 completes the calibration and clears the drift mark. This has
  // to happen before the alerts are judged; otherwise the advice would stay open until the next
  // sample.
  EXPECT_FALSE(e.state().drift);
  EXPECT_TRUE(fx.stateUrgent);
  ASSERT_EQ(fx.events.size(), 1u);
  EXPECT_EQ(fx.events[0].type, AlertEvent::kClose);
  EXPECT_EQ(fx.events[0].id, 9u);
  EXPECT_EQ(details(fx), std::vector<std::string>{"close nen-hieu-chuan"});
  EXPECT_FALSE(e.calibrationSuggested());
}

TEST_F(EngineTest, CalibrationCommands) {
  state.lastOnAc = false;
  Engine& e = started();
  vl::Battery b = withBattery(60, false).battery;
  b.fullWh = val(50);
  // The caller passes the battery directly, so starting needs no sample first. Its full capacity
  // is kept as whBefore, to set against whAfter at the end.
  Effects fx = e.calibrationStart(b);
  EXPECT_EQ(e.state().cal.step, 1);
  EXPECT_EQ(e.state().cal.stepStart, kNoon);
  EXPECT_DOUBLE_EQ(e.state().cal.whBefore, 50);
  EXPECT_TRUE(fx.stateDirty);
  EXPECT_TRUE(fx.stateUrgent);
  ASSERT_EQ(fx.notifyRequests.size(), 1u);
  EXPECT_EQ(fx.notifyRequests[0].evidence, "save=1");
  EXPECT_EQ(fx.verdict.sentence, "Máy đang tốt.");

  fx = e.calibrationCancel();
  EXPECT_EQ(e.state().cal.step, 6);
  EXPECT_EQ(e.state().cal.abortReason, 1);
  EXPECT_TRUE(fx.stateDirty);
  EXPECT_TRUE(fx.stateUrgent);

  // Nothing to cancel any more.
  fx = e.calibrationCancel();
  EXPECT_FALSE(fx.stateDirty);
  EXPECT_FALSE(fx.stateUrgent);
  // A second cancel finds nothing running, so the step and reason of the first stay as they were
  // and no save is asked for.
  EXPECT_EQ(e.state().cal.abortReason, 1);
}

// The calibration advice speaks of the battery of the sample: a sample
// without one opens no advice and closes an open one, while the drift mark
// stays stored for a battery that comes back.
TEST_F(EngineTest, CalibrationAdviceNeedsABatteryInTheSample) {
  struct Case {
    const char* name;
    bool openBefore;             // the advice is open from the alert history
    std::vector<bool> battery;   // battery present in each sample
    std::vector<const char*> events;  // per sample: "o" opened, "c" closed, "" none
    std::vector<bool> suggested;      // calibrationSuggested after each sample
  };
  const std::vector<Case> cases = {
      {"no battery, mark set: nothing opens", false, {false, false}, {"", ""}, {false, false}},
      {"open advice, battery gone: it closes", true, {false, false}, {"c", ""}, {false, false}},
      {"battery with the mark: opens as before", false, {true, true}, {"o", ""}, {true, true}},
      {"a battery that appears later", false, {false, true}, {"", "o"}, {false, true}},
      {"open advice kept while the battery stays", true, {true}, {""}, {true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clock.set(kNoon);
    state = EngineState{};
    state.drift = true;
    // The history is a fixture member, so without this an advice left from an earlier case would
    // already be open in this one.
    history.clear();
    if (c.openBefore) history = {openAlert(9, AlertKind::CalibrationDue, Severity::Info, "drift=1")};
    Engine& e = started();
    for (std::size_t i = 0; i < c.battery.size(); ++i) {
      SCOPED_TRACE(i);
      clock.advance(2);
      const Effects fx = e.onSample(c.battery[i] ? withBattery(80, false) : light());
      std::string got;
      for (const auto& ev : fx.events) {
        ASSERT_EQ(ev.kind, AlertKind::CalibrationDue);
        // The letters are joined, so an unexpected second event gives a string such as oc and
        // fails the comparison, as does any type other than open or close.
        got += ev.type == AlertEvent::kOpen ? "o" : ev.type == AlertEvent::kClose ? "c" : "?";
        if (ev.type == AlertEvent::kOpen) {
          EXPECT_EQ(ev.evidence, "drift=1");
        }
      }
      EXPECT_EQ(got, c.events[i]);
      if (got == "c") {
        EXPECT_EQ(details(fx), std::vector<std::string>{"close nen-hieu-chuan"});
      }
      EXPECT_TRUE(fx.notifyRequests.empty());  // severity 0 never notifies
      EXPECT_EQ(e.calibrationSuggested(), c.suggested[i]);
      EXPECT_EQ(e.activeAlerts().size(), c.suggested[i] ? 1u : 0u);
      EXPECT_TRUE(e.state().drift);  // the stored mark is the user's, kept as it is
    }
  }
}

// ---- alerts and the verdict through the samples --------------------------

TEST_F(EngineTest, HeatAlertOpensNotifiesAndDecidesTheVerdict) {
  Engine& e = started();
  const Effects fx = e.onSample(withCpu(96.4));
  ASSERT_EQ(fx.events.size(), 1u);
  EXPECT_EQ(fx.events[0].type, AlertEvent::kOpen);
  // The evidence keeps one decimal while the sentence rounds to whole degrees, so 96.4 is shown as
  // 96.
  EXPECT_EQ(fx.events[0].evidence, "cpuC=96.4");
  EXPECT_EQ(details(fx), std::vector<std::string>{"open nhiet-cao nghiem-trong"});
  ASSERT_EQ(fx.notifyRequests.size(), 1u);
  EXPECT_EQ(fx.notifyRequests[0].severity, 2);
  EXPECT_TRUE(fx.stateDirty);  // the notification counters changed
  EXPECT_FALSE(fx.stateUrgent);
  EXPECT_EQ(fx.verdict.level, vl::Level::Hot);
  EXPECT_EQ(fx.verdict.sentence, "CPU 96 °C, máy đang nóng.");
  EXPECT_TRUE(fx.hubDirty);
  EXPECT_EQ(e.state().lastNotify, kNoon);

  clock.advance(10);
  // One degree more belongs to the alert that is already open: no new event, no rewrite of the hub
  // and no counters to save.
  const Effects again = e.onSample(withCpu(97));
  EXPECT_TRUE(again.events.empty());
  EXPECT_FALSE(again.hubDirty);
  EXPECT_FALSE(again.stateDirty);
}

TEST_F(EngineTest, MainAppComesFromTheWindowAndSurvivesLightSamples) {
  Engine& e = started();
  e.onSample(full({proc("Editor", 40), proc("Shell", 5)}));
  EXPECT_EQ(e.mainApp(), "Editor");
  const Effects fx = e.onSample(light());
  EXPECT_EQ(e.mainApp(), "Editor");
  EXPECT_EQ(fx.verdict.app, "Editor");
  // Asks for rows over the whole list, to show that the light sample dropped neither app from the
  // window.
  const auto rows = e.tracker().top(30);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].name, "Shell");
  // A light sample carrying a stray process list adds nothing.
  Snapshot stray = light();
  // At 400 percent, Shell would overtake Editor's 40 if these rows were counted.
  stray.processes = {proc("Shell", 400)};
  clock.advance(10);
  e.onSample(stray);
  EXPECT_EQ(e.mainApp(), "Editor");
  // Three samples arrived, but only the first one was full and counted as a tick.
  EXPECT_EQ(e.tracker().tickCount(), 1u);
}

TEST_F(EngineTest, HotSamplesMarkTheBusyAppSustained) {
  struct Case {
    const char* name;
    std::optional<double> cpuC;
    std::optional<double> perf;
    std::optional<std::int32_t> osLevel;
    bool hot;
  };
  // Any one sign is enough: a CPU at 85 or more, speed below 90 percent, or a system level of 1.
  // The cool row sits just on the other side of all three, with 84.9, 90 and 0. Missing, NaN and
  // infinite readings are no sign of heat.
  const std::vector<Case> cases = {
      {"cool", 84.9, 90, 0, false},
      {"CPU at 85", 85, std::nullopt, std::nullopt, true},
      {"slowed to 89 %", std::nullopt, 89.9, std::nullopt, true},
      {"system thermal level 1", std::nullopt, std::nullopt, 1, true},
      {"nothing known", std::nullopt, std::nullopt, std::nullopt, false},
      {"broken sensor", kNaN, kNaN, std::nullopt, false},
      {"infinite temperature", kInf, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new engine for each case starts with an empty app window, so a mark set in one case can't
    // carry over.
    Engine& e = started();
    Snapshot s = full({proc("Editor", 25)});
    if (c.cpuC) s.thermal.cpuC = val(*c.cpuC);
    if (c.perf) s.thermal.perfPercent = val(*c.perf);
    if (c.osLevel) s.thermal.osLevel = Reading<std::int32_t>::of(*c.osLevel, Source::OsThermalState);
    e.onSample(s);
    const auto rows = e.tracker().top(1);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sustained, c.hot);
  }
}

TEST_F(EngineTest, HubDirtyWhenTheSentenceChanges) {
  struct Case {
    const char* name;
    Alert deciding;
    bool dirtyOnAppChange;
    bool battery;  // keep the alert by a battery reading, else by memory
  };
  const std::vector<Case> cases = {
      {"memory alert carries the app clause",
       openAlert(1, AlertKind::RamFull, Severity::Check, "used=93.0"), true, false},
      {"battery-worn sentence has no app clause",
       openAlert(1, AlertKind::BatteryWorn, Severity::Check, "health=65.0"), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    history = {c.deciding};
    Engine& e = started();
    Snapshot s = full({proc("Editor", 40)});
    // Keep the deciding alert open.
    if (c.battery) {
      // 65 of 100 is the 65 percent health of the alert from the history, so it stays open and
      // goes on deciding the verdict.
      s.battery.present = true;
      s.battery.fullWh = val(65);
      s.battery.designWh = val(100);
    } else {
      // 95 of 100 keeps the memory alert open; without it the verdict would return to good and the
      // app clause would vanish.
      s.load.ramUsed = Reading<std::uint64_t>::of(95, Source::OsCounters);
      s.load.ramTotal = Reading<std::uint64_t>::of(100, Source::OsCounters);
    }
    e.onSample(s);
    clock.advance(10);
    EXPECT_FALSE(e.onSample(s).hubDirty);
    // Another app takes over the window.
    for (int i = 0; i < 5; ++i) {
      clock.advance(10);
      // After this sample Editor has 3 times 40, or 120, against 400 for Compiler, so the lead
      // changes in the first round. Later rounds only widen it and must not mark the hub dirty
      // again.
      s.processes = {proc("Editor", 40), proc("Compiler", 400)};
      const Effects fx = e.onSample(s);
      if (i == 0) {
        EXPECT_EQ(e.mainApp(), "Compiler");
        EXPECT_EQ(fx.hubDirty, c.dirtyOnAppChange);
      } else {
        EXPECT_FALSE(fx.hubDirty);
      }
    }
  }
}

TEST_F(EngineTest, HubDirtyWhenOnlyTheOpenSeverityChanges) {
  Engine& e = started();
  Snapshot s = light();
  s.load.diskFree = Reading<std::uint64_t>::of(8, Source::StorageProperties);
  s.load.diskTotal = Reading<std::uint64_t>::of(100, Source::StorageProperties);
  // Uses up the rewrite that the first sample brings, so a dirty hub after the next one can only
  // come from the new severity.
  e.onSample(light());
  // A severity-0 disk alert leaves the verdict fine but the severity moves.
  const Effects fx = e.onSample(s);
  ASSERT_EQ(fx.events.size(), 1u);
  EXPECT_EQ(fx.verdict.sentence, "Máy đang tốt.");
  EXPECT_TRUE(fx.hubDirty);
  EXPECT_FALSE(e.onSample(s).hubDirty);
}

// ---- timer and commands ----------------------------------------------------

TEST_F(EngineTest, TimerAlwaysSavesAndLeavesTheLastVerdict) {
  history = {openAlert(2, AlertKind::RamFull, Severity::Check, "used=93.0")};
  Engine& e = started();
  Snapshot keep = light();
  // 95 percent used keeps the alert from the history open, so the verdict is the same before and
  // after the timer.
  keep.load.ramUsed = Reading<std::uint64_t>::of(95, Source::OsCounters);
  keep.load.ramTotal = Reading<std::uint64_t>::of(100, Source::OsCounters);
  e.onSample(keep);
  const Effects fx = e.onTimer();
  // The timer asks for a save even when nothing has changed, but not an urgent one.
  EXPECT_TRUE(fx.stateDirty);
  EXPECT_FALSE(fx.stateUrgent);
  EXPECT_FALSE(fx.hubDirty);
  EXPECT_EQ(fx.verdict.sentence, "RAM gần hết.");
  EXPECT_TRUE(fx.events.empty());
  // The timer must leave the remembered verdict and severity alone; if it reset them, this
  // unchanged sample would rewrite the hub.
  EXPECT_FALSE(e.onSample(keep).hubDirty);
}

TEST_F(EngineTest, TimerFollowsQuietHoursAndSendsTheSummary) {
  config.quietEnabled = true;  // 22:00 - 07:00
  clock.set(kNoon + 17 * 3600 + 30 * 60);  // 05:30 next day
  // Two serious alerts compete for the one summary. The heat alert wins although the memory alert
  // comes first and has the lower id, so neither position nor id decides.
  history = {openAlert(4, AlertKind::RamFull, Severity::Serious, "used=99.0"),
             openAlert(5, AlertKind::CpuHot, Severity::Serious, "cpuC=97.0"),
             openAlert(6, AlertKind::DiskFull, Severity::Check, "free=4.0")};
  Engine& e = started();
  EXPECT_TRUE(e.quiet());
  Effects fx = e.onTimer();
  EXPECT_FALSE(fx.hubDirty);
  EXPECT_TRUE(fx.notifyRequests.empty());

  // 05:30 plus 90 minutes is exactly 07:00, which already counts as outside the quiet hours.
  clock.advance(90 * 60);  // 07:00: quiet hours over
  fx = e.onTimer();
  EXPECT_TRUE(fx.hubDirty);
  EXPECT_FALSE(e.quiet());
  ASSERT_EQ(fx.notifyRequests.size(), 1u);
  EXPECT_EQ(fx.notifyRequests[0].kind, AlertKind::CpuHot);
  EXPECT_EQ(fx.notifyRequests[0].severity, 2);
  EXPECT_EQ(fx.notifyRequests[0].evidence, "cpuC=97.0");
  EXPECT_TRUE(fx.notifyRequests[0].isSummary);
  // The summary counts as a sent notice, so it updates the time that the limits on later notices
  // use.
  EXPECT_EQ(e.state().lastNotify, clock.nowUnix());

  clock.advance(60);
  fx = e.onTimer();
  EXPECT_FALSE(fx.hubDirty);
  // The summary belongs to the change out of quiet hours, so the next timer call a minute later
  // must not send it again, although the alerts are still open.
  EXPECT_TRUE(fx.notifyRequests.empty());
}

TEST_F(EngineTest, NoSummaryWithNotificationsOff) {
  config.quietEnabled = true;
  config.notifyEnabled = false;
  clock.set(kNoon + 18 * 3600 + 59 * 60);  // 06:59
  history = {openAlert(5, AlertKind::CpuHot, Severity::Serious, "cpuC=97.0")};
  Engine& e = started();
  clock.advance(60);
  const Effects fx = e.onTimer();
  // Leaving quiet hours changes the hub status whatever the notification switch says; only the
  // summary is held back.
  EXPECT_TRUE(fx.hubDirty);
  EXPECT_TRUE(fx.notifyRequests.empty());
}

TEST_F(EngineTest, SetConfigNeverSavesAndFollowsQuietHours) {
  clock.set(kNoon + 11 * 3600);  // 23:00
  Engine& e = started();
  Config c = config;
  c.quietEnabled = true;
  Effects fx = e.setConfig(c);
  // Switching quiet hours on at 23:00 takes effect in this call, without waiting for a sample or
  // the timer.
  EXPECT_TRUE(fx.hubDirty);
  EXPECT_FALSE(fx.stateDirty);
  EXPECT_TRUE(e.quiet());
  EXPECT_TRUE(e.config().quietEnabled);
  c.lang = "en";
  fx = e.setConfig(c);
  // A change of language alone does not mark the hub dirty, although hubStatus() answers in the
  // new language from now on.
  EXPECT_FALSE(fx.hubDirty);
  EXPECT_FALSE(fx.stateDirty);
  EXPECT_EQ(fx.verdict.sentence, "Máy đang tốt.");  // the verdict stays Vietnamese
  EXPECT_EQ(e.hubStatus().message, "The computer is in good shape.");
}

TEST_F(EngineTest, SetUpdateStoresTheRecord) {
  Engine& e = started();
  vl::UpdateState u;
  u.lastResult = vl::UpdateOutcome::UpToDate;
  u.nextAt = kNoon + 86400;
  u.history = "1709812800,1,0.1.0";
  const Effects fx = e.setUpdate(u);
  EXPECT_TRUE(fx.stateDirty);
  EXPECT_FALSE(fx.stateUrgent);
  EXPECT_EQ(e.state().update.nextAt, kNoon + 86400);
  EXPECT_EQ(e.state().update.history, u.history);
  EXPECT_EQ(e.state().update.lastResult, vl::UpdateOutcome::UpToDate);
}

TEST_F(EngineTest, MarkAlertsSeen) {
  history = {openAlert(1, AlertKind::RamFull, Severity::Check, "used=93.0"),
             openAlert(2, AlertKind::DiskFull, Severity::Info, "free=8.0")};
  // Alert 1 is closed but unseen and alert 2 is open but already seen, so only alert 1 yields an
  // event: being seen is independent of being open.
  history[0].closedAt = kNoon - 10;
  history[1].seen = true;
  Engine& e = started();
  clock.advance(5);
  Effects fx = e.markAlertsSeen();
  ASSERT_EQ(fx.events.size(), 1u);
  EXPECT_EQ(fx.events[0].type, AlertEvent::kSeen);
  EXPECT_EQ(fx.events[0].id, 1u);
  EXPECT_EQ(fx.events[0].t, kNoon + 5);
  EXPECT_FALSE(fx.stateDirty);
  EXPECT_FALSE(fx.hubDirty);
  EXPECT_TRUE(e.markAlertsSeen().events.empty());
}

// ---- companion status and every sentence ----------------------------------

TEST_F(EngineTest, HubStatusSeverityLanguageAndQuiet) {
  history = {openAlert(1, AlertKind::DiskFull, Severity::Info, "free=8.0"),
             openAlert(2, AlertKind::RamFull, Severity::Check, "used=93.0")};
  Engine& e = started();
  e.onSample(full({proc("Editor", 40)}));
  vl::HubStatus h = e.hubStatus();
  // The highest severity among the open alerts is reported, here Check from the memory alert over
  // Info from the disk alert.
  EXPECT_EQ(h.severity, Severity::Check);
  EXPECT_EQ(h.message, "RAM gần hết.");  // without the app clause
  EXPECT_FALSE(h.quiet);
  EXPECT_EQ(h.quietUntil, 0);

  config.lang = "en";
  config.quietEnabled = true;
  clock.set(kNoon + 11 * 3600);  // 23:00, quiet until 07:00 next day
  e.setConfig(config);
  h = e.hubStatus();
  EXPECT_EQ(h.message, "Memory is almost full.");
  EXPECT_TRUE(h.quiet);
  // 12:00 plus 19 hours is 07:00 the next day: the end time is on the following date when quiet
  // hours began before midnight.
  EXPECT_EQ(h.quietUntil, kNoon + 19 * 3600);

  config.lang = "auto";
  e.setConfig(config);
  EXPECT_EQ(e.hubStatus().message, "RAM gần hết.");
}

TEST_F(EngineTest, HubStatusWithoutOpenAlerts) {
  history = {openAlert(1, AlertKind::RamFull, Severity::Check, "used=93.0")};
  history[0].closedAt = kNoon - 1;
  const vl::HubStatus h = started().hubStatus();
  // Only open alerts count. With none, the severity is empty, which keeps that case apart from an
  // open alert of the lowest severity.
  EXPECT_FALSE(h.severity.has_value());
  EXPECT_EQ(h.level, vl::Level::Good);
}

TEST_F(EngineTest, EverySentenceInBothLanguages) {
  struct Case {
    AlertKind kind;
    Severity sev;
    const char* evidence;
    const char* vi;
    const char* en;
    bool appClause;
  };
  // The numbers come from the evidence text: 87.6 is shown as 88, and an unreadable value as a
  // question mark. A throttling alert names the temperature if the evidence has one, otherwise the
  // speed. The Info disk alert leaves the sentence at good.
  const std::vector<Case> cases = {
      {AlertKind::DiskFull, Severity::Info, "free=8.0", "Máy đang tốt.",
       "The computer is in good shape.", false},
      {AlertKind::CpuHot, Severity::Serious, "cpuC=96.4", "CPU 96 °C, máy đang nóng.",
       "CPU 96 °C, the computer is hot.", true},
      {AlertKind::CpuHot, Severity::Check, "cpuC=87.6", "CPU 88 °C.", "CPU 88 °C.", true},
      {AlertKind::Throttling, Severity::Check, "perf=80.0;cpu=60.0;cpuC=86.0",
       "CPU 86 °C, đang giảm xung.", "CPU 86 °C, throttling.", true},
      {AlertKind::Throttling, Severity::Check, "perf=80.0;cpu=60.0",
       "CPU đang giảm xung (80% tốc độ).", "CPU is throttling (80% speed).", true},
      {AlertKind::OsThermal, Severity::Serious, "os=2", "Hệ điều hành báo máy đang nóng.",
       "The system reports the computer is hot.", true},
      {AlertKind::OsThermal, Severity::Check, "os=1", "Máy hơi nóng.", "The computer is warm.",
       true},
      {AlertKind::BatteryWorn, Severity::Check, "health=65.0",
       "Pin còn 65% sức chứa thiết kế, nên tính chuyện thay pin.",
       "Battery holds 65% of its design capacity; consider replacing it.", false},
      {AlertKind::BatteryWorn, Severity::Check, "health=nan",
       "Pin còn ?% sức chứa thiết kế, nên tính chuyện thay pin.",
       "Battery holds ?% of its design capacity; consider replacing it.", false},
      {AlertKind::DiskFull, Severity::Check, "free=4.0", "Ổ hệ thống gần đầy.",
       "The system drive is almost full.", false},
      {AlertKind::RamFull, Severity::Check, "used=93.0", "RAM gần hết.", "Memory is almost full.",
       true},
  };
  // The leading space is needed because the clause is appended straight after the full stop of the
  // main sentence.
  const std::string viClause = " Editor là nguyên nhân chính trong 10 phút qua.";
  const std::string enClause = " Editor is the main cause over the last 10 minutes.";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vi);
    history = {openAlert(1, c.kind, c.sev, c.evidence)};
    // Readings that keep the alert as it is while the app window fills.
    Snapshot keep = full({proc("Editor", 40)});
    // The system level has to match the alert's own severity, 2 for Serious and 1 for Check, or
    // the sample would change the alert and with it the sentence.
    keep.thermal.osLevel = Reading<std::int32_t>::of(c.sev == Severity::Serious ? 2 : 1,
                                                     Source::OsThermalState);
    // For the other kinds this reading would open a second alert and break the check for exactly
    // one active alert below.
    if (c.kind != AlertKind::OsThermal) keep.thermal.osLevel = Reading<std::int32_t>{};
    if (c.kind == AlertKind::BatteryWorn) {
      keep.battery.present = true;
      keep.battery.fullWh = val(65);
      keep.battery.designWh = val(100);
    }
    for (const char* lang : {"vi", "en"}) {
      config.lang = lang;
      const bool en = std::string(lang) == "en";
      Engine& e = started();
      EXPECT_EQ(e.verdictNow().sentence, c.vi);  // the live verdict is worded in Vietnamese
      // No process sample has arrived yet, so the verdict has no app to name even for the kinds
      // that carry the clause. The same checks are repeated after the sample, when Editor is
      // known.
      EXPECT_EQ(e.hubStatus().message, en ? c.en : c.vi);
      e.onSample(keep);
      ASSERT_EQ(e.activeAlerts().size(), 1u);
      const vl::Verdict v = e.verdictNow();
      EXPECT_EQ(v.sentence, std::string(c.vi) + (c.appClause ? viClause : ""));
      EXPECT_EQ(vl::sentenceFor(v, vl::Lang::En),
                std::string(c.en) + (c.appClause ? enClause : ""));
      EXPECT_EQ(e.hubStatus().message, en ? c.en : c.vi);  // never the app clause
    }
  }
}

TEST_F(EngineTest, EffectsSinkWritesIntoTheValue) {
  Effects fx;
  // The sink refers to members of fx and has no storage of its own for them, so fx must outlive
  // it. Fields that nobody writes through the sink keep their defaults, as the last two checks
  // show.
  vl::AlertSink out = fx.sink();
  out.stateDirty = true;
  out.logs.push_back(vl::LogLine{});
  EXPECT_TRUE(fx.stateDirty);
  EXPECT_EQ(fx.logs.size(), 1u);
  EXPECT_FALSE(fx.hubDirty);
  EXPECT_FALSE(fx.day.has_value());
}

}  // namespace
