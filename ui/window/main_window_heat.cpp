// The window's side of the over-heat and meditation flow: it feeds the heat
// and overload deciders with its readings and clock, and carries out their
// decisions with the power functions.

#include <QApplication>
#include <QCheckBox>
#include <QSignalBlocker>
#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "engine/hub_channel.h"
#include "engine/service.h"
#include "platform/power.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {
// Each heat decision travels one path: watchHot() turns the latest snapshot into a temperature
// with a validity flag, hotWatcher answers with a step, and the step becomes a countdown dialog, a
// sleep or hibernate call, or a change of throttling. setMeditating() serves both the switch and
// the schedule, and runs watchHot() at once so the new state takes effect. Failed actions are only
// flagged along the way and reported when meditation ends. startHeatFlow() must come before the
// first countdown, since showCountdown() starts the timer made there. watchLoad() is a separate
// path with its own tracker.
constexpr int kCountdownS = 60;
constexpr double kOverloadPct = 90.0;
constexpr int kOverloadMinutes = 5;
constexpr int kScheduleMs = 30000;
constexpr int kTickMs = 1000;

// Gives -1 when a reading is missing or the total is zero, so callers test for a negative value.
// Both counts become doubles before the multiplication, so large byte counts cannot overflow: 6
// GiB of 8 GiB gives 75.
double ramPercent(const Snapshot& s) {
  if (!s.load.ramUsed.has() || !s.load.ramTotal.has() || *s.load.ramTotal.value == 0) return -1;
  return static_cast<double>(*s.load.ramUsed.value) * 100.0 /
         static_cast<double>(*s.load.ramTotal.value);
}
}  // namespace

MeditationConfig MainWindow::meditationConfig() const {
  MeditationConfig c;
  c.meditating = meditating;
  c.hotAction = hotAction;
  c.notify = notify;
  // The warning never sits above 90: a threshold of 95 warns at 90 and acts at 95, while 80 gives
  // 80 for both.
  c.warnC = std::min(hotThreshold, 90);
  c.hotC = hotThreshold;
  c.countdownS = kCountdownS;
  c.overloadPct = kOverloadPct;
  c.overloadMinutes = kOverloadMinutes;
  c.scheduled = medScheduled;
  c.startMin = medStart;
  c.endMin = medEnd;
  return c;
}

// Whole seconds from a clock that setting the system time does not move. Before startHeatFlow()
// starts the fallback timer the answer is 0.
std::int64_t MainWindow::monoSeconds() const {
  if (deps_.monoSeconds) return deps_.monoSeconds();
  return elapsed.isValid() ? elapsed.elapsed() / 1000 : 0;
}

void MainWindow::startHeatFlow() {
  elapsed.start();
  hotTimer = new QTimer(this);
  connect(hotTimer, &QTimer::timeout, this, &MainWindow::watchHot);
  scheduleTimer = new QTimer(this);
  scheduleTimer->setInterval(kScheduleMs);
  connect(scheduleTimer, &QTimer::timeout, this, &MainWindow::applySchedule);
  scheduleTimer->start();
  // Applied now instead of after the first 30-second tick. It comes last because it can reach
  // watchHot() through setMeditating(), which needs the clock running and hotTimer in place.
  applySchedule();
}

void MainWindow::watchHot() {
  const auto cpuC = finiteValue(snap.thermal.cpuC);
  const bool isStale = serviceStale();
  // A stale or missing reading is still passed on, marked invalid with 0.0 as a filler, so the
  // watcher hears of the loss instead of being skipped.
  const bool valid = hasView && service && !isStale && cpuC.has_value();
  const double tempC = valid ? *cpuC : 0.0;
  const HotStep step = hotWatcher.update(meditationConfig(), valid, tempC, monoSeconds());
  if (step.beep) deps_.beep();
  switch (step.kind) {
    case HotStep::Tick: showCountdown(step); break;
    case HotStep::ActNow: {
      // The countdown is closed first, which stops its one-second timer before the machine goes
      // down.
      closeCountdown();
      const bool ok = step.action == 3 ? power().hibernateNow() : power().sleepNow();
      if (!ok) powerFailed = true;
      break;
    }
    case HotStep::Cancelled: closeCountdown(); break;
    case HotStep::LowerLimit:
      if (!throttleStart(power(), throttleFilePath())) throttleFailed = true;
      break;
    case HotStep::RestoreLimit: throttleRestore(power(), throttleFilePath()); break;
    default: break;
  }
}

void MainWindow::showCountdown(const HotStep& step) {
  // Only the first tick builds the dialog and starts the timer; later ticks just rewrite the
  // label.
  if (!countdownDialog) {
    auto* dlg = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    dlg->setAttribute(Qt::WA_QuitOnClose, false);
    dlg->setWindowTitle(T("notif.hot"));
    auto* lay = new QVBoxLayout(dlg);
    countdownLabel = new QLabel;
    countdownLabel->setWordWrap(true);
    countdownLabel->setMinimumWidth(320);
    lay->addWidget(countdownLabel);
    auto* cancel = new QPushButton(T("hot.cancel"));
    lay->addWidget(withInfo(cancel, "hotcancel"), 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    // The button, Escape and the title bar's close control all end in a rejection, so this one
    // connection covers every way to cancel.
    connect(dlg, &QDialog::rejected, this, &MainWindow::onCountdownCancel);
    countdownDialog = dlg;
    // Parentless, so it would outlive a window destroyed while it is open.
    connect(this, &QObject::destroyed, dlg, [dlg] { delete dlg; });
    dlg->show();
    if (service) service->setVisible(true);
    hotTimer->start(kTickMs);
  }
  countdownLabel->setText(
      T(step.action == 3 ? "hot.count.hibernate" : "hot.count.sleep").arg(num(step.secondsLeft, 0)));
}

void MainWindow::closeCountdown() {
  if (!countdownDialog) return;
  if (hotTimer) hotTimer->stop();
  QDialog* dlg = countdownDialog;
  // Cleared before hiding, so a nested call finds no dialog and returns at the top.
  countdownDialog = nullptr;
  countdownLabel = nullptr;
  // Hiding may emit nothing, but a rejection during hide must not come back here.
  dlg->disconnect(this);
  dlg->hide();
  // Deletion waits for the event loop because this can run inside the dialog's own rejected
  // signal.
  dlg->deleteLater();
  if (service) service->setVisible(onScreen());
}

void MainWindow::onCountdownCancel() {
  hotWatcher.cancel();
  closeCountdown();
}

void MainWindow::applySchedule() {
  if (!medScheduled) {
    scheduleState = -1;
    return;
  }
  const int minute = deps_.minuteOfDay();
  const int inside = inMeditationWindow(meditationConfig(), minute) ? 1 : 0;
  // Only a crossing of the window's edge acts. If the user switches meditation off inside the
  // window, inside stays 1 and equals scheduleState, so later ticks leave it off. The -1 set while
  // the schedule is disabled matches neither side, so enabling it again forces a fresh decision.
  if (inside == scheduleState) return;
  scheduleState = inside;
  if ((inside == 1) != meditating) setMeditating(inside == 1);
}

void MainWindow::setMeditating(bool on) {
  meditating = on;
  QSettings().setValue(QStringLiteral("meditating"), on);
  // The settings page's switch follows the time window too.
  if (meditateBox && meditateBox->isChecked() != on) {
    // Without the blocker the switch would report the change and could call back into this method.
    const QSignalBlocker block(meditateBox);
    meditateBox->setChecked(on);
  }
  watchHot();
  if (on) return;
  if (powerFailed || throttleFailed) {
    const QString title = T("notif.hot");
    const QString body = T(powerFailed ? "hot.failed" : "hot.throttle.failed");
    // Reported even with notifications off: the user asked for an action
    // that did not happen.
    showNotice(title, body);
  }
  powerFailed = false;
  throttleFailed = false;
}

void MainWindow::watchLoad() {
  const double ram = ramPercent(snap);
  const auto cpu = finiteValue(snap.load.cpuPercent);
  // With neither reading known the tracker gets no sample at all; with just one known, the other
  // counts as 0.
  if (ram < 0 && !cpu) return;
  const double ramPct = ram < 0 ? 0 : ram;
  const double cpuPct = cpu ? *cpu : 0;
  const bool fired = overloadTracker.update(meditationConfig(), ramPct, cpuPct, monoSeconds());
  if (!fired || (cpuPct < kOverloadPct && ramPct < kOverloadPct)) return;
  // Memory wins when both are high: RAM at 92.7 and CPU at 97 gives the RAM text with 92, as the
  // number is cut, not rounded.
  const bool memHighNow = ramPct >= kOverloadPct;
  QString text = T(memHighNow ? "load.ram" : "load.cpu")
                     .arg(num(std::trunc(memHighNow ? ramPct : cpuPct), 0));
  if (!procs.empty()) {
    auto heavier = [memHighNow](const ProcSample& a, const ProcSample& b) {
      return memHighNow ? a.memBytes < b.memBytes : a.cpuPercent < b.cpuPercent;
    };
    // max_element keeps the first of equal elements.
    const ProcSample& top = *std::max_element(procs.begin(), procs.end(), heavier);
    text += QLatin1Char(' ') + T("load.tip").arg(QString::fromStdString(top.name));
  }
  // Checked last, so the tracker keeps following the load while notices are silenced.
  if (notify && !meditating) showNotice(T("notif.check"), text);
}

void MainWindow::onPowerAbilityChanged() {
  power::Backend& b = power();
  const PowerAbility ability{b.canThrottle(), b.canSleep(), b.canHibernate()};
  // Read from the store again, not from the member, so a choice that was unavailable earlier
  // returns once the platform supports it. Nothing is written back.
  const std::int32_t action = readWindowSettings(QSettings(), ability, vl::lang()).hotAction;
  const bool changed = action != hotAction;
  hotAction = action;
  fillHotActions();
  if (changed) watchHot();
}

void MainWindow::onSleepRefused() {
  powerFailed = true;
  // Ending meditation reports it; when meditation already ended, report now.
  if (!meditating) setMeditating(false);
}

}  // namespace vl
