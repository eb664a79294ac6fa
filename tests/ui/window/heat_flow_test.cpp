/*
 * Drives HeatFlow with made-up snapshots, a hand-moved clock and a fake power backend, then checks
 * what it did: countdown, sleep request, CPU limit write, beep or notice. HeatTest holds the flow
 * alone. Settings are shared with it, so a test sets them directly, and a decision is made when a
 * view is taken, watchHot ticks or the schedule is applied. HeatWindowTest puts the same flow
 * inside a MainWindow and checks the wiring between views, backend events and messages. Moving the
 * clock does nothing by itself; a call must follow it.
 */
#include "ui/window/heat_flow.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QSettings>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/service.h"
#include "fakes/fake_power.h"
#include "support/page_probe.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/pages/settings_page.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

// Readings that fill leaves alone stay as a default Snapshot has them, which the flow treats as
// missing.
Snapshot snapWith(std::function<void(Snapshot&)> fill) {
  Snapshot s;
  fill(s);
  return s;
}

Snapshot hot(double cpuC) {
  return snapWith([cpuC](Snapshot& s) { s.thermal.cpuC = Reading<double>::of(cpuC, Source::CpuSensor); });
}

// A flow on the test's own settings, clocks and staleness, its notices and
// countdown reports recorded.
class HeatTest : public ::testing::Test {
 public:
  // The fake power object is shared between tests, so it is overwritten in place with a fresh one:
  // the pointer handed to the flow stays good, and counts from an earlier test are gone. Stored
  // settings are cleared before the flow is built, since it must not start from another test's
  // choices.
  void SetUp() override {
    test::WindowEnv& e = test::windowEnv();
    QSettings().clear();
    setLang(Lang::En);
    *e.power = test::FakePower{};
    e.power->throttleOk = false;
    flow = makeFlow();
  }
  // The flow goes first because its signal handlers write to shown and countdowns, which are
  // declared after it and would otherwise be destroyed before it. No event loop runs here, so
  // objects waiting on deleteLater are deleted by sending those events by hand.
  void TearDown() override {
    flow.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The handlers are connected before start, so anything reported while starting is recorded as
  // well. Assigning the result to flow builds the new flow while the old one still exists, and
  // only then destroys the old one.
  std::unique_ptr<HeatFlow> makeFlow() {
    HeatFlow::Deps d;
    d.monoSeconds = [this] { return now; };
    d.minuteOfDay = [this] { return minute; };
    d.beep = [this] { ++beeps; };
    d.power = test::windowEnv().power;
    d.trusted = [this] { return !stale; };
    auto f = std::make_unique<HeatFlow>(settings, std::move(d));
    QObject::connect(f.get(), &HeatFlow::notice,
                     [this](const QString& t, const QString& b) { shown.emplace_back(t, b); });
    QObject::connect(f.get(), &HeatFlow::countdownShown, [this](bool open) { countdowns.push_back(open); });
    f->start();
    return f;
  }
  test::FakePower& power() { return *test::windowEnv().power; }

  // The settings are written before meditation is switched on, so the flow never meditates with
  // the old action or threshold. In these tests action 2 counts down to sleep and action 1 lowers
  // the CPU limit.
  void meditateWith(int action, int threshold) {
    settings.hotAction = action;
    settings.hotThreshold = threshold;
    flow->setMeditating(true);
  }
  void take(const Snapshot& s) { flow->takeView(s, procs); }

  WindowSettings settings;
  std::unique_ptr<HeatFlow> flow;
  std::vector<ProcSample> procs;
  std::int64_t now = 1000;
  int minute = 0;
  bool stale = false;
  int beeps = 0;
  std::vector<std::pair<QString, QString>> shown;
  std::vector<bool> countdowns;
};

// The remaining time comes from the clock, not from the number of calls. The countdown opens at
// 1000 with 60 seconds left, and the request goes out at 1060.
TEST_F(HeatTest, CountdownRunsToSleep) {
  meditateWith(2, 90);
  take(hot(91));
  ASSERT_NE(flow->countdownDialog(), nullptr);
  EXPECT_EQ(flow->countdownText(), T("hot.count.sleep").arg(num(60, 0)));
  EXPECT_TRUE(flow->ticking());
  EXPECT_EQ(countdowns, std::vector<bool>{true});

  now += 1;
  flow->watchHot();  // the timer's tick
  EXPECT_EQ(flow->countdownText(), T("hot.count.sleep").arg(num(59, 0)));
  // At 1001 there are 59 seconds left; 58 further steps bring the clock to 1059 and leave 1. Were
  // each call to take a second off by itself, mixing views and ticks would still pass here, but
  // the clock must move for either to count.
  for (int i = 0; i < 58; ++i) {
    now += 1;
    if (i % 2) take(hot(92));  // views and timer ticks both count down
    else flow->watchHot();
  }
  EXPECT_EQ(flow->countdownText(), T("hot.count.sleep").arg(num(1, 0)));
  EXPECT_EQ(power().sleeps, 0);

  now += 1;
  flow->watchHot();
  EXPECT_EQ(flow->countdownDialog(), nullptr);
  EXPECT_TRUE(flow->countdownText().isEmpty());
  EXPECT_FALSE(flow->ticking());
  EXPECT_EQ(power().sleeps, 1);
  EXPECT_EQ(power().hibernates, 0);
  EXPECT_FALSE(flow->powerFailed());
  EXPECT_EQ(beeps, 0);  // meditation makes no sound
  EXPECT_EQ(countdowns, (std::vector<bool>{true, false}));
}

TEST_F(HeatTest, CancelHoldsUntilTheCpuHasCooled) {
  meditateWith(2, 90);
  take(hot(91));
  ASSERT_NE(flow->countdownDialog(), nullptr);
  flow->countdownDialog()->reject();  // its cancel or close button
  EXPECT_EQ(flow->countdownDialog(), nullptr);

  // With the threshold at 90 the hold ends below 85, so 86 is not cool enough and the 92 after it
  // must not open a new countdown.
  for (double c : {91.0, 95.0, 86.0, 92.0}) {
    now += 2;
    take(hot(c));
    EXPECT_EQ(flow->countdownDialog(), nullptr) << c;
  }
  now += 2;
  take(hot(84));  // below threshold - 5
  now += 2;
  take(hot(91));
  EXPECT_NE(flow->countdownDialog(), nullptr);
  EXPECT_EQ(power().sleeps, 0);
}

TEST_F(HeatTest, InvalidInputCancelsTheCountdown) {
  const struct {
    const char* name;
    std::function<void(HeatTest&)> spoil;
  } cases[] = {
      {"stale service", [](HeatTest& t) { t.stale = true; t.flow->watchHot(); }},
      {"missing temperature", [](HeatTest& t) { t.take(Snapshot{}); }},
      {"meditation ends", [](HeatTest& t) { t.flow->setMeditating(false); }},
  };
  // Each case needs its own flow and fresh trust, because the one before has left its countdown
  // cancelled and the first has marked the service stale.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stale = false;
    flow = makeFlow();
    meditateWith(2, 90);
    take(hot(93));
    ASSERT_NE(flow->countdownDialog(), nullptr);
    c.spoil(*this);
    EXPECT_EQ(flow->countdownDialog(), nullptr);
    now += 100;
    EXPECT_EQ(power().sleeps, 0);
  }
}

// A failure met during meditation is kept back and told when meditation ends, so that nothing
// disturbs the user before then.
TEST_F(HeatTest, FailedSleepIsReportedOnceWhenMeditationEnds) {
  // The fake refuses the request but still counts it, which is why sleeps reaches 1 below.
  power().sleepOk = false;
  settings.notify = false;  // the report does not depend on the notification switch
  meditateWith(2, 80);
  take(hot(81));
  for (int i = 0; i < 60; ++i) {
    now += 1;
    flow->watchHot();
  }
  EXPECT_EQ(power().sleeps, 1);
  EXPECT_TRUE(flow->powerFailed());
  EXPECT_TRUE(shown.empty());

  flow->setMeditating(false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, T("notif.hot"));
  EXPECT_EQ(shown[0].second, T("hot.failed"));
  EXPECT_FALSE(flow->powerFailed());

  // The report cleared the failure, so another round of meditation without a new failure has
  // nothing to tell.
  flow->setMeditating(true);
  flow->setMeditating(false);
  EXPECT_EQ(shown.size(), 1u);
}

// Here the backend accepts the request and turns it down afterwards. Both kinds of failure end in
// the same flag and the same text.
TEST_F(HeatTest, SleepRefusedAfterTheRequestIsReported) {
  meditateWith(2, 80);
  take(hot(81));
  for (int i = 0; i < 60; ++i) {
    now += 1;
    flow->watchHot();
  }
  ASSERT_EQ(power().sleeps, 1);
  EXPECT_FALSE(flow->powerFailed());  // sent; the answer comes later
  flow->onSleepRefused();
  EXPECT_TRUE(flow->powerFailed());
  EXPECT_TRUE(shown.empty());
  flow->setMeditating(false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, T("hot.failed"));

  // A refusal that arrives after meditation ended is reported at once.
  flow->onSleepRefused();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].second, T("hot.failed"));
  EXPECT_FALSE(flow->powerFailed());
}

TEST_F(HeatTest, CpuLimitLoweredAndRestoredThroughTheFake) {
  // Throttling must be available for the flow to try at all; writeOk then makes the attempt itself
  // fail. The attempt is recorded in writes even so, while the current limit stays at 100.
  power().throttleOk = true;
  power().writeOk = false;  // the lowering fails
  meditateWith(1, 90);
  take(hot(91));
  EXPECT_EQ(flow->countdownDialog(), nullptr);
  EXPECT_TRUE(flow->throttleFailed());
  ASSERT_FALSE(power().writes.empty());
  EXPECT_EQ(power().current.ac, 100);  // the fake kept the machine's limit

  flow->setMeditating(false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, T("hot.throttle.failed"));
}

TEST_F(HeatTest, WarmBeepOutsideMeditationOnlyWithNotifications) {
  settings.hotThreshold = 95;  // beeps at the lower of 95 and 90
  settings.notify = true;
  // Reaching the mark is enough: 90 beeps, and 91 afterwards does not because the beep has not
  // been re-armed.
  take(hot(90));
  EXPECT_EQ(beeps, 1);
  now += 2;
  take(hot(91));
  EXPECT_EQ(beeps, 1);
  now += 2;
  take(hot(84));  // 5 below the mark re-arms
  now += 2;
  take(hot(90));
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(flow->countdownDialog(), nullptr);

  settings.notify = false;
  // 80 would re-arm the beep and 96 is above the mark, so only the notification switch keeps this
  // silent.
  take(hot(80));
  take(hot(96));
  EXPECT_EQ(beeps, 2);
}

TEST_F(HeatTest, ScheduleActsOnlyAtItsEdges) {
  // Times are minutes of the day. The window runs from 1320 to 420 across midnight, so 1380 is
  // inside it. The schedule state reads 1 inside, 0 outside and -1 with no schedule.
  minute = 23 * 60;
  settings.medScheduled = true;
  settings.medStart = 22 * 60;
  settings.medEnd = 7 * 60;
  flow->scheduleChanged();
  EXPECT_TRUE(settings.meditating);
  EXPECT_EQ(flow->scheduleState(), 1);
  EXPECT_TRUE(QSettings().value("meditating").toBool());

  // Still inside, so there is no edge, and the schedule does not undo what was switched off by
  // hand.
  minute = 23 * 60 + 10;
  flow->setMeditating(false);  // by hand, inside the window
  flow->applySchedule();
  EXPECT_FALSE(settings.meditating);

  // The end minute already counts as outside: at 420 the state turns to 0.
  minute = 7 * 60;
  flow->applySchedule();
  EXPECT_FALSE(settings.meditating);
  EXPECT_EQ(flow->scheduleState(), 0);

  minute = 12 * 60;  // still outside: no change
  flow->applySchedule();
  EXPECT_FALSE(settings.meditating);

  // Equal start and end is never inside; a manual state stays.
  settings.medStart = settings.medEnd = 600;
  flow->setMeditating(true);
  minute = 600;
  flow->scheduleChanged();
  EXPECT_EQ(flow->scheduleState(), 0);
  EXPECT_FALSE(settings.meditating);  // the first check puts meditation in line with the window

  // The state was 0 before and is 0 now, so switching on by hand outside the window is respected.
  flow->setMeditating(true);
  flow->applySchedule();
  EXPECT_TRUE(settings.meditating);

  // Turning the schedule off forgets the state but leaves meditation as it was.
  settings.medScheduled = false;
  flow->applySchedule();
  EXPECT_EQ(flow->scheduleState(), -1);
  EXPECT_TRUE(settings.meditating);
}

// A negative share leaves that reading out. RAM is given as parts of a total of 1000, so 95
// percent becomes 950 used.
Snapshot loadSnap(double ramPct, double cpuPct) {
  return snapWith([=](Snapshot& s) {
    if (ramPct >= 0) {
      s.load.ramTotal = Reading<std::uint64_t>::of(1000, Source::OsCounters);
      s.load.ramUsed =
          Reading<std::uint64_t>::of(static_cast<std::uint64_t>(ramPct * 10), Source::OsCounters);
    }
    if (cpuPct >= 0) s.load.cpuPercent = Reading<double>::of(cpuPct, Source::OsCounters);
  });
}

ProcSample proc(const char* name, double cpu, std::uint64_t mem) {
  ProcSample p;
  p.pid = 100;
  p.name = name;
  p.cpuPercent = cpu;
  p.memBytes = mem;
  return p;
}

TEST_F(HeatTest, OverloadNoticeNamesTheHeaviestApp) {
  // Big and Big twin tie on both figures, and the one listed first is named. The app is picked by
  // the resource the notice is about: memory for Big, CPU for Busy.
  procs = {proc("Busy", 50, 100), proc("Big", 10, 900), proc("Big twin", 10, 900),
           proc("Busy twin", 50, 10)};
  // Memory is reported ahead of CPU even when CPU is higher, as with 92.7 against 95. Shares are
  // cut to whole numbers, not rounded: 95.9 is shown as 95.
  const struct {
    const char* name;
    double ram, cpu;
    bool notify, meditating;
    QString want;
  } cases[] = {
      {"memory wins", 92.7, 95, true, false,
       T("load.ram").arg(num(92, 0)) + " " + T("load.tip").arg("Big")},
      {"memory missing", -1, 95.9, true, false,
       T("load.cpu").arg(num(95, 0)) + " " + T("load.tip").arg("Busy")},
      {"notifications off", 95, 95, false, false, {}},
      {"meditating", 95, 95, true, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shown.clear();
    flow = makeFlow();
    settings.notify = c.notify;
    settings.meditating = c.meditating;
    // Eleven samples cover 300 seconds of unbroken load. The new flow starts its own tracking, so
    // the clock may go back to 5000 for each case.
    for (int s = 0; s <= 5 * 60; s += 30) {
      now = 5000 + s;
      take(loadSnap(c.ram, c.cpu));
    }
    // The tracker fires in the silent cases too: the notification switch and meditation hold back
    // the notice, not the tracking.
    EXPECT_TRUE(flow->overloadTracker().fired);
    if (c.want.isEmpty()) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, T("notif.check"));
    EXPECT_EQ(shown[0].second, c.want);
  }
}

TEST_F(HeatTest, NoLoadReadingsFeedNothing) {
  for (int s = 0; s <= 600; s += 30) {
    now = 9000 + s;
    take(loadSnap(-1, -1));
  }
  // -1 means no overload has begun. Missing readings must not count as load, however long they
  // last.
  EXPECT_EQ(flow->overloadTracker().overSince, -1);
  EXPECT_TRUE(shown.empty());
}

// --- The flow in the window ------------------------------------------------------

class HeatWindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::WindowEnv& e = test::windowEnv();
    *e.power = test::FakePower{};
    e.power->throttleOk = false;
  }
  WindowDeps deps() {
    WindowDeps d = test::windowDeps();
    d.monoSeconds = [this] { return now; };
    // The flow acts only on a service that is up to date, so staleness is fixed to false here.
    d.stale = [] { return false; };
    d.message = [this](const QString& t, const QString& b) { shown.emplace_back(t, b); };
    return d;
  }
  test::FakePower& power() { return *test::windowEnv().power; }

  std::int64_t now = 1000;
  std::vector<std::pair<QString, QString>> shown;
};

// The window feeds each view to the flow with its last non-empty process
// list, and shows what the flow asks to tell.
TEST_F(HeatWindowTest, ViewsReachTheFlowAndItsNoticesTheUser) {
  auto w = test::detachedWindow(deps());
  auto withProcs = std::make_shared<View>();
  // This view starts the overload at 1000 and is the only one with processes. The notice comes
  // later, from a view without any, so naming Big proves the list was kept.
  withProcs->snapshot = loadSnap(95, 95);
  withProcs->snapshot.processes = {proc("Big", 10, 900)};
  w->takeView(withProcs);
  for (int s = 30; s <= 5 * 60; s += 30) {
    now = 1000 + s;
    auto v = std::make_shared<View>();
    v->snapshot = loadSnap(95, 95);  // no process list between full samples
    w->takeView(v);
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, T("load.ram").arg(num(95, 0)) + " " + T("load.tip").arg("Big"));
}

// The system's answer comes after the window is built: a stored sleep
// action waits for it, and is offered only when the answer allows it.
TEST_F(HeatWindowTest, SleepOfferedOnceTheSystemSaysItCanWork) {
  for (const bool can : {true, false}) {
    SCOPED_TRACE(can ? "allowed" : "refused");
    test::windowEnv();
    QSettings().clear();
    power() = test::FakePower{};
    power().throttleOk = false;
    power().sleepOk = false;  // not known yet
    // Stored before the window is built, because the window reads its settings as it is
    // constructed.
    QSettings().setValue(QStringLiteral("hotAction"), 2);
    auto w = std::make_unique<MainWindow>(deps());
    auto* combo = test::part<QComboBox>(*w->settingsPage(), "hotAction");
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(w->settings().hotAction, 0);
    EXPECT_EQ(combo->findData(2), -1);
    ASSERT_TRUE(power().events.abilityChanged);

    // The fake's answer has to change before the callback runs: the window asks again inside it,
    // and the results are checked straight afterwards.
    power().sleepOk = can;
    power().events.abilityChanged();
    EXPECT_EQ(w->settings().hotAction, can ? 2 : 0);
    EXPECT_EQ(combo->findData(2) >= 0, can);
    EXPECT_EQ(combo->currentData().toInt(), can ? 2 : 0);
    // The stored choice is the user's: kept for a start where sleep works.
    EXPECT_EQ(QSettings().value(QStringLiteral("hotAction")).toInt(), 2);
    w.reset();
    EXPECT_FALSE(power().events.abilityChanged);  // a gone window is unhooked
  }
}

// A refusal the backend learns later reaches the flow through the window.
TEST_F(HeatWindowTest, LateSleepRefusalIsReported) {
  auto w = test::detachedWindow(deps());
  ASSERT_TRUE(power().events.sleepRefused);
  // This window is not meditating, so the refusal is told at once and not held back.
  power().events.sleepRefused();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, T("hot.failed"));
}

}  // namespace
}  // namespace vl
