#pragma once
// The eight alert kinds: each kind's condition on a snapshot, the per-kind
// sample counters that give every kind its own hysteresis, the notification
// limits (daily count, global and per-kind gaps, quiet hours) and the
// summary after quiet hours. Pure logic: no I/O, no locks; every change
// leaves through an AlertSink as an event, a log record or a notification
// request.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/readings.h"
#include "engine/calibration.h"

namespace vl {

// One notification for the window.
struct NotifyRequest {
  AlertKind kind = AlertKind::CpuHot;
  std::uint8_t severity = 0;
  std::string evidence;
  bool isSummary = false;
};

// One kind's condition on a sample.
struct AlertCond {
  std::int32_t openAt = -1;  // severity to be open at now; -1: open condition fails
  std::int32_t keepAt = -1;  // highest severity it may keep; -1: close
  std::string evidence;      // "k=v;k=v"; empty when the readings are missing
};

// Where the alert logic and the engine's calibration side put their output.
// The engine binds it to the matching members of its effects value, so the
// entries keep the order in which they were produced.
struct AlertSink {
  std::vector<AlertEvent>& events;
  std::vector<NotifyRequest>& notifyRequests;
  std::vector<LogLine>& logs;
  bool& stateDirty;
  bool& stateUrgent;
};

// Storage plus a sink bound to it, for callers that collect on their own.
struct AlertOutput {
  std::vector<AlertEvent> events;
  std::vector<NotifyRequest> notifyRequests;
  std::vector<LogLine> logs;
  bool stateDirty = false;
  bool stateUrgent = false;
  AlertSink sink() { return AlertSink{events, notifyRequests, logs, stateDirty, stateUrgent}; }
};

// The condition of one kind. `state` gives pluggedSince and the drift flag,
// already updated by the same sample; `cal` the calibration. The
// calibration advice needs a battery present in the snapshot.
AlertCond alertCondition(AlertKind kind, const Snapshot& snapshot, std::int64_t now,
                         const EngineState& state, const Calibration& cal);

// Consecutive samples needed to open or raise to `target`, and to lower or close.
int samplesToRaise(AlertKind kind, int target);
int samplesToLower(AlertKind kind);

// 0 when not active, else 2 for severity 2, 1 for 1, 0 otherwise.
int levelFor(Severity severity, bool active);

class AlertEngine {
 public:
  // `alerts`: the alert history in file order; the next id follows the
  // largest loaded one. The clock must outlive the engine.
  AlertEngine(const Clock& clock, std::vector<Alert> alerts);

  // One kind's step on one sample.
  void runAlert(AlertKind kind, const AlertCond& cond, std::int64_t now, const Config& config,
                EngineState& state, AlertSink& out);
  // The notification limits; adds a request when they all pass.
  void notifyCandidate(AlertKind kind, Severity severity, const std::string& evidence,
                       std::int64_t now, const Config& config, EngineState& state,
                       AlertSink& out);
  // End of quiet hours (minute timer): when quiet was on at the previous
  // evaluation, is off now and notifications are on, one summary of the
  // open severity-2 alert of the lowest kind.
  void quietSummary(bool wasQuiet, bool quietNow, std::int64_t now, const Config& config,
                    EngineState& state, AlertSink& out);
  // Marks every alert not yet seen, adding a "seen" event for each.
  void markAlertsSeen(std::int64_t now, AlertSink& out);

  // Copies of the open alerts, in list order.
  std::vector<Alert> activeAlerts() const;
  // Copies of the alerts closed at or after now - days x 86400, in list order.
  std::vector<Alert> recentAlerts(int days, std::int64_t now) const;
  // The first open alert of a kind.
  std::optional<Alert> openOf(AlertKind kind) const;

  const std::vector<Alert>& alerts() const { return alerts_; }
  std::uint32_t nextId() const { return nextId_; }
  int up(AlertKind kind) const { return up_[index(kind)]; }
  int down(AlertKind kind) const { return down_[index(kind)]; }

 private:
  static std::size_t index(AlertKind kind);
  Alert* openAlert(AlertKind kind);
  void log(std::int64_t now, std::string detail, AlertSink& out) const;

  const Clock& clock_;
  std::vector<Alert> alerts_;
  std::uint32_t nextId_ = 1;
  std::array<int, kAlertKindCount> up_{};
  std::array<int, kAlertKindCount> down_{};
  std::array<std::optional<std::int64_t>, kAlertKindCount> kindNotified_{};
};

}  // namespace vl
