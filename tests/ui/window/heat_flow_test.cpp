#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

#include "engine/service.h"
#include "fakes/fake_power.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

std::shared_ptr<View> viewWith(std::function<void(Snapshot&)> fill) {
  auto v = std::make_shared<View>();
  fill(v->snapshot);
  return v;
}

std::shared_ptr<View> hotView(double cpuC) {
  return viewWith([cpuC](Snapshot& s) { s.thermal.cpuC = Reading<double>::of(cpuC, Source::CpuSensor); });
}

// A window whose clocks and staleness the test drives, cut off from the live
// service's views, with a tray stand-in that records messages.
class HeatTest : public ::testing::Test {
 public:
  void SetUp() override {
    test::WindowEnv& e = test::windowEnv();
    *e.power = test::FakePower{};
    e.power->throttleOk = false;
    w = test::detachedWindow(deps());
    w->tray = new QSystemTrayIcon(MainWindow::appIcon(), w.get());
  }
  WindowDeps deps() {
    WindowDeps d = test::windowDeps();
    d.monoSeconds = [this] { return now; };
    d.minuteOfDay = [this] { return minute; };
    d.stale = [this] { return stale; };
    d.beep = [this] { ++beeps; };
    d.message = [this](const QString& t, const QString& b) { shown.emplace_back(t, b); };
    return d;
  }
  void TearDown() override {
    w->closeCountdown();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  test::FakePower& power() { return *test::windowEnv().power; }

  void meditateWith(int action, int threshold) {
    w->hotAction = action;
    w->hotThreshold = threshold;
    w->setMeditating(true);
  }
  QString countdownText() const {
    return w->countdownLabel ? w->countdownLabel->text() : QString();
  }

  std::unique_ptr<MainWindow> w;
  std::int64_t now = 1000;
  int minute = 0;
  bool stale = false;
  int beeps = 0;
  std::vector<std::pair<QString, QString>> shown;
};

TEST_F(HeatTest, CountdownRunsToSleep) {
  meditateWith(2, 90);
  w->takeView(hotView(91));
  ASSERT_NE(w->countdownDialog, nullptr);
  EXPECT_EQ(countdownText(), T("hot.count.sleep").arg(num(60, 0)));
  EXPECT_TRUE(w->hotTimer->isActive());

  now += 1;
  w->watchHot();  // the timer's tick
  EXPECT_EQ(countdownText(), T("hot.count.sleep").arg(num(59, 0)));
  for (int i = 0; i < 58; ++i) {
    now += 1;
    if (i % 2) w->takeView(hotView(92));  // views and timer ticks both count down
    else w->watchHot();
  }
  EXPECT_EQ(countdownText(), T("hot.count.sleep").arg(num(1, 0)));
  EXPECT_EQ(power().sleeps, 0);

  now += 1;
  w->watchHot();
  EXPECT_EQ(w->countdownDialog, nullptr);
  EXPECT_EQ(w->countdownLabel, nullptr);
  EXPECT_FALSE(w->hotTimer->isActive());
  EXPECT_EQ(power().sleeps, 1);
  EXPECT_EQ(power().hibernates, 0);
  EXPECT_FALSE(w->powerFailed);
  EXPECT_EQ(beeps, 0);  // meditation makes no sound
}

TEST_F(HeatTest, CancelHoldsUntilTheCpuHasCooled) {
  meditateWith(2, 90);
  w->takeView(hotView(91));
  ASSERT_NE(w->countdownDialog, nullptr);
  w->countdownDialog->reject();  // its cancel or close button
  EXPECT_EQ(w->countdownDialog, nullptr);

  for (double c : {91.0, 95.0, 86.0, 92.0}) {
    now += 2;
    w->takeView(hotView(c));
    EXPECT_EQ(w->countdownDialog, nullptr) << c;
  }
  now += 2;
  w->takeView(hotView(84));  // below threshold - 5
  now += 2;
  w->takeView(hotView(91));
  EXPECT_NE(w->countdownDialog, nullptr);
  EXPECT_EQ(power().sleeps, 0);
}

TEST_F(HeatTest, InvalidInputCancelsTheCountdown) {
  const struct {
    const char* name;
    std::function<void(HeatTest&)> spoil;
  } cases[] = {
      {"stale service", [](HeatTest& t) { t.stale = true; t.w->watchHot(); }},
      {"missing temperature", [](HeatTest& t) { t.w->takeView(viewWith([](Snapshot&) {})); }},
      {"meditation ends", [](HeatTest& t) { t.w->setMeditating(false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stale = false;
    w->hotWatcher = HotWatcher{};
    meditateWith(2, 90);
    w->takeView(hotView(93));
    ASSERT_NE(w->countdownDialog, nullptr);
    c.spoil(*this);
    EXPECT_EQ(w->countdownDialog, nullptr);
    now += 100;
    EXPECT_EQ(power().sleeps, 0);
  }
}

TEST_F(HeatTest, FailedSleepIsReportedOnceWhenMeditationEnds) {
  power().sleepOk = false;
  w->notify = false;  // the report does not depend on the notification switch
  meditateWith(2, 80);
  w->takeView(hotView(81));
  for (int i = 0; i < 60; ++i) {
    now += 1;
    w->watchHot();
  }
  EXPECT_EQ(power().sleeps, 1);
  EXPECT_TRUE(w->powerFailed);
  EXPECT_TRUE(shown.empty());

  w->setMeditating(false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, T("notif.hot"));
  EXPECT_EQ(shown[0].second, T("hot.failed"));
  EXPECT_FALSE(w->powerFailed);

  w->setMeditating(true);
  w->setMeditating(false);
  EXPECT_EQ(shown.size(), 1u);
}

// The system's answer comes after the window is built: a stored sleep
// action waits for it, and is offered only when the answer allows it.
TEST_F(HeatTest, SleepOfferedOnceTheSystemSaysItCanWork) {
  for (const bool can : {true, false}) {
    SCOPED_TRACE(can ? "allowed" : "refused");
    w.reset();
    power() = test::FakePower{};
    power().throttleOk = false;
    power().sleepOk = false;  // not known yet
    QSettings().setValue(QStringLiteral("hotAction"), 2);
    w = std::make_unique<MainWindow>(deps());
    EXPECT_EQ(w->hotAction, 0);
    EXPECT_EQ(w->hotCombo->findData(2), -1);
    ASSERT_TRUE(power().events.abilityChanged);

    power().sleepOk = can;
    power().events.abilityChanged();
    EXPECT_EQ(w->hotAction, can ? 2 : 0);
    EXPECT_EQ(w->hotCombo->findData(2) >= 0, can);
    EXPECT_EQ(w->hotCombo->currentData().toInt(), can ? 2 : 0);
    // The stored choice is the user's: kept for a start where sleep works.
    EXPECT_EQ(QSettings().value(QStringLiteral("hotAction")).toInt(), 2);
  }
  w.reset();
  EXPECT_FALSE(power().events.abilityChanged);  // a gone window is unhooked
  w = test::detachedWindow(deps());
}

TEST_F(HeatTest, SleepRefusedAfterTheRequestIsReported) {
  meditateWith(2, 80);
  w->takeView(hotView(81));
  for (int i = 0; i < 60; ++i) {
    now += 1;
    w->watchHot();
  }
  ASSERT_EQ(power().sleeps, 1);
  EXPECT_FALSE(w->powerFailed);  // sent; the answer comes later
  ASSERT_TRUE(power().events.sleepRefused);
  power().events.sleepRefused();
  EXPECT_TRUE(w->powerFailed);
  EXPECT_TRUE(shown.empty());
  w->setMeditating(false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, T("hot.failed"));

  // A refusal that arrives after meditation ended is reported at once.
  power().events.sleepRefused();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].second, T("hot.failed"));
  EXPECT_FALSE(w->powerFailed);
}

TEST_F(HeatTest, CpuLimitLoweredAndRestoredThroughTheFake) {
  power().throttleOk = true;
  power().writeOk = false;  // the lowering fails
  meditateWith(1, 90);
  w->takeView(hotView(91));
  EXPECT_EQ(w->countdownDialog, nullptr);
  EXPECT_TRUE(w->throttleFailed);
  ASSERT_FALSE(power().writes.empty());
  EXPECT_EQ(power().current.ac, 100);  // the fake kept the machine's limit

  w->setMeditating(false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].second, T("hot.throttle.failed"));
}

TEST_F(HeatTest, WarmBeepOutsideMeditationOnlyWithNotifications) {
  w->hotThreshold = 95;  // beeps at the lower of 95 and 90
  w->notify = true;
  w->takeView(hotView(90));
  EXPECT_EQ(beeps, 1);
  now += 2;
  w->takeView(hotView(91));
  EXPECT_EQ(beeps, 1);
  now += 2;
  w->takeView(hotView(84));  // 5 below the mark re-arms
  now += 2;
  w->takeView(hotView(90));
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(w->countdownDialog, nullptr);

  w->notify = false;
  w->takeView(hotView(80));
  w->takeView(hotView(96));
  EXPECT_EQ(beeps, 2);
}

TEST_F(HeatTest, ScheduleActsOnlyAtItsEdges) {
  minute = 23 * 60;
  w->medScheduled = true;
  w->medStart = 22 * 60;
  w->medEnd = 7 * 60;
  w->scheduleState = -1;

  w->applySchedule();
  EXPECT_TRUE(w->meditating);
  EXPECT_EQ(w->scheduleState, 1);
  EXPECT_TRUE(QSettings().value("meditating").toBool());

  minute = 23 * 60 + 10;
  w->setMeditating(false);  // by hand, inside the window
  w->applySchedule();
  EXPECT_FALSE(w->meditating);

  minute = 7 * 60;
  w->applySchedule();
  EXPECT_FALSE(w->meditating);
  EXPECT_EQ(w->scheduleState, 0);

  minute = 12 * 60;  // still outside: no change
  w->applySchedule();
  EXPECT_FALSE(w->meditating);

  // Equal start and end is never inside; a manual state stays.
  w->medStart = w->medEnd = 600;
  w->scheduleState = -1;
  w->setMeditating(true);
  minute = 600;
  w->applySchedule();
  EXPECT_EQ(w->scheduleState, 0);
  EXPECT_FALSE(w->meditating);  // the first check puts meditation in line with the window

  w->setMeditating(true);
  w->applySchedule();
  EXPECT_TRUE(w->meditating);

  w->medScheduled = false;
  w->applySchedule();
  EXPECT_EQ(w->scheduleState, -1);
  EXPECT_TRUE(w->meditating);
}

std::shared_ptr<View> loadView(double ramPct, double cpuPct, std::vector<ProcSample> procs) {
  return viewWith([=](Snapshot& s) {
    if (ramPct >= 0) {
      s.load.ramTotal = Reading<std::uint64_t>::of(1000, Source::OsCounters);
      s.load.ramUsed =
          Reading<std::uint64_t>::of(static_cast<std::uint64_t>(ramPct * 10), Source::OsCounters);
    }
    if (cpuPct >= 0) s.load.cpuPercent = Reading<double>::of(cpuPct, Source::OsCounters);
    s.processes = procs;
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
  const std::vector<ProcSample> procs = {proc("Busy", 50, 100), proc("Big", 10, 900),
                                         proc("Big twin", 10, 900), proc("Busy twin", 50, 10)};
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
    w->overloadTracker = OverloadTracker{};
    w->notify = c.notify;
    w->meditating = c.meditating;
    for (int s = 0; s <= 5 * 60; s += 30) {
      now = 5000 + s;
      w->takeView(loadView(c.ram, c.cpu, procs));
    }
    EXPECT_TRUE(w->overloadTracker.fired);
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
    w->takeView(loadView(-1, -1, {}));
  }
  EXPECT_EQ(w->overloadTracker.overSince, -1);
  EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace vl
