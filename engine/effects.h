#pragma once
// What one engine call asks the sampling thread to carry out: alert lines to
// append, notifications to deliver, log records, the day's battery point,
// and whether the companion status and the engine state must be rewritten.

#include <optional>
#include <vector>

#include "core/alert.h"
#include "core/battery_history.h"
#include "core/log.h"
#include "engine/alert_engine.h"
#include "engine/verdict.h"

namespace vl {

struct Effects {
  Verdict verdict;                            // after this call; sentence in Vietnamese
  std::vector<AlertEvent> events;             // for the alert history file
  std::vector<NotifyRequest> notifyRequests;  // for the notification sink
  bool hubDirty = false;                      // rewrite the companion status
  bool stateDirty = false;                    // save the machine-state file
  bool stateUrgent = false;                   // ... without waiting for the save interval
  std::optional<DayPoint> day;                // the day's battery capacity point
  std::vector<LogLine> logs;                  // for the logger

  // A sink writing into this value. It refers to the members, so it must not
  // outlive this object nor be used after the object is moved.
  AlertSink sink() { return AlertSink{events, notifyRequests, logs, stateDirty, stateUrgent}; }
};

}  // namespace vl
