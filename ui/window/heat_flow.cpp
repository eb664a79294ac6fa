/*
 * Feeds temperature, load and a clock in whole seconds to two deciders and carries out what they
 * answer. Each new view stores the temperature, then steps the heat watcher and the overload
 * tracker. While a countdown is open, a one-second timer steps the heat watcher again, so it moves
 * on between views. A slower timer compares the time of day with the meditation window and
 * switches meditation at its edges. Failed power actions only set flags, which are reported when
 * meditation is switched off.
 */
#include "ui/window/heat_flow.h"

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/power.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"

namespace vl {

namespace {
constexpr int kCountdownS = 60;
constexpr double kOverloadPct = 90.0;
constexpr int kOverloadMinutes = 5;
constexpr int kScheduleMs = 30000;
constexpr int kTickMs = 1000;

// Gives -1 for an unknown amount or a zero total, which also keeps the division valid; 12 GB used
// of 16 GB gives 75.
double ramPercent(const Snapshot& s) {
  if (!s.load.ramUsed.has() || !s.load.ramTotal.has() || *s.load.ramTotal.value == 0) return -1;
  return static_cast<double>(*s.load.ramUsed.value) * 100.0 /
         static_cast<double>(*s.load.ramTotal.value);
}
}  // namespace

HeatFlow::HeatFlow(WindowSettings& settings, Deps deps, QObject* parent)
    : QObject(parent), settings_(settings), deps_(std::move(deps)) {
  hotTimer_ = new QTimer(this);
  connect(hotTimer_, &QTimer::timeout, this, &HeatFlow::watchHot);
  scheduleTimer_ = new QTimer(this);
  scheduleTimer_->setInterval(kScheduleMs);
  connect(scheduleTimer_, &QTimer::timeout, this, &HeatFlow::applySchedule);
}

// The dialog has no parent, so it would outlive the flow.
HeatFlow::~HeatFlow() {
  if (!countdownDialog_) return;
  // Cut before the delete, so that no signal of the dialog can reach a flow that is being
  // destroyed.
  countdownDialog_->disconnect(this);
  delete countdownDialog_;
}

MeditationConfig HeatFlow::meditationConfig() const {
  MeditationConfig c;
  c.meditating = settings_.meditating;
  c.hotAction = settings_.hotAction;
  c.notify = settings_.notify;
  // The warning level follows the threshold but stops at 90: a threshold of 80 gives 80 for both,
  // one of 95 warns at 90 and counts as hot at 95.
  c.warnC = std::min(settings_.hotThreshold, 90);
  c.hotC = settings_.hotThreshold;
  c.countdownS = kCountdownS;
  c.overloadPct = kOverloadPct;
  c.overloadMinutes = kOverloadMinutes;
  c.scheduled = settings_.medScheduled;
  c.startMin = settings_.medStart;
  c.endMin = settings_.medEnd;
  return c;
}

std::int64_t HeatFlow::monoSeconds() const {
  if (deps_.monoSeconds) return deps_.monoSeconds();
  // Milliseconds are cut to whole seconds, so 1999 ms counts as 1; before start() the clock reads
  // 0.
  return elapsed_.isValid() ? elapsed_.elapsed() / 1000 : 0;
}

power::Backend& HeatFlow::power() const { return deps_.power ? *deps_.power : power::backend(); }

void HeatFlow::start() {
  // The clock runs first because applySchedule() can switch meditation, which steps the heat
  // watcher and reads the time.
  elapsed_.start();
  scheduleTimer_->start();
  applySchedule();
}

void HeatFlow::takeView(const Snapshot& snap, const std::vector<ProcSample>& procs) {
  // Stored before watchHot() reads it, and kept afterwards: timer ticks reuse this value until the
  // next view.
  cpuC_ = finiteValue(snap.thermal.cpuC);
  watchHot();
  watchLoad(snap, procs);
}

void HeatFlow::watchHot() {
  // Trust is asked again on every step, so readings that go stale during a countdown reach the
  // watcher as invalid. The 0.0 is only a filler for that case.
  const bool valid = cpuC_.has_value() && deps_.trusted && deps_.trusted();
  const double tempC = valid ? *cpuC_ : 0.0;
  const HotStep step = hotWatcher_.update(meditationConfig(), valid, tempC, monoSeconds());
  if (step.beep) deps_.beep();
  switch (step.kind) {
    case HotStep::Tick: showCountdown(step); break;
    case HotStep::ActNow: {
      // Closed before the power call, so the timer is stopped and the dialog hidden by the time
      // the machine goes down. Action 3 hibernates, any other value sleeps.
      closeCountdown();
      const bool ok = step.action == 3 ? power().hibernateNow() : power().sleepNow();
      if (!ok) powerFailed_ = true;
      break;
    }
    case HotStep::Cancelled: closeCountdown(); break;
    case HotStep::LowerLimit:
      if (!throttleStart(power(), throttleFilePath())) throttleFailed_ = true;
      break;
    case HotStep::RestoreLimit: throttleRestore(power(), throttleFilePath()); break;
    default: break;
  }
}

// The first tick builds the dialog and starts the timer; later ticks only change the text.
void HeatFlow::showCountdown(const HotStep& step) {
  if (!countdownDialog_) {
    auto* dlg = new QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint);
    // Without this, closing the dialog while the main window is hidden could count as the last
    // window closing and quit the program.
    dlg->setAttribute(Qt::WA_QuitOnClose, false);
    dlg->setWindowTitle(T("notif.hot"));
    auto* lay = new QVBoxLayout(dlg);
    countdownLabel_ = new QLabel;
    countdownLabel_->setWordWrap(true);
    countdownLabel_->setMinimumWidth(320);
    lay->addWidget(countdownLabel_);
    auto* cancel = new QPushButton(T("hot.cancel"));
    lay->addWidget(withInfo(cancel, "hotcancel"), 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
    connect(dlg, &QDialog::rejected, this, &HeatFlow::onCountdownCancel);
    // Set before the signal below, since listeners ask countdownDialog() to learn whether it is
    // open.
    countdownDialog_ = dlg;
    dlg->show();
    emit countdownShown(true);
    hotTimer_->start(kTickMs);
  }
  countdownLabel_->setText(
      T(step.action == 3 ? "hot.count.hibernate" : "hot.count.sleep").arg(num(step.secondsLeft, 0)));
}

void HeatFlow::closeCountdown() {
  if (!countdownDialog_) return;
  hotTimer_->stop();
  QDialog* dlg = countdownDialog_;
  countdownDialog_ = nullptr;
  countdownLabel_ = nullptr;
  // Hiding may emit nothing, but a rejection during hide must not come back here.
  dlg->disconnect(this);
  dlg->hide();
  // Deleted later, not at once, because this can run inside a signal of the dialog itself.
  dlg->deleteLater();
  emit countdownShown(false);
}

// Reached through the dialog's rejection, so the button, the Escape key and the title bar's close
// button all end here.
void HeatFlow::onCountdownCancel() {
  hotWatcher_.cancel();
  closeCountdown();
}

QString HeatFlow::countdownText() const {
  return countdownLabel_ ? countdownLabel_->text() : QString();
}

bool HeatFlow::ticking() const { return hotTimer_->isActive(); }

void HeatFlow::applySchedule() {
  if (!settings_.medScheduled) {
    scheduleState_ = -1;
    return;
  }
  const int minute = deps_.minuteOfDay();
  const int inside = inMeditationWindow(meditationConfig(), minute) ? 1 : 0;
  // Only a change of side acts, so a switch by hand lasts until the next edge: turned off at 23:00
  // in a window from 22:00 to 06:00, meditation stays off for the rest of it.
  if (inside == scheduleState_) return;
  scheduleState_ = inside;
  if ((inside == 1) != settings_.meditating) setMeditating(inside == 1);
}

void HeatFlow::scheduleChanged() {
  scheduleState_ = -1;
  applySchedule();
}

void HeatFlow::setMeditating(bool on) {
  settings_.meditating = on;
  QSettings().setValue(QStringLiteral("meditating"), on);
  emit meditatingChanged(on);
  // Steps the watcher under the new mode at once; a failure raised by this step is still part of
  // the report below.
  watchHot();
  if (on) return;
  if (powerFailed_ || throttleFailed_) {
    const QString title = T("notif.hot");
    const QString body = T(powerFailed_ ? "hot.failed" : "hot.throttle.failed");
    // Reported even with notifications off: the user asked for an action
    // that did not happen.
    emit notice(title, body);
  }
  powerFailed_ = false;
  throttleFailed_ = false;
}

void HeatFlow::watchLoad(const Snapshot& snap, const std::vector<ProcSample>& procs) {
  const double ram = ramPercent(snap);
  const auto cpu = finiteValue(snap.load.cpuPercent);
  // With both values unknown the tracker is not stepped at all; with one unknown, that one counts
  // as 0.
  if (ram < 0 && !cpu) return;
  const double ramPct = ram < 0 ? 0 : ram;
  const double cpuPct = cpu ? *cpu : 0;
  const bool fired = overloadTracker_.update(meditationConfig(), ramPct, cpuPct, monoSeconds());
  if (!fired || (cpuPct < kOverloadPct && ramPct < kOverloadPct)) return;
  // Memory takes precedence when both are high: 93.7 % memory and 95 % processor gives the memory
  // text with 93.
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
  // Muted here rather than earlier, so the tracker keeps its state up to date while notices are
  // off or meditation is on.
  if (settings_.notify && !settings_.meditating) emit notice(T("notif.check"), text);
}

void HeatFlow::onSleepRefused() {
  powerFailed_ = true;
  // Ending meditation reports it; when meditation already ended, report now.
  if (!settings_.meditating) setMeditating(false);
}

}  // namespace vl
