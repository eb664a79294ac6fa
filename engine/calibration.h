#pragma once
// Battery calibration: the guided charge / discharge / rest / charge cycle
// tracked from the battery readings of each sample, the gauge-drift check
// that advises it, and the stateless battery helpers of the battery page
// (verdict, power situation, minutes left, health drop).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/battery_history.h"
#include "core/machine_state.h"
#include "core/readings.h"

namespace vl {

struct AlertSink;  // engine/alert_engine.h
struct Config;     // core/config.h

// Why the last calibration stopped.
enum class AbortReason : std::uint8_t {
  None = 0,
  Cancelled = 1,                 // by the user
  ChargedDuringRest = 2,
  UnpluggedDuringFinalCharge = 3,
  RestartOutsideLow = 4,         // restarted in the discharge outside 0-10 %
  BatteryGone = 5,
};

// Calibration steps.
namespace calstep {
constexpr std::int32_t Idle = 0;
constexpr std::int32_t ChargeHold = 1;   // charge to full and hold 2 hours
constexpr std::int32_t Discharge = 2;    // down to the low mark
constexpr std::int32_t Rest = 3;         // 3 hours
constexpr std::int32_t FinalCharge = 4;
constexpr std::int32_t Done = 5;
constexpr std::int32_t Aborted = 6;
}  // namespace calstep

struct Calibration {
  std::int32_t step = calstep::Idle;
  std::int64_t stepStart = 0;    // unix seconds
  std::int64_t fullSince = -1;   // first full moment in step 1; -1 when not full
  double whBefore = 0;           // full-charge Wh at start (0 without a value)
  double whAfter = 0;            // full-charge Wh at the end (0 without a value)
  std::int64_t lastDone = 0;     // end of the last completed calibration; 0 = never
  AbortReason abortReason = AbortReason::None;
  bool reachedLow = false;

  // Steps 1-4.
  bool active() const;

  void start(std::int64_t now, const Battery& battery);
  // Once per sample; does nothing in steps 0, 5 and 6.
  void update(std::int64_t now, const Battery& battery);
  void cancel(AbortReason reason);
  // Judges a step-2 calibration after the machine restarted, from the last
  // heartbeat and the last percent of the previous run.
  void onRestartedDuringDischarge(std::int64_t lastBeat, double lastPercent);
  // Drift known, nothing running, and no calibration in the last 90 days.
  bool shouldSuggest(std::int64_t now, bool drift) const;

  // The calibration block of the engine state, field for field.
  static Calibration fromState(const CalState& state);
  CalState toState() const;
};

// Plugged in for the calibration: the external-power reading when it has a
// value, else the charging reading; false when neither has one.
bool calPluggedIn(const Battery& battery);

// Whether the gauge has drifted: an abrupt end at >= 8 %, or a fall of more
// than 15 points within 1-119 s.
bool gaugeDrift(double lastPercent, bool abruptEnd, double previous, double current,
                int seconds);

// 0 no battery, 1 health not reported, 2 healthy, 3 worn, 4 hot,
// 5 draining while plugged in, 6 slow charging (weak adapter).
int batteryVerdict(const Battery& battery);
// 0 no battery or no external-power reading, 1 on battery, 2 charging from
// >= 30 W, 3 charging from < 30 W, 4 charging with no adapter rating,
// 5 plugged in and not charging, 6 draining while plugged in.
int powerKind(const Battery& battery);
// Minutes to full (charging) or to empty (draining); none beyond 48 hours or
// when the figures are missing.
std::optional<int> minutesLeft(const Battery& battery);

struct HealthDrop {
  std::int32_t drop = 0;    // percentage points, never below 0
  std::int32_t months = 0;  // at least 1 when valid
  bool valid = false;
};
// Health lost between the first and the last usable day points (oldest
// first), when they lie at least 30 days apart.
HealthDrop healthDrop(const std::vector<DayPoint>& points);

// ---- The engine's side of the calibration --------------------------------
// These carry out what the engine does around the calibration on the
// sampling thread; they write alert-free effects (notes, log records, save
// flags) into the sink and keep the state's calibration block current.
// `lowNoteSent` is the engine's "low=15 note of this discharge sent" flag.
// Every state save asked for here is urgent (dirty and urgent together).

// A sample with a battery present and a charge percent.
void calibrationOnSample(Calibration& cal, bool& lowNoteSent, std::int64_t now,
                         const Battery& battery, const Config& config, EngineState& state,
                         AlertSink& out);
// A sample without a battery present (aborts a running calibration).
void calibrationOnNoBattery(Calibration& cal, std::int64_t now, const Battery& battery,
                            EngineState& state, AlertSink& out);
// Start-up: when the machine restarted since the previous run (boot known
// and after the previous heartbeat + 5 s), the abrupt-end drift check and
// the judgement of a calibration left in the discharge.
void calibrationOnStartup(Calibration& cal, const RunInfo& previous, std::int64_t boot,
                          std::int64_t now, EngineState& state, AlertSink& out);
// During the run: a fall of more than 15 points within 1-119 s sets the
// drift flag (once). `seconds` is the time since the previous percent.
void driftOnSample(double previous, double current, std::int64_t seconds,
                   EngineState& state, AlertSink& out);
// The start and cancel commands.
void calibrationStartCommand(Calibration& cal, bool& lowNoteSent, std::int64_t now,
                             const Battery& battery, const Config& config, EngineState& state,
                             AlertSink& out);
void calibrationCancelCommand(Calibration& cal, EngineState& state, AlertSink& out);

}  // namespace vl
