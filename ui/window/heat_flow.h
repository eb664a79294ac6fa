#pragma once
// The window's side of the over-heat, meditation and overload flow: it feeds
// the heat and overload deciders with the latest readings and its monotonic
// clock, carries out their decisions with the power actions, keeps the
// meditation time window, and shows the over-heat countdown. What the user
// should be told leaves as signals; the window decides how it is shown.
//
// GUI thread only.

#include <QObject>
#include <QString>

#include <QElapsedTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/readings.h"
#include "engine/hot_watcher.h"
#include "engine/overload_tracker.h"
#include "ui/window/window_deps.h"
#include "ui/window/window_settings.h"

class QDialog;
class QLabel;
class QTimer;

namespace vl {

namespace power {
class Backend;
}

class HeatFlow : public QObject {
  Q_OBJECT

 public:
  // The machine's own by default, as in WindowDeps.
  struct Deps {
    // Whole seconds of the deciders' monotonic clock; empty: the flow's own,
    // started by start().
    std::function<std::int64_t()> monoSeconds;
    std::function<int()> minuteOfDay = localMinuteOfDay;
    std::function<void()> beep = systemBeep;
    std::shared_ptr<power::Backend> power;  // null: the process's own
    // Whether the latest readings can be trusted now: a view has arrived
    // and the service answers and is not stale. Empty: never.
    std::function<bool()> trusted;
  };

  // `settings` are the window's preferences, read on every step; the flow
  // writes only `meditating`. They outlive the flow.
  HeatFlow(WindowSettings& settings, Deps deps, QObject* parent = nullptr);
  ~HeatFlow() override;

  MeditationConfig meditationConfig() const;
  // Starts the monotonic clock and the schedule timer, and applies the
  // schedule once.
  void start();
  // A new view: the heat watcher, then the overload tracker. `procs` is the
  // last non-empty process list.
  void takeView(const Snapshot& snap, const std::vector<ProcSample>& procs);
  void watchHot();
  void watchLoad(const Snapshot& snap, const std::vector<ProcSample>& procs);
  void showCountdown(const HotStep& step);
  void closeCountdown();
  void onCountdownCancel();
  void applySchedule();
  // The time window's start or end changed: the state of the moment is
  // applied at once.
  void scheduleChanged();
  void setMeditating(bool on);
  // A sleep request that went out was refused: reported like a failed one.
  void onSleepRefused();

  // The countdown dialog while it is shown, else null.
  QDialog* countdownDialog() const { return countdownDialog_; }
  QString countdownText() const;
  // The one-second timer that drives the countdown runs.
  bool ticking() const;
  std::int32_t scheduleState() const { return scheduleState_; }
  bool powerFailed() const { return powerFailed_; }
  bool throttleFailed() const { return throttleFailed_; }
  const HotWatcher& hotWatcher() const { return hotWatcher_; }
  const OverloadTracker& overloadTracker() const { return overloadTracker_; }

 signals:
  // A notice for the user; the window applies the desktop's rules.
  void notice(const QString& title, const QString& body);
  // Meditation was switched, by hand or by the time window.
  void meditatingChanged(bool on);
  // The countdown dialog opened or closed: while it is open the window
  // counts as visible to the sampler.
  void countdownShown(bool open);

 private:
  std::int64_t monoSeconds() const;
  power::Backend& power() const;

  WindowSettings& settings_;
  Deps deps_;
  std::optional<double> cpuC_;  // of the latest view
  HotWatcher hotWatcher_;
  OverloadTracker overloadTracker_;
  QElapsedTimer elapsed_;
  QTimer* hotTimer_ = nullptr;
  QTimer* scheduleTimer_ = nullptr;
  std::int32_t scheduleState_ = -1;  // -1 not known, 0 outside the time window, 1 inside
  QDialog* countdownDialog_ = nullptr;
  QLabel* countdownLabel_ = nullptr;
  bool powerFailed_ = false;
  bool throttleFailed_ = false;
};

}  // namespace vl
