/*
 * Drives a battery calibration through its numbered steps with made-up battery readings and times,
 * and checks the step, the abort reason, the saved block, the notes and the log lines that result.
 * The first half calls the step machine and the pure battery helpers directly; the second half
 * goes through the engine-side functions, which wrap the same machine and report through an
 * AlertSink into an AlertOutput. State carries over from sample to sample within a case, so the
 * order of calls inside a case matters. Times are passed in as arguments, so no test waits.
 */
#include "engine/calibration.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/config.h"
#include "engine/alert_engine.h"

namespace vl {
namespace {

// NaN and infinity stand for broken readings: the field holds a value, but that value must be
// treated like a missing one.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// A fixed base time. Cases add or subtract seconds from it, so results do not depend on the
// machine's clock.
constexpr std::int64_t kT0 = 1700000000;

// A present battery at a charge, with the external-power reading set or
// left without a value.
Battery bat(std::optional<double> pct, std::optional<bool> onAc = std::nullopt) {
  Battery b;
  b.present = true;
  // An empty optional leaves the field without a value, while NaN is stored as a value. The two
  // therefore reach the code under test by different paths, and both must count as no reading.
  if (pct) b.percent.set(*pct, Source::BatteryGauge);
  if (onAc) b.onAc.set(*onAc, Source::OsPowerStatus);
  // A fixed full capacity of 50 Wh, which is what start() is later expected to record in whBefore.
  b.fullWh.set(50.0, Source::BatteryGauge);
  b.designWh.set(60.0, Source::BatteryGauge);
  return b;
}

// Relies on a default-built Battery being not present.
Battery gone() { return Battery{}; }

// Puts the machine into a step by writing its fields, without start(). No update runs here, so a
// hold placed this way begins at the first full sample and not at stepStart.
Calibration inStep(std::int32_t step, std::int64_t stepStart = kT0) {
  Calibration c;
  c.step = step;
  c.stepStart = stepStart;
  return c;
}

// ---- The step machine -------------------------------------------------------

struct Sample {
  std::int64_t at;  // seconds after kT0
  Battery battery;
  // The step and reason expected after this sample has been applied.
  std::int32_t step;
  AbortReason reason;
};

// One run of the machine. The samples go in order to a single Calibration, so each row depends on
// the ones before it.
struct Script {
  const char* name;
  Calibration from;
  std::vector<Sample> samples;
};

// Walks the whole machine at its limits. The hold needs 7200 s of full charge on external power,
// the discharge ends at 5.5 % or below, the rest lasts 10800 s, and the final charge ends when
// full and plugged in. In the dip case, 99.0 % at 7140 s clears the hold, 7200 s starts a new one,
// and the step changes at 14400 s.
TEST(Calibration, StepsFollowTheReadings) {
  // Short name for the reason expected in nearly every row, to keep the tables readable.
  const auto A = AbortReason::None;
  // Some rows fix the order of checks. In the rest, 8.1 % before the three hours are over aborts,
  // but 30 % or 90 % at 10800 s moves on, so elapsed time is judged before charge. In the final
  // charge, being unplugged at 95 % is tolerated up to 600 s and aborts at 601 s, while 99.7 %
  // unplugged neither aborts nor finishes. A sample without a usable percent changes nothing, even
  // at 20000 s into the rest.
  const Script scripts[] = {
      {"full cycle",
       inStep(calstep::ChargeHold),
       {{0, bat(100, true), 1, A},
        {7199, bat(100, true), 1, A},
        {7200, bat(100, true), 2, A},
        {8000, bat(60, false), 2, A},
        {8100, bat(50, true), 2, A},  // plugging in during the discharge changes nothing
        {9000, bat(5.6, false), 2, A},
        {9100, bat(5.5, false), 3, A},
        {9100 + 10799, bat(8, true), 3, A},  // plugged at 8 % is not above 8
        {9100 + 10800, bat(30, true), 4, A},
        {25000, bat(99.4, true), 4, A},
        {25100, bat(99.5, true), 5, A},
        {99999, gone(), 5, A}}},
      {"two full hours start again after a dip",
       inStep(calstep::ChargeHold),
       {{0, bat(99.6, true), 1, A},
        {7140, bat(99.0, true), 1, A},
        {7200, bat(99.6, true), 1, A},
        {7200 + 7199, bat(99.6, true), 1, A},
        {7200 + 7200, bat(99.6, true), 2, A}}},
      {"unplugging at full resets the hold",
       inStep(calstep::ChargeHold),
       {{0, bat(100, true), 1, A}, {3600, bat(100, false), 1, A}, {7200, bat(100, true), 1, A},
        {14399, bat(100, true), 1, A}, {14400, bat(100, true), 2, A}}},
      {"charging reading stands in for a missing power reading",
       inStep(calstep::ChargeHold),
       {{0, [] { auto b = bat(100); b.charging.set(true, Source::OsPowerStatus); return b; }(), 1, A},
        {7200, [] { auto b = bat(100); b.charging.set(true, Source::OsPowerStatus); return b; }(), 2, A}}},
      {"no power reading at all is not plugged in",
       inStep(calstep::ChargeHold),
       {{0, bat(100), 1, A}, {7200, bat(100), 1, A}}},
      {"charged during the rest",
       inStep(calstep::Rest),
       {{100, bat(8, true), 3, A}, {200, bat(8.1, true), 6, AbortReason::ChargedDuringRest}}},
      {"rest ends after three hours whatever the charge",
       inStep(calstep::Rest),
       {{10799, bat(5, false), 3, A}, {10800, bat(90, true), 4, A}}},
      {"unplugged during the final charge",
       inStep(calstep::FinalCharge),
       {{600, bat(95, false), 4, A},
        {601, bat(95, false), 6, AbortReason::UnpluggedDuringFinalCharge}}},
      {"unplugged at full in the final charge is no abort",
       inStep(calstep::FinalCharge),
       {{700, bat(99.7, false), 4, A}, {800, bat(99.7, true), 5, A}}},
      {"battery gone during the discharge",
       inStep(calstep::Discharge),
       {{10, gone(), 6, AbortReason::BatteryGone}, {20, bat(50, true), 6, AbortReason::BatteryGone}}},
      {"battery gone at rest changes nothing",
       inStep(calstep::Idle),
       {{10, gone(), 0, A}, {20, bat(100, true), 0, A}}},
      {"done stays done",
       inStep(calstep::Done),
       {{10, gone(), 5, A}, {20, bat(3, false), 5, A}}},
      {"aborted stays aborted",
       inStep(calstep::Aborted),
       {{10, gone(), 6, A}, {20, bat(3, false), 6, A}}},
      {"a broken percent is no reading",
       inStep(calstep::Discharge),
       {{10, bat(kNan, false), 2, A}, {20, bat(-kInf, false), 2, A}, {30, bat(std::nullopt, false), 2, A},
        {40, bat(5, false), 3, A}}},
      {"a broken percent in the rest neither aborts nor ends it",
       inStep(calstep::Rest),
       {{20000, bat(kNan, true), 3, A}, {20001, bat(50, false), 4, A}}},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    // Works on a copy, since the script itself is const.
    Calibration c = script.from;
    for (const auto& s : script.samples) {
      // Adds the sample's offset to a failure message, so the failing row can be found within its
      // script.
      SCOPED_TRACE(s.at);
      c.update(kT0 + s.at, s.battery);
      EXPECT_EQ(c.step, s.step);
      EXPECT_EQ(c.abortReason, s.reason);
    }
  }
}

// fullSince holds the first moment of the current unbroken hold, and -1 means there is none. Later
// full samples must not move it, or the two hours would never run out.
TEST(Calibration, HoldKeepsItsFirstFullMoment) {
  Calibration c = inStep(calstep::ChargeHold);
  c.update(kT0 + 5, bat(99.6, true));
  EXPECT_EQ(c.fullSince, kT0 + 5);
  c.update(kT0 + 50, bat(99.8, true));
  EXPECT_EQ(c.fullSince, kT0 + 5);
  c.update(kT0 + 60, bat(99.0, true));
  EXPECT_EQ(c.fullSince, -1);
  // This is 7200 s after the first full moment at 5 s. The dip at 60 s discarded that moment, so
  // the step stays and a new hold starts here.
  c.update(kT0 + 7205, bat(100, true));
  EXPECT_EQ(c.step, calstep::ChargeHold);
  EXPECT_EQ(c.fullSince, kT0 + 7205);
}

// A step's start is the time of the sample that caused the change, so the next wait is measured
// from there: low at 300 s, then the rest ends at 300 + 10800 s.
TEST(Calibration, StepTimesAndResults) {
  Calibration c = inStep(calstep::Discharge, kT0);
  c.update(kT0 + 300, bat(5, false));
  EXPECT_TRUE(c.reachedLow);
  EXPECT_EQ(c.stepStart, kT0 + 300);

  c.update(kT0 + 300 + 10800, bat(5, false));
  EXPECT_EQ(c.step, calstep::FinalCharge);
  EXPECT_EQ(c.stepStart, kT0 + 300 + 10800);

  Battery full = bat(100, true);
  // Differs from the 50 Wh that bat() sets, which shows that whAfter comes from the finishing
  // sample.
  full.fullWh.set(48.5, Source::BatteryGauge);
  c.update(kT0 + 20000, full);
  EXPECT_EQ(c.step, calstep::Done);
  EXPECT_DOUBLE_EQ(c.whAfter, 48.5);
  EXPECT_EQ(c.lastDone, kT0 + 20000);
  EXPECT_EQ(c.stepStart, kT0 + 20000);

  // A broken capacity does not block completion; the result is stored as 0 instead of NaN.
  Calibration n = inStep(calstep::FinalCharge);
  Battery noCap = bat(100, true);
  noCap.fullWh.set(kNan, Source::BatteryGauge);
  n.update(kT0 + 10, noCap);
  EXPECT_EQ(n.step, calstep::Done);
  EXPECT_EQ(n.whAfter, 0.0);
}

// The wall clock set back behind a step's start: the wait counts again from
// the new now, it neither ends at once nor hangs until the clock catches up.
TEST(Calibration, ClockSetBackRestartsTheWait) {
  Calibration rest = inStep(calstep::Rest, kT0);
  // 5000 s before the step's start. The start moves back to this time, and the rest then ends
  // 10800 s later, still 5800 s after the old start.
  rest.update(kT0 - 5000, bat(5, false));
  EXPECT_EQ(rest.step, calstep::Rest);
  EXPECT_EQ(rest.stepStart, kT0 - 5000);
  rest.update(kT0 - 5000 + 10800, bat(5, false));
  EXPECT_EQ(rest.step, calstep::FinalCharge);

  // The hold follows the same rule through fullSince: it moves back to the earlier time and needs
  // a full 7200 s from there.
  Calibration hold = inStep(calstep::ChargeHold);
  hold.update(kT0, bat(100, true));
  hold.update(kT0 - 3600, bat(100, true));
  EXPECT_EQ(hold.step, calstep::ChargeHold);
  EXPECT_EQ(hold.fullSince, kT0 - 3600);
  hold.update(kT0 - 3600 + 7200, bat(100, true));
  EXPECT_EQ(hold.step, calstep::Discharge);

  // The 600 s of tolerance for being unplugged also restart at the earlier time. Exactly 600 s
  // still passes and 601 s aborts, so the comparison is strict.
  Calibration fin = inStep(calstep::FinalCharge, kT0);
  fin.update(kT0 - 100, bat(95, false));
  EXPECT_EQ(fin.step, calstep::FinalCharge);
  fin.update(kT0 - 100 + 600, bat(95, false));
  EXPECT_EQ(fin.step, calstep::FinalCharge);
  fin.update(kT0 - 100 + 601, bat(95, false));
  EXPECT_EQ(fin.abortReason, AbortReason::UnpluggedDuringFinalCharge);
}

// start() may be called from an aborted or a running calibration. It clears the results of the
// previous run but keeps lastDone, which shouldSuggest() needs.
TEST(Calibration, StartResetsAndUpdatesAtOnce) {
  Calibration c;
  // Leftovers from an earlier run, each set to something other than its cleared value so that a
  // missed reset shows.
  c.step = calstep::Aborted;
  c.abortReason = AbortReason::BatteryGone;
  c.reachedLow = true;
  c.whAfter = 40;
  c.lastDone = kT0 - 100;
  // start() also applies the given reading, which is why a full battery begins its hold in the
  // same call.
  c.start(kT0, bat(100, true));
  EXPECT_EQ(c.step, calstep::ChargeHold);
  EXPECT_EQ(c.stepStart, kT0);
  EXPECT_EQ(c.fullSince, kT0);  // already full: the hold starts now
  EXPECT_DOUBLE_EQ(c.whBefore, 50.0);
  EXPECT_EQ(c.whAfter, 0.0);
  EXPECT_EQ(c.abortReason, AbortReason::None);
  EXPECT_FALSE(c.reachedLow);
  EXPECT_EQ(c.lastDone, kT0 - 100);  // the last completed one stays known

  // Without a capacity whBefore becomes 0, replacing the 50 of the run before. At 40 % on battery
  // no hold begins, so fullSince is back at -1.
  Battery b = bat(40, false);
  b.fullWh.clear(missing::NotAvailable);
  c.start(kT0, b);
  EXPECT_EQ(c.whBefore, 0.0);
  EXPECT_EQ(c.fullSince, -1);

  // The first reading can already abort: starting without a battery ends in Aborted within the
  // call.
  c.start(kT0, gone());
  EXPECT_EQ(c.step, calstep::Aborted);
  EXPECT_EQ(c.abortReason, AbortReason::BatteryGone);

  c.start(kT0, bat(40, false));
  c.cancel(AbortReason::Cancelled);
  EXPECT_EQ(c.step, calstep::Aborted);
  EXPECT_EQ(c.abortReason, AbortReason::Cancelled);
}

// A restart cuts the discharge short, and the last known percent decides whether it got low
// enough. From 0 to 10 inclusive it counts as reached and the rest begins; 10.01 or a negative
// value aborts. Restarts in other steps leave the calibration as it was, as the Rest and Idle rows
// show.
TEST(Calibration, RestartDuringDischarge) {
  const struct {
    std::int32_t step;
    double lastPercent;
    std::int32_t step2;
    AbortReason reason;
    bool low;
  } cases[] = {
      {calstep::Discharge, 12, calstep::Aborted, AbortReason::RestartOutsideLow, false},
      {calstep::Discharge, 10.01, calstep::Aborted, AbortReason::RestartOutsideLow, false},
      {calstep::Discharge, -1, calstep::Aborted, AbortReason::RestartOutsideLow, false},
      {calstep::Discharge, 7, calstep::Rest, AbortReason::None, true},
      {calstep::Discharge, 10, calstep::Rest, AbortReason::None, true},
      {calstep::Discharge, 0, calstep::Rest, AbortReason::None, true},
      {calstep::Rest, 50, calstep::Rest, AbortReason::None, false},
      {calstep::Idle, 50, calstep::Idle, AbortReason::None, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.lastPercent);
    Calibration c = inStep(k.step, kT0);
    c.onRestartedDuringDischarge(kT0 + 999, k.lastPercent);
    EXPECT_EQ(c.step, k.step2);
    EXPECT_EQ(c.abortReason, k.reason);
    // reachedLow is set here without a sample at 5.5 % or below, because the restart itself is
    // taken as the end of the discharge.
    EXPECT_EQ(c.reachedLow, k.low);
    if (k.step == calstep::Discharge && k.step2 == calstep::Rest) {
      EXPECT_EQ(c.stepStart, kT0 + 999);  // the rest counts from the last heartbeat
    }
  }
}

// A suggestion needs drift, no run in progress (steps 1 to 4) and at least 90 days since the last
// completed run. A lastDone of 0 passes the age test.
TEST(Calibration, ShouldSuggest) {
  // Seconds in a day; the limit is 90 * 86400 = 7776000 s and is inclusive.
  constexpr std::int64_t kDay = 86400;
  const struct {
    const char* name;
    std::int32_t step;
    std::int64_t lastDone;
    std::int64_t now;
    bool drift;
    bool expected;
  } cases[] = {
      {"no drift", 0, 0, kT0, false, false},
      {"never calibrated", 0, 0, kT0, true, true},
      {"after done", 5, 0, kT0, true, true},
      {"after abort", 6, 0, kT0, true, true},
      {"step 1 running", 1, 0, kT0, true, false},
      {"step 2 running", 2, 0, kT0, true, false},
      {"step 3 running", 3, 0, kT0, true, false},
      {"step 4 running", 4, 0, kT0, true, false},
      {"89 days after", 5, kT0, kT0 + 89 * kDay, true, false},
      {"exactly 90 days", 5, kT0, kT0 + 90 * kDay, true, true},
      {"clock set back behind the last one", 5, kT0, kT0 - 60, true, true},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // The step is set directly, so any combination of step and lastDone can be tried without
    // running a cycle.
    Calibration c = inStep(k.step);
    c.lastDone = k.lastDone;
    EXPECT_EQ(c.shouldSuggest(k.now, k.drift), k.expected);
  }
}

// Every field gets a value unlike its neighbours', so a field that is swapped or left out on the
// way to CalState and back shows up.
TEST(Calibration, StateBlockRoundTrip) {
  Calibration c;
  c.step = 3;
  c.stepStart = kT0;
  c.fullSince = kT0 - 9;
  c.whBefore = 51.5;
  c.whAfter = 49.25;
  c.lastDone = kT0 - 100;
  c.abortReason = AbortReason::UnpluggedDuringFinalCharge;
  c.reachedLow = true;
  const CalState s = c.toState();
  // Fixes the stored number of this reason. Renumbering the enum would give saved blocks a
  // different meaning, and a round trip alone would not notice.
  EXPECT_EQ(s.abortReason, 3);
  const Calibration back = Calibration::fromState(s);
  EXPECT_EQ(back.step, c.step);
  EXPECT_EQ(back.stepStart, c.stepStart);
  EXPECT_EQ(back.fullSince, c.fullSince);
  EXPECT_EQ(back.whBefore, c.whBefore);
  EXPECT_EQ(back.whAfter, c.whAfter);
  EXPECT_EQ(back.lastDone, c.lastDone);
  EXPECT_EQ(back.abortReason, c.abortReason);
  EXPECT_EQ(back.reachedLow, c.reachedLow);
}

// ---- Gauge drift ------------------------------------------------------------

TEST(GaugeDrift, Rules) {
  // Drift has two independent causes: an abrupt end at 8 % or more, or a fall of more than 15
  // points within 1 to 119 seconds. 40 to 25 is exactly 15 and does not count; 40 to 24.9 does. A
  // rise, a zero or negative time span, or a NaN on either side gives no drift.
  const struct {
    double lastPercent;
    bool abrupt;
    double previous, current;
    int seconds;
    bool expected;
  } cases[] = {
      {8, true, 0, 0, 0, true},      {7.9, true, 0, 0, 0, false},
      {50, false, 0, 0, 0, false},   {0, false, 40, 22, 60, true},
      {0, false, 40, 22, 120, false}, {0, false, 40, 22, 119, true},
      {0, false, 40, 22, 1, true},   {0, false, 40, 22, 0, false},
      {0, false, 40, 22, -30, false}, {0, false, 40, 25, 60, false},
      {0, false, 40, 24.9, 60, true}, {0, false, 22, 40, 60, false},
      {0, false, kNan, 22, 60, false}, {0, false, 40, kNan, 60, false},
  };
  for (const auto& k : cases) {
    // The rows have no names, so the inputs themselves identify a failing case.
    SCOPED_TRACE(testing::Message() << k.lastPercent << " " << k.abrupt << " " << k.previous
                                    << "->" << k.current << " in " << k.seconds);
    EXPECT_EQ(gaugeDrift(k.lastPercent, k.abrupt, k.previous, k.current, k.seconds), k.expected);
  }
}

// ---- Battery helpers --------------------------------------------------------

struct BatSpec {
  // Present by default, so a row mentions it just when the battery is missing.
  bool present = true;
  std::optional<double> tempC, rateW, adapterW, fullWh, designWh, nowWh;
  std::optional<bool> onAc, charging;
};

// Copies over just the fields the spec sets. An unset one stays without a value, which is
// different from a reading of 0.
Battery build(const BatSpec& s) {
  Battery b;
  b.present = s.present;
  if (s.tempC) b.tempC.set(*s.tempC, Source::BatteryGauge);
  if (s.rateW) b.rateW.set(*s.rateW, Source::BatteryGauge);
  if (s.adapterW) b.adapterW.set(*s.adapterW, Source::OsPowerStatus);
  if (s.fullWh) b.fullWh.set(*s.fullWh, Source::BatteryGauge);
  if (s.designWh) b.designWh.set(*s.designWh, Source::BatteryGauge);
  if (s.nowWh) b.nowWh.set(*s.nowWh, Source::BatteryGauge);
  if (s.onAc) b.onAc.set(*s.onAc, Source::OsPowerStatus);
  if (s.charging) b.charging.set(*s.charging, Source::OsPowerStatus);
  return b;
}

// With a design capacity of 100 Wh the full capacity in Wh equals the health in percent, so
// health(79.9) is a battery at 79.9 %.
BatSpec health(double pct) {
  BatSpec s;
  s.fullWh = pct;
  s.designWh = 100;
  return s;
}

// Takes the spec by value and returns the edited copy, so a row can state its differences from a
// base inside one expression.
template <typename F>
BatSpec with(BatSpec s, F f) {
  f(s);
  return s;
}

// The verdict is the first rule that matches, so the order is part of the contract. Heat (4) and
// draining while plugged in (5) both beat worn (3), and a weak adapter (6) is reported even when
// health is unknown (1). The limits are exclusive on the good side: 40 degrees, -0.5 W, 80 % and
// 30 W all still give 2. A broken value skips its rule as a missing one would.
TEST(BatteryVerdict, FirstRuleThatHolds) {
  const struct {
    const char* name;
    BatSpec spec;
    int expected;
  } cases[] = {
      {"no battery", with(health(60), [](BatSpec& s) { s.present = false; s.tempC = 50; }), 0},
      {"hot wins over worn", with(health(60), [](BatSpec& s) { s.tempC = 45; }), 4},
      {"40 degrees is not hot", with(health(90), [](BatSpec& s) { s.tempC = 40; }), 2},
      {"draining while plugged wins over worn",
       with(health(60), [](BatSpec& s) { s.onAc = true; s.rateW = -1; }), 5},
      {"draining on battery is normal", with(health(90), [](BatSpec& s) { s.onAc = false; s.rateW = -9; }), 2},
      {"-0.5 W plugged is no drain", with(health(90), [](BatSpec& s) { s.onAc = true; s.rateW = -0.5; }), 2},
      {"worn", health(79.9), 3},
      {"80 is not worn", health(80), 2},
      {"weak adapter",
       with(health(90), [](BatSpec& s) { s.onAc = true; s.charging = true; s.adapterW = 29; }), 6},
      {"30 W adapter is fine",
       with(health(90), [](BatSpec& s) { s.onAc = true; s.charging = true; s.adapterW = 30; }), 2},
      {"weak adapter but not charging",
       with(health(90), [](BatSpec& s) { s.onAc = true; s.charging = false; s.adapterW = 20; }), 2},
      {"weak adapter without health", [] { BatSpec s; s.onAc = true; s.charging = true; s.adapterW = 20; return s; }(), 6},
      {"health not reported", BatSpec{}, 1},
      {"broken temperature is no reading", with(health(90), [](BatSpec& s) { s.tempC = kNan; }), 2},
      {"broken rate is no reading", with(health(90), [](BatSpec& s) { s.onAc = true; s.rateW = -kInf; }), 2},
      {"broken capacity is no health", with(health(90), [](BatSpec& s) { s.fullWh = kNan; }), 1},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(batteryVerdict(build(k.spec)), k.expected);
  }
}

// Being off external power (1) is decided before the rate, so -10 W there is ordinary use. When
// plugged in, a drain of 0.6 W wins over a charging flag (6), while 0.4 W is ignored. A missing
// charging reading counts as not charging (5). While charging, the adapter rating picks 2 from 30
// W up, 3 below that, and 4 when it is missing or broken.
TEST(PowerKind, Situations) {
  const struct {
    const char* name;
    BatSpec spec;
    int expected;
  } cases[] = {
      {"no battery", with(BatSpec{}, [](BatSpec& s) { s.present = false; s.onAc = true; }), 0},
      {"no power reading", BatSpec{}, 0},
      {"on battery", with(BatSpec{}, [](BatSpec& s) { s.onAc = false; s.rateW = -10; }), 1},
      {"draining while plugged", with(BatSpec{}, [](BatSpec& s) { s.onAc = true; s.rateW = -0.6; s.charging = true; }), 6},
      {"small drain, not charging",
       with(BatSpec{}, [](BatSpec& s) { s.onAc = true; s.rateW = -0.4; s.charging = false; }), 5},
      {"charging reading missing", with(BatSpec{}, [](BatSpec& s) { s.onAc = true; }), 5},
      {"charging, no adapter rating", with(BatSpec{}, [](BatSpec& s) { s.onAc = true; s.charging = true; }), 4},
      {"charging from 30 W", with(BatSpec{}, [](BatSpec& s) { s.onAc = true; s.charging = true; s.adapterW = 30; }), 2},
      {"charging from 29.9 W",
       with(BatSpec{}, [](BatSpec& s) { s.onAc = true; s.charging = true; s.adapterW = 29.9; }), 3},
      {"broken adapter rating",
       with(BatSpec{}, [](BatSpec& s) { s.onAc = true; s.charging = true; s.adapterW = kNan; }), 4},
      {"broken rate", with(BatSpec{}, [](BatSpec& s) { s.onAc = true; s.charging = true; s.rateW = kNan; s.adapterW = 60; }), 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(powerKind(build(k.spec)), k.expected);
  }
}

// The rate's sign picks the formula. Draining uses remaining / rate: 30 Wh at 10 W is 180 minutes.
// Charging uses (full - remaining) / rate: (50 - 30) / 20 W is 60 minutes. There is no answer for
// rates under 0.5 W, times above 48 hours (2880 minutes), nothing left to drain or charge, or an
// input that is missing or broken. Both limits themselves are allowed.
TEST(MinutesLeft, ChargingAndDraining) {
  const struct {
    const char* name;
    BatSpec spec;
    std::optional<int> expected;
  } cases[] = {
      {"draining", [] { BatSpec s; s.nowWh = 30; s.rateW = -10; return s; }(), 180},
      {"charging", [] { BatSpec s; s.nowWh = 30; s.fullWh = 50; s.rateW = 20; return s; }(), 60},
      {"half a minute rounds up", [] { BatSpec s; s.nowWh = 0.5; s.rateW = -2; return s; }(), 15},
      {"rounded to nearest", [] { BatSpec s; s.nowWh = 1; s.rateW = -7; return s; }(), 9},  // 8.57
      {"below 0.5 W", [] { BatSpec s; s.nowWh = 10; s.rateW = -0.2; return s; }(), std::nullopt},
      {"exactly 0.5 W", [] { BatSpec s; s.nowWh = 10; s.rateW = 0.5; s.fullWh = 11; return s; }(), 120},
      {"above 48 hours", [] { BatSpec s; s.nowWh = 60; s.rateW = -1; return s; }(), std::nullopt},
      {"exactly 48 hours", [] { BatSpec s; s.nowWh = 48; s.rateW = -1; return s; }(), 2880},
      {"charging without full capacity", [] { BatSpec s; s.nowWh = 30; s.rateW = 10; return s; }(), std::nullopt},
      {"charging when full", [] { BatSpec s; s.nowWh = 50; s.fullWh = 50; s.rateW = 10; return s; }(), std::nullopt},
      {"draining without remaining", [] { BatSpec s; s.fullWh = 50; s.rateW = -10; return s; }(), std::nullopt},
      {"empty", [] { BatSpec s; s.nowWh = 0; s.rateW = -10; return s; }(), std::nullopt},
      {"no battery", [] { BatSpec s; s.present = false; s.nowWh = 30; s.rateW = -10; return s; }(), std::nullopt},
      {"broken rate", [] { BatSpec s; s.nowWh = 30; s.rateW = kNan; return s; }(), std::nullopt},
      {"broken remaining", [] { BatSpec s; s.nowWh = kInf; s.rateW = -10; return s; }(), std::nullopt},
      {"broken full", [] { BatSpec s; s.nowWh = 30; s.fullWh = kNan; s.rateW = 10; return s; }(), std::nullopt},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(minutesLeft(build(k.spec)), k.expected);
  }
}

// Dates are written year-month-day, and the lists below give them in ascending order.
DayPoint point(const char* date, double full, double design) {
  DayPoint p;
  p.date = date;
  p.fullWh = full;
  p.designWh = design;
  return p;
}

// Compares the first and last usable points and needs at least 30 days between them. Health is
// full / design in percent: 45 / 50 = 90 and 43.5 / 50 = 87 give a drop of 3 over 100 days, about
// 3 months. Points with a zero or broken capacity are skipped and those in between are ignored. A
// rise is reported as a drop of 0, still valid.
TEST(HealthDrop, AcrossTheDayHistory) {
  const struct {
    const char* name;
    std::vector<DayPoint> points;
    HealthDrop expected;
  } cases[] = {
      {"empty", {}, {0, 0, false}},
      {"one point", {point("2024-01-01", 90, 100)}, {0, 0, false}},
      {"29 days apart", {point("2024-01-01", 90, 100), point("2024-01-30", 80, 100)}, {0, 0, false}},
      {"30 days apart", {point("2024-01-01", 90, 100), point("2024-01-31", 80, 100)}, {10, 1, true}},
      {"45 days, 1.5 months round up",
       {point("2024-01-01", 90, 100), point("2024-02-15", 88, 100)}, {2, 2, true}},
      {"health rose", {point("2024-01-01", 80, 100), point("2024-03-01", 85, 100)}, {0, 2, true}},
      {"first and last counting points only",
       {point("2023-12-01", 0, 100), point("2024-01-01", 45, 50), point("2024-01-20", 10, 100),
        point("2024-04-10", 43.5, 50), point("2024-05-01", 50, 0)},
       {3, 3, true}},
      {"drop rounded", {point("2024-01-01", 90, 100), point("2024-03-01", 87.4, 100)}, {3, 2, true}},
      {"broken capacities do not count",
       {point("2024-01-01", kNan, 100), point("2024-02-01", 90, kInf), point("2024-02-15", 70, 100)},
       {0, 0, false}},
      {"a year", {point("2023-01-01", 95, 100), point("2024-01-01", 85, 100)}, {10, 12, true}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    const HealthDrop d = healthDrop(k.points);
    // An invalid result must also carry zeros, so drop and months are compared in every case.
    EXPECT_EQ(d.valid, k.expected.valid);
    EXPECT_EQ(d.drop, k.expected.drop);
    EXPECT_EQ(d.months, k.expected.months);
  }
}

// ---- The engine's side ------------------------------------------------------

Config notifyOn(bool on) {
  Config c;
  c.notifyEnabled = on;
  return c;
}

// Keeps what the engine-side sample function needs from one call to the next: the machine, the
// low-note flag, the saved state and the collected output. Notifications are on unless a test
// replaces config.
struct CalRun {
  Calibration cal;
  bool lowNoteSent = false;
  EngineState state;
  AlertOutput out;
  Config config = notifyOn(true);

  void sample(std::int64_t at, const Battery& b) {
    // The sink writes into out, so flags and notes pile up over several samples until a test
    // resets out.
    AlertSink sink = out.sink();
    calibrationOnSample(cal, lowNoteSent, kT0 + at, b, config, state, sink);
  }
  // Returns the evidence texts in sending order and checks on the way that each request is an
  // unsummarised calibration note of severity 0. EXPECT is needed here because the ASSERT macros
  // work just in functions returning void.
  std::vector<std::string> notes() const {
    std::vector<std::string> r;
    for (const auto& n : out.notifyRequests) {
      EXPECT_EQ(n.kind, AlertKind::CalibrationDue);
      EXPECT_EQ(n.severity, 0);
      EXPECT_FALSE(n.isSummary);
      r.push_back(n.evidence);
    }
    return r;
  }
};

// Follows a full cycle through the engine side. A change of step marks the state dirty and urgent,
// while a sample within a step updates the block in memory without asking for a save.
TEST(CalibrationFlow, StepChangesSaveUrgentlyAndSendNotes) {
  CalRun r;
  r.cal = inStep(calstep::ChargeHold);
  // Set beforehand so that the end of the test can show when it is cleared.
  r.state.drift = true;
  r.sample(0, bat(100, true));
  EXPECT_FALSE(r.out.stateDirty);
  EXPECT_EQ(r.state.cal.fullSince, kT0);  // the block follows every sample
  // Two hours after the hold began the discharge starts, which asks for an urgent save and sends
  // the save=1 note.
  r.sample(7200, bat(100, true));
  EXPECT_TRUE(r.out.stateDirty);
  EXPECT_TRUE(r.out.stateUrgent);
  EXPECT_EQ(r.notes(), std::vector<std::string>{"save=1"});
  EXPECT_EQ(r.state.cal.step, calstep::Discharge);

  // Clears flags and notes, so the next checks see just what the following samples cause.
  r.out = {};
  r.sample(8000, bat(40, false));
  r.sample(8100, bat(15.1, false));
  EXPECT_TRUE(r.notes().empty());
  // 15 % is the inclusive limit for the low note; 15.1 % above sent nothing. The two lower samples
  // after it add no second note.
  r.sample(8200, bat(15, false));
  r.sample(8300, bat(12, false));
  r.sample(8400, bat(9, false));
  EXPECT_EQ(r.notes(), std::vector<std::string>{"low=15"});  // once per discharge
  EXPECT_FALSE(r.out.stateDirty);

  r.sample(8500, bat(5, false));
  EXPECT_TRUE(r.out.stateUrgent);
  // Ending the discharge does not settle the drift; it stays set until the whole cycle is done.
  EXPECT_TRUE(r.state.drift);
  r.sample(8500 + 10800, bat(5, true));
  EXPECT_EQ(r.state.cal.step, calstep::FinalCharge);
  r.out = {};
  r.sample(30000, bat(100, true));
  EXPECT_EQ(r.state.cal.step, calstep::Done);
  EXPECT_EQ(r.state.cal.lastDone, kT0 + 30000);
  EXPECT_FALSE(r.state.drift);  // completing clears the drift
  EXPECT_TRUE(r.out.stateDirty);
  EXPECT_TRUE(r.out.stateUrgent);
  EXPECT_TRUE(r.notes().empty());
}

TEST(CalibrationFlow, LowNoteReArmsOnAStepChange) {
  CalRun r;
  r.cal = inStep(calstep::Discharge);
  r.lowNoteSent = true;  // sent during an earlier discharge
  // 12 % is low enough for the note, but the flag says it was already sent and no step change has
  // cleared it.
  r.sample(0, bat(12, false));
  EXPECT_TRUE(r.notes().empty());

  CalRun s;
  s.cal = inStep(calstep::ChargeHold);
  s.lowNoteSent = true;
  s.sample(0, bat(100, true));
  s.sample(7200, bat(100, true));  // enters the discharge: the note is armed again
  s.sample(7300, bat(14, false));
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(s.notes(), (std::vector<std::string>{"save=1", "low=15"}));
}

TEST(CalibrationFlow, NotesRespectTheNotificationSwitch) {
  CalRun r;
  r.config = notifyOn(false);
  r.cal = inStep(calstep::ChargeHold);
  r.sample(0, bat(100, true));
  r.sample(7200, bat(100, true));
  // 10 % would send the low note if notifications were on, so both kinds of note are covered by
  // this run.
  r.sample(7300, bat(10, false));
  EXPECT_EQ(r.cal.step, calstep::Discharge);
  EXPECT_TRUE(r.out.notifyRequests.empty());
  EXPECT_TRUE(r.out.stateUrgent);  // the step itself is still saved

  // The start command sends a note of its own and has to obey the same switch.
  AlertOutput out;
  AlertSink sink = out.sink();
  Calibration c;
  bool low = true;
  EngineState st;
  calibrationStartCommand(c, low, kT0, bat(50, true), notifyOn(false), st, sink);
  EXPECT_TRUE(out.notifyRequests.empty());
  EXPECT_EQ(st.cal.step, calstep::ChargeHold);
}

// A missing battery has its own entry point here. calibrationOnSample leaves the run alone when
// the battery is gone, although update() would abort, and calibrationOnNoBattery does the
// aborting.
TEST(CalibrationFlow, NoPercentOrNoBattery) {
  CalRun r;
  r.cal = inStep(calstep::Discharge);
  r.sample(0, bat(kNan, false));
  r.sample(1, gone());
  EXPECT_EQ(r.cal.step, calstep::Discharge);
  EXPECT_FALSE(r.out.stateDirty);

  // Steps 1 to 4 are a run in progress and abort with an urgent save. Idle, Done and Aborted have
  // nothing to lose, so they stay and no save is requested.
  const struct {
    std::int32_t step;
    std::int32_t after;
    bool saved;
  } cases[] = {{0, 0, false}, {1, 6, true}, {2, 6, true}, {3, 6, true},
               {4, 6, true},  {5, 5, false}, {6, 6, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.step);
    Calibration c = inStep(k.step);
    EngineState st;
    AlertOutput out;
    AlertSink sink = out.sink();
    calibrationOnNoBattery(c, kT0, gone(), st, sink);
    EXPECT_EQ(c.step, k.after);
    EXPECT_EQ(out.stateDirty, k.saved);
    EXPECT_EQ(out.stateUrgent, k.saved);
    if (k.saved) {
      EXPECT_EQ(st.cal.step, calstep::Aborted);
      EXPECT_EQ(st.cal.abortReason, static_cast<std::uint8_t>(AbortReason::BatteryGone));
    }
  }
}

TEST(CalibrationFlow, StartAndCancelCommands) {
  Calibration c;
  // Starts as already sent, to show that the start command arms the low note again.
  bool low = true;
  EngineState st;
  AlertOutput out;
  AlertSink sink = out.sink();
  calibrationStartCommand(c, low, kT0, bat(60, true), notifyOn(true), st, sink);
  EXPECT_FALSE(low);
  EXPECT_EQ(st.cal.step, calstep::ChargeHold);
  EXPECT_EQ(st.cal.stepStart, kT0);
  EXPECT_TRUE(out.stateDirty);
  EXPECT_TRUE(out.stateUrgent);
  // ASSERT stops the test here on a wrong count, since the next line would otherwise read past the
  // end of the list.
  ASSERT_EQ(out.notifyRequests.size(), 1u);
  EXPECT_EQ(out.notifyRequests[0].evidence, "save=1");

  // Assigning to out resets it in place, so the sink made earlier keeps reporting into the same
  // object.
  out = {};
  calibrationCancelCommand(c, st, sink);
  EXPECT_EQ(st.cal.step, calstep::Aborted);
  // The stored number of AbortReason::Cancelled.
  EXPECT_EQ(st.cal.abortReason, 1);
  EXPECT_TRUE(out.stateDirty && out.stateUrgent);

  out = {};
  calibrationCancelCommand(c, st, sink);  // nothing running
  EXPECT_EQ(st.cal.abortReason, 1);
  EXPECT_FALSE(out.stateDirty);
}

// The engine side applies the fall rule alone, with 64-bit seconds. The last row's gap does not
// fit in 32 bits and must still count as too long.
TEST(CalibrationFlow, DriftDuringTheRun) {
  const struct {
    double previous, current;
    std::int64_t seconds;
    bool drift;
  } cases[] = {
      {40, 22, 60, true},  {40, 22, 120, false}, {40, 22, 0, false},
      {40, 22, -5, false}, {40, 30, 10, false},  {40, 22, std::int64_t{1} << 40, false},
  };
  for (const auto& k : cases) {
    EngineState st;
    AlertOutput out;
    AlertSink sink = out.sink();
    driftOnSample(k.previous, k.current, k.seconds, st, sink);
    EXPECT_EQ(st.drift, k.drift);
    EXPECT_EQ(out.stateDirty, k.drift);
    EXPECT_EQ(out.stateUrgent, k.drift);
  }
  // The same fall as in the first row, but with drift already set: nothing changes, so no save is
  // requested.
  EngineState st;
  st.drift = true;
  AlertOutput out;
  AlertSink sink = out.sink();
  driftOnSample(40, 22, 60, st, sink);
  EXPECT_FALSE(out.stateDirty);  // already known
}

// Startup compares the boot time with the previous run's last heartbeat: more than 5 s later means
// the machine restarted in between. Drift then needs an unclean end, on battery, at 8 % or more. A
// running discharge is judged after any such restart, even a clean one. In the last row 12 % sets
// the drift and also aborts the discharge, logged in that order.
TEST(CalibrationFlow, StartupChecks) {
  // The previous run's last heartbeat, 1000 s before this start. Boot times are given relative to
  // it, with 0 for unknown.
  constexpr std::int64_t kBeat = kT0 - 1000;
  struct Case {
    const char* name;
    std::int64_t boot;
    bool present, clean, lastOnAc, driftBefore;
    double lastPercent;
    std::int32_t step;
    bool drift;
    std::int32_t stepAfter;
    std::vector<std::string> logs;
  };
  const Case cases[] = {
      {"abrupt end on battery", kBeat + 6, true, false, false, false, 12.5, 0, true, 0,
       {"drift startup pct=12.5"}},
      {"exactly 8 percent", kBeat + 6, true, false, false, false, 8, 0, true, 0,
       {"drift startup pct=8.0"}},
      {"below 8 percent", kBeat + 6, true, false, false, false, 7.9, 0, false, 0, {}},
      {"clean exit", kBeat + 6, true, true, false, false, 50, 0, false, 0, {}},
      {"on external power", kBeat + 6, true, false, true, false, 50, 0, false, 0, {}},
      {"drift already known", kBeat + 6, true, false, false, true, 50, 0, true, 0, {}},
      {"no restart since", kBeat + 5, true, false, false, false, 50, 2, false, 2, {}},
      {"boot unknown", 0, true, false, false, false, 50, 2, false, 2, {}},
      {"no previous record", kBeat + 6, false, false, false, false, 50, 2, false, 2, {}},
      {"discharge judged, low enough", kBeat + 6, true, true, false, false, 7, 2, false, 3,
       {"cal restart during discharge"}},
      {"discharge judged, too high", kBeat + 6, true, false, false, false, 12, 2, true, 6,
       {"drift startup pct=12.0", "cal restart during discharge"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    RunInfo prev;
    prev.present = k.present;
    prev.clean = k.clean;
    prev.beat = kBeat;
    EngineState st;
    st.lastOnAc = k.lastOnAc;
    st.lastPercent = k.lastPercent;
    st.drift = k.driftBefore;
    // Its start lies before the heartbeat, so a rest that begins at the heartbeat can be told
    // apart from an untouched stepStart.
    Calibration c = inStep(k.step, kT0 - 5000);
    AlertOutput out;
    AlertSink sink = out.sink();
    calibrationOnStartup(c, prev, k.boot, kT0, st, sink);
    EXPECT_EQ(st.drift, k.drift);
    EXPECT_EQ(c.step, k.stepAfter);
    // The block in the state is written when the discharge is judged. In the other rows it keeps
    // its default step 0, even where the machine itself is in step 2.
    EXPECT_EQ(st.cal.step, k.step == 2 && !k.logs.empty() ? k.stepAfter : 0);
    std::vector<std::string> details;
    for (const auto& l : out.logs) {
      EXPECT_EQ(l.time, kT0);
      EXPECT_EQ(l.level, LogLevel::Info);
      EXPECT_EQ(l.code, ErrCode::Ok);
      // Compares the text; EXPECT_EQ on C strings would compare the pointers.
      EXPECT_STREQ(l.component, "engine");
      details.push_back(l.detail);
    }
    EXPECT_EQ(details, k.logs);
    // A log line and an urgent save go together: each row that changes something has both, and the
    // rest have neither.
    EXPECT_EQ(out.stateDirty, !k.logs.empty());
    EXPECT_EQ(out.stateUrgent, !k.logs.empty());
    if (k.stepAfter == calstep::Rest) {
      // The rest counts from the last heartbeat, so the time the machine was off is part of it.
      EXPECT_EQ(c.stepStart, kBeat);
    }
  }
}

TEST(CalibrationFlow, StartupLogNumberIgnoresTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the buffer this pointer
  // refers to.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  // This locale writes a decimal comma, so locale-dependent formatting would give 61,5. It may not
  // be installed, in which case nothing can be tested.
  if (!std::setlocale(LC_ALL, "vi_VN.UTF-8")) GTEST_SKIP() << "vi_VN.UTF-8 not available";
  RunInfo prev;
  prev.present = true;
  prev.clean = false;
  prev.beat = kT0 - 100;
  EngineState st;
  st.lastOnAc = false;
  st.lastPercent = 61.5;
  Calibration c;
  AlertOutput out;
  AlertSink sink = out.sink();
  // Booted 50 s after the last heartbeat, unclean, on battery and at 61.5 %: enough for the drift
  // line that carries the number.
  calibrationOnStartup(c, prev, kT0 - 50, kT0, st, sink);
  // The locale applies to the whole process, so it is put back before the assertions; a failing
  // ASSERT returns at once and would leave it set for later tests.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_EQ(out.logs.size(), 1u);
  EXPECT_EQ(out.logs[0].detail, "drift startup pct=61.5");
}

}  // namespace
}  // namespace vl
