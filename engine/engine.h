#pragma once
// The rule engine: fed the previous run record, every snapshot, a minute
// timer and the window's commands, it keeps the alerts, the app window, the
// calibration and the engine state, and answers every call with the Effects
// the sampling thread must carry out. It does no input or output of its own
// and is used by the sampling thread alone.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/machine_state.h"
#include "core/readings.h"
#include "core/update_state.h"
#include "engine/alert_engine.h"
#include "engine/app_load.h"
#include "engine/calibration.h"
#include "engine/effects.h"
#include "engine/hub_channel.h"
#include "engine/verdict.h"

namespace vl {

class Engine {
 public:
  using Cond = AlertCond;

  // Seconds of process lists the app window keeps.
  static constexpr std::int32_t kAppWindowSeconds = 600;

  // `alerts`: the alert history in file order. The clock must outlive the
  // engine.
  Engine(const Config& config, const EngineState& state, std::vector<Alert> alerts,
         const Clock& clock);

  // Once, right after construction, with the previous run's record.
  Effects onStartup(const RunInfo& previous);
  // After every successful read.
  Effects onSample(const Snapshot& snapshot);
  // Every 60 seconds.
  Effects onTimer();

  // Commands.
  Effects setConfig(const Config& config);
  Effects setUpdate(const UpdateState& update);
  Effects calibrationStart(const Battery& battery);
  Effects calibrationCancel();
  Effects markAlertsSeen();

  // View building.
  std::vector<Alert> activeAlerts() const;
  std::vector<Alert> recentAlerts(int days) const;
  // Only with a battery present in the last sample; false before the first.
  bool calibrationSuggested() const;
  HubStatus hubStatus() const;
  // The live verdict over the open alerts and the main app.
  Verdict verdictNow() const;

  // Copies the calibration into the engine state's calibration block.
  void syncCal();

  // The alert steps, one kind at a time. Non-finite readings count as
  // missing.
  Cond condition(AlertKind kind, const Snapshot& snapshot, std::int64_t now) const;
  void runAlert(AlertKind kind, const Cond& cond, std::int64_t now, Effects& effects);
  void notifyCandidate(AlertKind kind, Severity severity, const std::string& evidence,
                       std::int64_t now, Effects& effects);
  std::optional<Alert> openOf(AlertKind kind) const;

  // Read access for the sampling thread and the tests.
  const Config& config() const { return config_; }
  const EngineState& state() const { return state_; }
  const Calibration& calibration() const { return cal_; }
  const std::vector<Alert>& alerts() const { return alerts_.alerts(); }
  // The app window; the view carries its top(30).
  const TopTracker& tracker() const { return tracker_; }
  const std::string& mainApp() const { return mainApp_; }
  bool quiet() const { return quiet_; }

 private:
  void finishVerdict(Effects& effects);
  std::optional<Severity> openSeverity() const;
  bool quietAt(std::int64_t now) const;

  Config config_;
  EngineState state_;
  AlertEngine alerts_;  // the alert list, next id, counters, per-kind times
  const Clock& clock_;
  TopTracker tracker_;
  Calibration cal_;
  bool quiet_ = false;
  bool lowNoteSent_ = false;
  bool hasLastVerdict_ = false;
  bool batteryPresent_ = false;  // in the last sample
  double lastPercentSeen_ = -1;
  std::int64_t lastPercentTime_ = 0;
  std::string mainApp_;
  Verdict lastVerdict_;
  std::optional<Severity> lastSeverity_;
};

}  // namespace vl
