/*
 * Runs a battery calibration as a step machine driven by battery samples: ChargeHold, Discharge,
 * Rest, FinalCharge, then Done, with Aborted reachable from each running step. The free functions
 * at the end feed it samples, restarts and commands, mirror it into EngineState through toState,
 * and ask the sink for an urgent save when the step moves. The drift flag in EngineState is raised
 * at startup or on a sample when the gauge looks unreliable, and a finished calibration clears it.
 * The stateless functions in between judge single battery readings and the health history.
 */
#include "engine/calibration.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/config.h"
#include "core/numfmt.h"
#include "engine/alert_engine.h"
#include "engine/verdict.h"

namespace vl {
namespace {

constexpr double kFullPercent = 99.5;
constexpr double kLowMark = 5.5;
// Sits 2.5 points above kLowMark, so a slight rise of the reading while plugged in does not end
// the rest.
constexpr double kRestChargedAbove = 8.0;
constexpr double kLowNotePercent = 15.0;
constexpr std::int64_t kHoldFullSec = 7200;
constexpr std::int64_t kRestSec = 10800;
constexpr std::int64_t kFinalGraceSec = 601;
constexpr std::int64_t kSuggestAgainSec = 7776000;  // 90 days

// Zero stands for an unknown capacity in whBefore and whAfter.
double whOrZero(const Reading<double>& r) { return finiteValue(r).value_or(0.0); }

void askUrgentSave(AlertSink& out) {
  out.stateDirty = true;
  out.stateUrgent = true;
}

// Calibration notes skip the alert limits but never the notification switch.
void calNote(const Config& config, const char* evidence, AlertSink& out) {
  if (!config.notifyEnabled) return;
  NotifyRequest r;
  r.kind = AlertKind::CalibrationDue;
  r.severity = 0;
  // Both notes share one kind and severity, so only the evidence tells them apart: "save=1" or
  // "low=15".
  r.evidence = evidence;
  r.isSummary = false;
  out.notifyRequests.push_back(std::move(r));
}

void engineLog(std::int64_t now, std::string detail, AlertSink& out) {
  LogLine line;
  line.time = now;
  line.level = LogLevel::Info;
  line.code = ErrCode::Ok;
  line.component = "engine";
  line.detail = std::move(detail);
  out.logs.push_back(std::move(line));
}

}  // namespace

// Relies on the running steps being numbered without gaps from ChargeHold to FinalCharge.
bool Calibration::active() const {
  return step >= calstep::ChargeHold && step <= calstep::FinalCharge;
}

// Works from any step, even a running one, and keeps lastDone, so an aborted run does not lose the
// time of the last finished one. The closing update judges the same reading at once: a full,
// plugged-in battery starts the hold timer now, and an absent battery aborts.
void Calibration::start(std::int64_t now, const Battery& battery) {
  abortReason = AbortReason::None;
  reachedLow = false;
  fullSince = -1;
  whBefore = whOrZero(battery.fullWh);
  whAfter = 0;
  step = calstep::ChargeHold;
  stepStart = now;
  update(now, battery);
}

// Moves at most one step per call. A vanished battery aborts, but a merely missing percentage
// leaves step and timers as they are, so a gap in the readings costs nothing.
void Calibration::update(std::int64_t now, const Battery& battery) {
  if (active() && !battery.present) {
    step = calstep::Aborted;
    abortReason = AbortReason::BatteryGone;
    return;
  }
  const auto pct = finiteValue(battery.percent);
  if (!battery.present || !pct || !active()) return;
  const double p = *pct;
  const bool plugged = calPluggedIn(battery);

  // A wall clock set back would leave a timer's start in the future; the
  // wait then counts again from now instead of never ending.
  switch (step) {
    case calstep::ChargeHold:
      // The hold must be unbroken: one sample unplugged or below 99.5 % resets fullSince to -1.
      // With fullSince at 1000, Discharge begins on the first sample at 8200 or later.
      if (plugged && p >= kFullPercent) {
        if (fullSince < 0 || now < fullSince) fullSince = now;
        if (now - fullSince >= kHoldFullSec) {
          step = calstep::Discharge;
          stepStart = now;
        }
      } else {
        fullSince = -1;
      }
      break;
    case calstep::Discharge:
      if (p <= kLowMark) {
        reachedLow = true;
        step = calstep::Rest;
        stepStart = now;
      }
      break;
    case calstep::Rest:
      if (now < stepStart) stepStart = now;
      // Elapsed time is tested before charging, so a sample arriving after three hours moves on
      // even if the battery has been charged meanwhile.
      if (now - stepStart >= kRestSec) {
        step = calstep::FinalCharge;
        stepStart = now;
      } else if (plugged && p > kRestChargedAbove) {
        step = calstep::Aborted;
        abortReason = AbortReason::ChargedDuringRest;
      }
      break;
    case calstep::FinalCharge:
      if (now < stepStart) stepStart = now;
      if (plugged && p >= kFullPercent) {
        whAfter = whOrZero(battery.fullWh);
        lastDone = now;
        step = calstep::Done;
        stepStart = now;
      } else if (!plugged && p < kFullPercent && now - stepStart >= kFinalGraceSec) {
        // The grace runs from the start of the step, not from the unplugging: later than 601 s
        // into the step, a single unplugged sample below full aborts.
        step = calstep::Aborted;
        abortReason = AbortReason::UnpluggedDuringFinalCharge;
      }
      break;
    default:
      break;
  }
}

void Calibration::cancel(AbortReason reason) {
  step = calstep::Aborted;
  abortReason = reason;
}

// A shutdown at 0 to 10 % counts as having reached the low point. Rest is dated from the last
// beat, so time spent powered off counts towards the three hours. A higher or negative percentage
// aborts.
void Calibration::onRestartedDuringDischarge(std::int64_t lastBeat, double lastPercent) {
  if (step != calstep::Discharge) return;
  if (lastPercent >= 0 && lastPercent <= 10) {
    reachedLow = true;
    step = calstep::Rest;
    stepStart = lastBeat;
  } else {
    step = calstep::Aborted;
    abortReason = AbortReason::RestartOutsideLow;
  }
}

bool Calibration::shouldSuggest(std::int64_t now, bool drift) const {
  if (!drift || active()) return false;
  // Zero means no calibration has finished yet.
  if (lastDone == 0) return true;
  // A clock set back behind the last calibration counts as long enough ago.
  return now < lastDone || now - lastDone >= kSuggestAgainSec;
}

// Must mirror toState field by field; a field added to only one of them is lost on a save and
// reload.
Calibration Calibration::fromState(const CalState& s) {
  Calibration c;
  c.step = s.step;
  c.stepStart = s.stepStart;
  c.fullSince = s.fullSince;
  c.whBefore = s.whBefore;
  c.whAfter = s.whAfter;
  c.lastDone = s.lastDone;
  c.abortReason = static_cast<AbortReason>(s.abortReason);
  c.reachedLow = s.reachedLow;
  return c;
}

CalState Calibration::toState() const {
  CalState s;
  s.step = step;
  s.stepStart = stepStart;
  s.fullSince = fullSince;
  s.whBefore = whBefore;
  s.whAfter = whAfter;
  s.lastDone = lastDone;
  s.abortReason = static_cast<std::uint8_t>(abortReason);
  s.reachedLow = reachedLow;
  return s;
}

// The adapter reading wins and charging is only the fallback. With both unknown the battery counts
// as unplugged, which breaks a full-charge hold.
bool calPluggedIn(const Battery& battery) {
  if (battery.onAc.value) return *battery.onAc.value;
  if (battery.charging.value) return *battery.charging.value;
  return false;
}

// Two separate tests: power lost with at least 8 % still shown, or a fall of more than 15 points
// within 1 to 119 s. From 60 to 44 in a minute is drift, from 60 to 45 is not.
bool gaugeDrift(double lastPercent, bool abruptEnd, double previous, double current,
                int seconds) {
  if (abruptEnd && lastPercent >= 8) return true;
  return seconds >= 1 && seconds <= 119 && previous - current > 15;
}

// The first match wins, so the order ranks the findings: heat, then draining on mains, then worn
// health, then a weak adapter. A battery at 42 °C with 70 % health gives 4, not 3.
int batteryVerdict(const Battery& b) {
  if (!b.present) return 0;
  const auto temp = finiteValue(b.tempC);
  const auto rate = finiteValue(b.rateW);
  const auto adapter = finiteValue(b.adapterW);
  const auto health = batteryHealthPercent(b);
  const bool onAc = b.onAc.value.value_or(false);
  const bool charging = b.charging.value.value_or(false);
  if (temp && *temp > 40) return 4;
  if (onAc && rate && *rate < -0.5) return 5;
  if (health && *health < 80) return 3;
  if (onAc && charging && adapter && *adapter < 30) return 6;
  if (health) return 2;
  return 1;
}

int powerKind(const Battery& b) {
  if (!b.present || !b.onAc.value) return 0;
  if (!*b.onAc.value) return 1;
  const auto rate = finiteValue(b.rateW);
  if (rate && *rate < -0.5) return 6;
  if (!b.charging.value.value_or(false)) return 5;
  const auto adapter = finiteValue(b.adapterW);
  if (!adapter) return 4;
  return *adapter >= 30 ? 2 : 3;
}

// Positive rate means charging, so the energy is what is missing to full; otherwise it is what
// remains. With 30 of 50 Wh, +20 W gives 60 minutes and -10 W gives 180.
std::optional<int> minutesLeft(const Battery& b) {
  if (!b.present) return std::nullopt;
  const auto rate = finiteValue(b.rateW);
  if (!rate || std::fabs(*rate) < 0.5) return std::nullopt;
  const auto remaining = finiteValue(b.nowWh);
  if (!remaining) return std::nullopt;
  double energy = 0;
  if (*rate > 0) {
    const auto full = finiteValue(b.fullWh);
    if (!full) return std::nullopt;
    energy = *full - *remaining;
  } else {
    energy = *remaining;
  }
  if (!(energy > 0)) return std::nullopt;
  const double minutes = energy / std::fabs(*rate) * 60.0;
  // Negated comparisons also reject NaN, and the 48-hour limit keeps the cast to int in range.
  if (!(minutes <= 2880.0)) return std::nullopt;
  return static_cast<int>(std::round(minutes));
}

HealthDrop healthDrop(const std::vector<DayPoint>& points) {
  auto counts = [](const DayPoint& p) {
    return std::isfinite(p.fullWh) && std::isfinite(p.designWh) && p.fullWh > 0 &&
           p.designWh > 0;
  };
  const DayPoint* first = nullptr;
  const DayPoint* last = nullptr;
  for (const auto& p : points) {
    if (!counts(p)) continue;
    if (!first) first = &p;
    last = &p;
  }
  // Needs two usable points at least 30 days apart. Going from 57 to 54 Wh of a 60 Wh design over
  // 100 days gives a drop of 5 points in 3 months; a gain is reported as 0.
  if (!first || first == last) return {};
  const std::int64_t days = std::llabs(daysFromDate(last->date) - daysFromDate(first->date));
  if (days < 30) return {};
  const double h1 = first->fullWh / first->designWh * 100.0;
  const double h2 = last->fullWh / last->designWh * 100.0;
  HealthDrop r;
  const double d = std::round(h1 - h2);
  r.drop = d > 0 ? static_cast<std::int32_t>(d) : 0;
  const double m = std::round(static_cast<double>(days) / 30.0);
  r.months = m < 1 ? 1 : static_cast<std::int32_t>(m);
  r.valid = true;
  return r;
}

void calibrationOnSample(Calibration& cal, bool& lowNoteSent, std::int64_t now,
                         const Battery& battery, const Config& config, EngineState& state,
                         AlertSink& out) {
  const auto pct = finiteValue(battery.percent);
  if (!battery.present || !pct) return;
  const std::int32_t before = cal.step;
  cal.update(now, battery);
  if (cal.step != before) {
    if (cal.step == calstep::Done) state.drift = false;
    askUrgentSave(out);
    if (cal.step == calstep::Discharge) calNote(config, "save=1", out);
    // Cleared on each step change, so the low note goes out once per discharge.
    lowNoteSent = false;
  }
  if (cal.step == calstep::Discharge && *pct <= kLowNotePercent && !lowNoteSent) {
    calNote(config, "low=15", out);
    lowNoteSent = true;
  }
  state.cal = cal.toState();
}

void calibrationOnNoBattery(Calibration& cal, std::int64_t now, const Battery& battery,
                            EngineState& state, AlertSink& out) {
  if (!cal.active()) return;
  cal.update(now, battery);
  state.cal = cal.toState();
  askUrgentSave(out);
}

void calibrationOnStartup(Calibration& cal, const RunInfo& previous, std::int64_t boot,
                          std::int64_t now, EngineState& state, AlertSink& out) {
  // Goes on only if the machine booted more than 5 s after the last beat; a restart of the program
  // alone changes nothing here.
  if (boot <= 0 || !previous.present || boot <= previous.beat + 5) return;
  const bool abrupt = !previous.clean && !state.lastOnAc;
  if (!state.drift && gaugeDrift(state.lastPercent, abrupt, 0, 0, 0)) {
    state.drift = true;
    askUrgentSave(out);
    engineLog(now, "drift startup pct=" + formatFixed(1, state.lastPercent), out);
  }
  if (cal.step == calstep::Discharge) {
    cal.onRestartedDuringDischarge(previous.beat, state.lastPercent);
    state.cal = cal.toState();
    askUrgentSave(out);
    engineLog(now, "cal restart during discharge", out);
  }
}

void driftOnSample(double previous, double current, std::int64_t seconds, EngineState& state,
                   AlertSink& out) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  constexpr std::int64_t kMin = std::numeric_limits<int>::min();
  // Clamped before narrowing: a gap of 4294967356 s could otherwise wrap to 60 and pass as a quick
  // fall.
  const int s = static_cast<int>(seconds > kMax ? kMax : seconds < kMin ? kMin : seconds);
  if (state.drift || !gaugeDrift(0, false, previous, current, s)) return;
  state.drift = true;
  askUrgentSave(out);
}

void calibrationStartCommand(Calibration& cal, bool& lowNoteSent, std::int64_t now,
                             const Battery& battery, const Config& config, EngineState& state,
                             AlertSink& out) {
  cal.start(now, battery);
  state.cal = cal.toState();
  lowNoteSent = false;
  askUrgentSave(out);
  calNote(config, "save=1", out);
}

void calibrationCancelCommand(Calibration& cal, EngineState& state, AlertSink& out) {
  if (!cal.active()) return;
  cal.cancel(AbortReason::Cancelled);
  state.cal = cal.toState();
  askUrgentSave(out);
}

}  // namespace vl
