/*
 * Drives the series store with hand-made snapshots, a settable clock and a settable reading of the
 * program's own usage, then checks what it keeps for the charts and sparklines. The fixture moves
 * the clock and records in one step, so a case is a list of times in seconds. Time alone decides
 * whether a view adds a point, which old points go and what the own-usage rates are, so the order
 * and spacing of the calls are the test data. A last test sends views through a real window to
 * show that it records them too.
 */
#include "ui/window/series_store.h"

#include <gtest/gtest.h>

#include <QTime>

#include <memory>

#include "support/qt_app.h"
#include "support/window_env.h"
#include "ui/common/battery_chart.h"
#include "ui/common/perf_chart.h"
#include "ui/common/texts.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

// A snapshot with every figure the series take.
std::shared_ptr<View> fullView(double battery = 80) {
  auto v = std::make_shared<View>();
  Snapshot& s = v->snapshot;
  s.battery.percent = Reading<double>::of(battery, Source::BatteryGauge);
  s.battery.charging = Reading<bool>::of(true, Source::BatteryGauge);
  s.thermal.cpuC = Reading<double>::of(55, Source::CpuSensor);
  s.load.cpuPercent = Reading<double>::of(12, Source::OsCounters);
  // Totals of 1000 make the percentages easy to trace: 250 used is 25 % memory, and 300 free is 70
  // % disk used. No zone or battery temperature is set, so the CPU sensor is the only source until
  // a case adds another.
  s.load.ramUsed = Reading<std::uint64_t>::of(250, Source::OsCounters);
  s.load.ramTotal = Reading<std::uint64_t>::of(1000, Source::OsCounters);
  s.load.diskFree = Reading<std::uint64_t>::of(300, Source::OsCounters);
  s.load.diskTotal = Reading<std::uint64_t>::of(1000, Source::OsCounters);
  return v;
}

class SeriesTest : public ::testing::Test {
 public:
  void SetUp() override { test::ensureApp(); }
  // The clock must move before the record call, because the store asks for the time through its
  // lambda. Seconds become milliseconds here, while the series give their times back in seconds.
  void at(std::int64_t seconds, const std::shared_ptr<View>& v = fullView()) {
    nowMs = seconds * 1000;
    store.record(v->snapshot);
  }

  std::int64_t nowMs = 0;
  bool selfOk = true;
  SelfUsage self{1.0, 50 * 1048576ull};
  // Declared after the values its lambdas read, so those are initialised before the store is
  // built. Both lambdas read the fixture at call time, so a test may change the clock or the usage
  // between records.
  SeriesStore store{{[this] { return nowMs; },
                     [this](SelfUsage& u) {
                       if (!selfOk) return false;
                       u = self;
                       return true;
                     }}};
};

TEST_F(SeriesTest, ViewsEveryTwoSecondsAddOnePointPerThirtySeconds) {
  // Sixty views, at 100000 to 100118. Points fall at 100000, 100030, 100060 and 100090, so the
  // newest one is 28 seconds older than the last view.
  for (std::int64_t t = 100000; t < 100000 + 120; t += 2) at(t);
  EXPECT_EQ(store.perfSeries().size(), 4u);
  EXPECT_EQ(store.batterySeries().size(), 4u);
  EXPECT_EQ(store.chargingSeries().size(), 4u);
  EXPECT_EQ(store.sparkValues()[0].size(), 60u);  // every view, capped at 60
  const PerfSample& p = store.perfSeries().back();
  EXPECT_EQ(p.t, 100000 + 90);
  EXPECT_DOUBLE_EQ(p.cpu, 12);
  EXPECT_DOUBLE_EQ(p.ram, 25);
  EXPECT_DOUBLE_EQ(p.disk, 70);
  EXPECT_DOUBLE_EQ(p.temp, 55);
  EXPECT_DOUBLE_EQ(store.chargingSeries().back().v, 1);
}

TEST_F(SeriesTest, ThirtySecondGate) {
  at(1000);
  // 29 seconds after the last point is too early; 30 seconds is enough, so the limit itself counts
  // as open.
  at(1029);
  EXPECT_EQ(store.perfSeries().size(), 1u);
  at(1030);
  EXPECT_EQ(store.perfSeries().size(), 2u);
}

TEST_F(SeriesTest, MissingFiguresAreMinusOne) {
  const struct {
    const char* name;
    std::function<void(Snapshot&)> spoil;
    double PerfSample::*field;
    double want;
  } cases[] = {
      {"memory total 0", [](Snapshot& s) { s.load.ramTotal.set(0, Source::OsCounters); }, &PerfSample::ram, -1},
      {"disk missing", [](Snapshot& s) { s.load.diskFree.clear(1); }, &PerfSample::disk, -1},
      {"cpu missing", [](Snapshot& s) { s.load.cpuPercent.clear(1); }, &PerfSample::cpu, -1},
      {"zone stands in", [](Snapshot& s) {
         // With the CPU sensor cleared, the zone reading of 48 fills the same field. The next case
         // does it with the battery's 31, and the last has no source left and gets -1.
         s.thermal.cpuC.clear(1);
         s.thermal.zoneC.set(48, Source::AcpiZone);
       }, &PerfSample::temp, 48},
      {"battery stands in", [](Snapshot& s) {
         s.thermal.cpuC.clear(1);
         s.battery.tempC.set(31, Source::BatteryGauge);
       }, &PerfSample::temp, 31},
      {"no temperature", [](Snapshot& s) { s.thermal.cpuC.clear(1); }, &PerfSample::temp, -1},
  };
  std::int64_t t = 5000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = fullView();
    c.spoil(v->snapshot);
    // The time moves on 30 seconds before each record, from 5030, so every case passes the gate
    // and back() is its own point. With a shorter step it would read the point of the case before.
    at(t += 30, v);
    EXPECT_DOUBLE_EQ(store.perfSeries().back().*c.field, c.want);
  }
}

TEST_F(SeriesTest, NegativeBatteryEntersTheSeriesButNotTheSparkline) {
  // The sign is filtered for the sparkline only: -5 is stored in the battery series as it came,
  // and the third sparkline still takes its value from the same view.
  at(1000, fullView(-5));
  ASSERT_EQ(store.batterySeries().size(), 1u);
  EXPECT_DOUBLE_EQ(store.batterySeries()[0].v, -5);
  EXPECT_TRUE(store.sparkValues()[0].empty());
  EXPECT_EQ(store.sparkValues()[2].size(), 1u);

  auto none = fullView();
  none->snapshot.battery.percent.clear(1);
  // 100 seconds later the gate is open, so the performance series grows to 2. A missing battery
  // figure adds no battery point, not even a -1, so the two series can differ in length.
  at(1100, none);
  EXPECT_EQ(store.batterySeries().size(), 1u);
  EXPECT_EQ(store.perfSeries().size(), 2u);
}

TEST_F(SeriesTest, OwnUsageOverIntervalAndFiveMinuteAverage) {
  self = {10.0, 100 * 1048576ull};
  at(1000);
  EXPECT_EQ(store.selfCpu(), -1);  // one reading gives no rate
  EXPECT_DOUBLE_EQ(store.selfMb(), 100);
  self.cpuSeconds = 10.3;  // 0.3 s over 30 s = 1 %
  at(1030);
  EXPECT_NEAR(store.selfCpu(), 1.0, 1e-9);
  EXPECT_EQ(store.selfCpuAvg(), -1);  // under 2 minutes of readings
  EXPECT_NEAR(store.perfSeries().back().ownCpu, 1.0, 1e-9);

  for (int i = 2; i <= 4; ++i) {
    // CPU seconds grow by 0.3 per 30 seconds, a steady 1 %. At i = 4 the readings span 1000 to
    // 1120, exactly the 120 seconds from which an average is given.
    self.cpuSeconds = 10.0 + 0.3 * i;
    at(1000 + 30 * i);
  }
  EXPECT_NEAR(store.selfCpuAvg(), 1.0, 1e-9);  // 120 s of readings

  for (int i = 5; i <= 20; ++i) {
    // The rate doubles after i = 10. The last reading is 19.0 at 1600 and the one 300 seconds
    // earlier is 13.0 at 1300, so the average is 6 / 300 = 2 %. Older readings at 1 % would pull
    // it down.
    self.cpuSeconds = 10.0 + (i <= 10 ? 0.3 * i : 3.0 + 0.6 * (i - 10));
    at(1000 + 30 * i);
  }
  // Only the last 300 seconds count: 2 % throughout them.
  EXPECT_NEAR(store.selfCpuAvg(), 2.0, 1e-9);
  EXPECT_LE(nowMs - store.selfWindow().front().ms, 300000);

  // A failed reading neither clears the rate nor stops the sample: the new point carries the last
  // known rate.
  selfOk = false;
  const double kept = store.selfCpu();
  at(1000 + 30 * 21);
  EXPECT_EQ(store.selfCpu(), kept);
  EXPECT_EQ(store.perfSeries().back().ownCpu, kept);
}

TEST_F(SeriesTest, TwentyFourHourTrimKeepsTheBoundary) {
  at(10000);
  // The limit is 86400 seconds before the new point. At 96400 the point from 10000 is exactly that
  // old and stays; by 96430 it is 86430 seconds old and goes.
  at(10000 + 86400);
  EXPECT_EQ(store.perfSeries().size(), 2u);  // exactly a day old stays
  at(10000 + 86401 + 29);               // gated: nothing new, nothing trimmed
  at(10000 + 86400 + 30);
  ASSERT_EQ(store.perfSeries().size(), 2u);
  EXPECT_EQ(store.perfSeries().front().t, 10000 + 86400);
  EXPECT_EQ(store.batterySeries().front().t, 10000 + 86400);
}

TEST_F(SeriesTest, ClockSetBackKeepsTheSeriesInOrder) {
  for (std::int64_t t = 50000; t <= 50000 + 300; t += 30) at(t);
  ASSERT_EQ(store.perfSeries().size(), 11u);
  // Points at or after the new time are dropped before it is added: 50000, 50030, 50060 and 50090
  // stay, and 50100 makes five. Otherwise the times would run backwards and the gate would stay
  // shut until the clock passed 50300 again.
  at(50000 + 100);  // the clock went back 200 seconds
  ASSERT_EQ(store.perfSeries().size(), 5u);
  EXPECT_EQ(store.perfSeries().back().t, 50000 + 100);
  EXPECT_EQ(store.batterySeries().back().t, 50000 + 100);
  EXPECT_EQ(store.chargingSeries().size(), store.batterySeries().size());
  for (size_t i = 1; i < store.perfSeries().size(); ++i)
    EXPECT_LT(store.perfSeries()[i - 1].t, store.perfSeries()[i].t);
  for (size_t i = 1; i < store.selfWindow().size(); ++i)
    EXPECT_LE(store.selfWindow()[i - 1].ms, store.selfWindow()[i].ms);
  EXPECT_GE(store.selfCpuAvg(), -1);
  at(50000 + 130);  // and the gate runs from the new point
  EXPECT_EQ(store.perfSeries().size(), 6u);
}

TEST_F(SeriesTest, ChartFeedOnlyWhenNewOrRangeChanged) {
  BatteryChart battery;
  PerfChart perf;
  nowMs = 200000 * 1000ll;
  store.updateGraphs(&battery, &perf, QString());  // before any sample: fed once, empty
  EXPECT_EQ(store.perfFedAt(), 0);
  EXPECT_EQ(store.batteryFedAt(), 0);
  EXPECT_EQ(perf.to(), 200000);
  EXPECT_EQ(perf.caption, T("perf.updated").arg(QTime::currentTime().toString("HH:mm")));

  at(200010);
  store.updateGraphs(&battery, &perf, QString());
  EXPECT_EQ(store.perfFedAt(), 200010);
  EXPECT_EQ(perf.from(), 200010 - 24 * 3600);
  EXPECT_EQ(battery.from(), 200010 - 24 * 3600);

  nowMs = 200020 * 1000ll;
  store.updateGraphs(&battery, &perf, QString());  // nothing new: untouched
  EXPECT_EQ(perf.to(), 200010);
  EXPECT_EQ(battery.to(), 200010);

  // A changed range feeds its own chart alone, and up to the present time: the performance chart
  // now ends at 200020 while the battery chart still ends at 200010.
  store.setPerfHours(6);
  store.updateGraphs(&battery, &perf, QString());
  EXPECT_EQ(perf.from(), 200020 - 21600);
  EXPECT_EQ(battery.to(), 200010);
  store.setBatteryHours(1);
  store.updateGraphs(&battery, &perf, QString());
  EXPECT_EQ(battery.from(), 200020 - 3600);
}

// The window records every view it takes, whether it is on screen or not.
TEST(SeriesInWindow, EveryViewIsRecorded) {
  // Lives longer than the window, which is destroyed first, because the clock lambda holds a
  // reference to it.
  std::int64_t nowMs = 1000000;
  WindowDeps deps = test::windowDeps();
  deps.wallMs = [&nowMs] { return nowMs; };
  deps.selfReader = [](SelfUsage&) { return false; };
  auto w = test::detachedWindow(std::move(deps));
  ASSERT_FALSE(w->isVisible());
  w->takeView(fullView());
  // Exactly the 30 seconds the gate needs; a shorter step would leave one performance point,
  // though the sparkline would still have two.
  nowMs += 30000;
  w->takeView(fullView(70));
  ASSERT_EQ(w->series().perfSeries().size(), 2u);
  EXPECT_EQ(w->series().batterySeries().back().v, 70);
  EXPECT_EQ(w->series().sparkValues()[0].size(), 2u);
}

}  // namespace
}  // namespace vl
