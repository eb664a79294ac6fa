/*
 * Takes samples, timer ticks and user commands and turns each into an Effects value for the caller
 * to carry out. onSample does most of the work: it cleans the readings, feeds the app tracker,
 * passes the battery through the drift and calibration steps, and then runs the alert kinds on the
 * updated state. The calibration lives in cal_ and is mirrored into state_ for saving. The last
 * verdict and severity are kept to tell when the companion status must be rewritten.
 */
#include "engine/engine.h"

#include <cmath>
#include <utility>

namespace vl {

namespace {

// A broken sensor may hand over NaN or an infinity; such a reading must
// never reach a decision, an evidence text or a sentence.
void dropNonFinite(Reading<double>& r) {
  // A reading that is already missing is left alone and keeps its own reason.
  if (r.value && !std::isfinite(*r.value)) r.clear(missing::NotAvailable);
}

// The snapshot's readings without the process list (only the app window
// reads that), with non-finite figures counted as missing.
Snapshot readingsOf(const Snapshot& s) {
  // Copied field by field, so a field added to Snapshot stays at its default for the alert
  // conditions until it is copied here too.
  Snapshot c;
  c.unixTime = s.unixTime;
  c.parts = s.parts;
  c.quality = s.quality;
  c.incomplete = s.incomplete;
  c.battery = s.battery;
  c.thermal = s.thermal;
  c.load = s.load;
  Battery& b = c.battery;
  // The pointers refer to the copy, so the caller's snapshot is not changed. A new floating-point
  // reading needs an entry here to be covered.
  for (Reading<double>* r : {&b.percent, &b.designWh, &b.fullWh, &b.nowWh, &b.rateW,
                             &b.adapterW, &b.tempC, &c.thermal.cpuC, &c.thermal.zoneC,
                             &c.thermal.perfPercent, &c.load.cpuPercent}) {
    dropNonFinite(*r);
  }
  return c;
}

// One sign is enough, and a missing reading is no sign: 84 degrees, no OS level and 89 %
// performance count as hot through the last test alone.
bool isHot(const Snapshot& s) {
  const auto& th = s.thermal;
  if (th.cpuC.value && *th.cpuC.value >= 85) return true;
  if (th.osLevel.value && *th.osLevel.value >= 1) return true;
  if (th.perfPercent.value && *th.perfPercent.value < 90) return true;
  return false;
}

}  // namespace

Engine::Engine(const Config& config, const EngineState& state, std::vector<Alert> alerts,
               const Clock& clock)
    : config_(config),
      state_(state),
      alerts_(clock, std::move(alerts)),
      clock_(clock),
      tracker_(kAppWindowSeconds),
      cal_(Calibration::fromState(state.cal)) {
  // Seeded from the clock so the first onTimer sees a change only if quiet hours began or ended
  // since construction.
  quiet_ = quietAt(clock_.nowUnix());
}

bool Engine::quietAt(std::int64_t now) const {
  return inQuietHours(clock_.local(now), config_);
}

// Called after the calibration functions so that the block to be saved agrees with cal_ whichever
// path they took.
void Engine::syncCal() { state_.cal = cal_.toState(); }

Verdict Engine::verdictNow() const { return verdictFromAlerts(alerts_.alerts(), mainApp_); }

// Relies on the Severity values rising with gravity. Empty when no alert is open, which
// finishVerdict treats as a state of its own.
std::optional<Severity> Engine::openSeverity() const {
  std::optional<Severity> best;
  for (const Alert& a : alerts_.alerts()) {
    if (!a.isOpen()) continue;
    if (!best || static_cast<int>(a.severity) > static_cast<int>(*best)) best = a.severity;
  }
  return best;
}

Effects Engine::onStartup(const RunInfo& previous) {
  Effects fx;
  const std::int64_t now = clock_.nowUnix();
  const std::int64_t boot = clock_.bootTime();
  // A boot later than the last heartbeat means the machine itself restarted, not just the program.
  // The 5 s absorb small clock differences: with a beat at 1000, a boot at 1005 does not count and
  // one at 1006 does.
  if (boot > 0 && previous.present && boot > previous.beat + 5) {
    AlertSink out = fx.sink();
    calibrationOnStartup(cal_, previous, boot, now, state_, out);
    syncCal();
  }
  fx.verdict = verdictNow();
  // Stored as the baseline, so the first sample is compared with it instead of marking the status
  // dirty outright.
  lastVerdict_ = fx.verdict;
  hasLastVerdict_ = true;
  return fx;
}

Effects Engine::onSample(const Snapshot& snapshot) {
  Effects fx;
  AlertSink out = fx.sink();
  const std::int64_t now = clock_.nowUnix();
  const Snapshot s = readingsOf(snapshot);
  const bool hot = isHot(s);

  // The list comes from the raw snapshot because the cleaned copy has none. Without the parts
  // test, a sample that did not read processes would enter the window as one with no apps.
  if (snapshot.parts & kPartProcesses) tracker_.add(now, snapshot.processes, hot);
  const std::vector<AppLoad> top = tracker_.top(1);
  mainApp_ = top.empty() ? std::string() : top.front().name;

  const Battery& bat = s.battery;
  batteryPresent_ = bat.present;
  if (bat.present && bat.percent.value) {
    const double p = *bat.percent.value;
    if (lastPercentSeen_ >= 0) {
      driftOnSample(lastPercentSeen_, p, now - lastPercentTime_, state_, out);
    }
    // Moved on only after the drift check, and only by samples with a percent, so the time spans
    // gaps: 60 % at second 100, nothing at 130 and 40 % at 160 reach driftOnSample as a fall of 20
    // points in 60 s.
    lastPercentSeen_ = p;
    lastPercentTime_ = now;

    // A missing reading counts as plugged in here, but not for pluggedSince below, which needs a
    // definite yes.
    const bool onAc = bat.onAc.value ? *bat.onAc.value : true;
    // Smaller moves wait for onTimer, which marks the state dirty on every call.
    if (std::fabs(p - state_.lastPercent) >= 1 || onAc != state_.lastOnAc) fx.stateDirty = true;
    state_.lastPercent = p;
    state_.lastOnAc = onAc;

    if (bat.onAc.value && *bat.onAc.value) {
      // Set only on the change to plugged in, so it keeps the start of the stretch; 0 means not
      // plugged in.
      if (state_.pluggedSince == 0) {
        state_.pluggedSince = now;
        fx.stateDirty = true;
      }
    } else if (state_.pluggedSince != 0) {
      state_.pluggedSince = 0;
      fx.stateDirty = true;
    }

    calibrationOnSample(cal_, lowNoteSent_, now, bat, config_, state_, out);
    syncCal();

    const auto full = bat.fullWh.value;
    const auto design = bat.designWh.value;
    if (full && design && *full > 0 && *design > 0) {
      const std::string date = clock_.local(now).dateIso();
      // One point per local date, taken from the first sample of the day with both capacities
      // above zero. histDay is part of the engine state, so a restart with that state saved adds
      // no second point.
      if (date != state_.histDay) {
        DayPoint d;
        d.date = date;
        d.fullWh = *full;
        d.designWh = *design;
        // -1 marks an unknown cycle count, as 0 is a possible one.
        d.cycles = bat.cycles.value ? *bat.cycles.value : -1;
        d.estimated = (bat.fullWh.estimated || bat.designWh.estimated) ? 1 : 0;
        fx.day = std::move(d);
        state_.histDay = date;
        fx.stateDirty = true;
      }
    }
  } else if (!bat.present) {
    // A battery that is present but gives no percent reaches neither branch, and its calibration
    // stays as it is.
    if (cal_.active()) {
      calibrationOnNoBattery(cal_, now, bat, state_, out);
      syncCal();
      fx.stateDirty = true;
      fx.stateUrgent = true;
    }
  }

  // Must follow the battery block, since alertCondition reads the state_ and cal_ it has just
  // updated. The cast needs the alert kinds numbered from 0 without gaps.
  for (int k = 0; k < kAlertKindCount; ++k) {
    const auto kind = static_cast<AlertKind>(k);
    alerts_.runAlert(kind, alertCondition(kind, s, now, state_, cal_), now, config_, state_, out);
  }

  finishVerdict(fx);
  return fx;
}

// Compares with the baseline and then replaces it. The timer and command calls fill in a verdict
// without moving the baseline, so a change they cause is still noticed at the next sample.
void Engine::finishVerdict(Effects& fx) {
  fx.verdict = verdictNow();
  const std::optional<Severity> sev = openSeverity();
  if (!hasLastVerdict_) {
    fx.hubDirty = true;
  } else if (sev != lastSeverity_ || fx.verdict.level != lastVerdict_.level ||
             fx.verdict.reason != lastVerdict_.reason ||
             fx.verdict.sentence != lastVerdict_.sentence) {
    fx.hubDirty = true;
  }
  lastSeverity_ = sev;
  lastVerdict_ = fx.verdict;
  hasLastVerdict_ = true;
}

Effects Engine::onTimer() {
  Effects fx;
  AlertSink out = fx.sink();
  const std::int64_t now = clock_.nowUnix();
  const bool quietNow = quietAt(now);
  // Needs both the old and the new quiet state, so it runs before quiet_ is replaced: true then
  // false means quiet hours have just ended.
  alerts_.quietSummary(quiet_, quietNow, now, config_, state_, out);
  if (quietNow != quiet_) fx.hubDirty = true;
  quiet_ = quietNow;
  // Saved every minute so the run heartbeat stays current.
  fx.stateDirty = true;
  fx.verdict = verdictNow();
  return fx;
}

Effects Engine::setConfig(const Config& config) {
  Effects fx;
  config_ = config;
  // New settings may move the quiet hours; without this, hubStatus would give the old state until
  // the next onTimer.
  const bool quietNow = quietAt(clock_.nowUnix());
  if (quietNow != quiet_) fx.hubDirty = true;
  quiet_ = quietNow;
  fx.verdict = verdictNow();
  return fx;
}

Effects Engine::setUpdate(const UpdateState& update) {
  Effects fx;
  state_.update = update;
  fx.stateDirty = true;
  fx.verdict = verdictNow();
  return fx;
}

Effects Engine::calibrationStart(const Battery& battery) {
  Effects fx;
  AlertSink out = fx.sink();
  Battery b = battery;
  // This battery comes straight from the caller and not through readingsOf, so it is cleaned here.
  for (Reading<double>* r : {&b.percent, &b.designWh, &b.fullWh, &b.nowWh, &b.rateW,
                             &b.adapterW, &b.tempC}) {
    dropNonFinite(*r);
  }
  calibrationStartCommand(cal_, lowNoteSent_, clock_.nowUnix(), b, config_, state_, out);
  syncCal();
  fx.verdict = verdictNow();
  return fx;
}

Effects Engine::calibrationCancel() {
  Effects fx;
  AlertSink out = fx.sink();
  calibrationCancelCommand(cal_, state_, out);
  syncCal();
  fx.verdict = verdictNow();
  return fx;
}

Effects Engine::markAlertsSeen() {
  Effects fx;
  AlertSink out = fx.sink();
  alerts_.markAlertsSeen(clock_.nowUnix(), out);
  fx.verdict = verdictNow();
  return fx;
}

std::vector<Alert> Engine::activeAlerts() const { return alerts_.activeAlerts(); }

std::vector<Alert> Engine::recentAlerts(int days) const {
  return alerts_.recentAlerts(days, clock_.nowUnix());
}

bool Engine::calibrationSuggested() const {
  return batteryPresent_ && cal_.shouldSuggest(clock_.nowUnix(), state_.drift);
}

HubStatus Engine::hubStatus() const {
  // Any setting other than "en" falls back to Vietnamese.
  const Lang lang = config_.lang == "en" ? Lang::En : Lang::Vi;
  const std::int64_t until = quiet_ ? quietEndsAt(clock_.nowUnix(), clock_, config_) : 0;
  return hubStatusFrom(verdictNow(), openSeverity(), quiet_, until, lang);
}

// Cleans the snapshot as onSample does, so a raw one gives the same answer.
Engine::Cond Engine::condition(AlertKind kind, const Snapshot& snapshot, std::int64_t now) const {
  return alertCondition(kind, readingsOf(snapshot), now, state_, cal_);
}

// Leaves effects.verdict as it was; only onSample goes on to finishVerdict.
void Engine::runAlert(AlertKind kind, const Cond& cond, std::int64_t now, Effects& effects) {
  AlertSink out = effects.sink();
  alerts_.runAlert(kind, cond, now, config_, state_, out);
}

void Engine::notifyCandidate(AlertKind kind, Severity severity, const std::string& evidence,
                             std::int64_t now, Effects& effects) {
  AlertSink out = effects.sink();
  alerts_.notifyCandidate(kind, severity, evidence, now, config_, state_, out);
}

std::optional<Alert> Engine::openOf(AlertKind kind) const { return alerts_.openOf(kind); }

}  // namespace vl
