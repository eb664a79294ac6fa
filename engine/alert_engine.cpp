/*
 * Turns each snapshot into alert conditions and keeps the list of alerts that follows from them. A
 * condition carries two levels: openAt, which the reading is bad enough to open or raise, and
 * keepAt, a usually more lenient one that holds an open alert. runAlert counts samples against
 * these levels, then opens, raises, lowers or closes the alert of that kind. Events, log lines and
 * notification requests are only appended to the caller's sink. Notification limits live partly in
 * EngineState, which the caller passes in, and partly in the engine itself.
 */
#include "engine/alert_engine.h"

#include <utility>

#include "core/numfmt.h"
#include "engine/verdict.h"

namespace vl {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int32_t kMaxPerDay = 6;
constexpr std::int64_t kGapSec = 3600;
// Serious alerts wait this shorter time after the last notification of another kind; a repeat of
// the same kind still waits kGapSec.
constexpr std::int64_t kSeriousGapSec = 900;
constexpr std::int64_t kPluggedLongSec = 3 * kDay;

std::string fmt1(double v) { return formatFixed(1, v); }

// The wall clock can be set back: a time in the future counts as long ago.
bool gapPassed(std::int64_t now, std::int64_t since, std::int64_t gap) {
  const std::int64_t age = now - since;
  return age < 0 || age >= gap;
}

AlertCond missingReadings() { return AlertCond{}; }

AlertCond cpuHot(const Snapshot& s) {
  const auto t = finiteValue(s.thermal.cpuC);
  if (!t) return missingReadings();
  AlertCond c;
  c.openAt = *t >= 95 ? 2 : *t >= 85 ? 1 : -1;
  // The keep limits lie 3 degrees below the open ones, so a reading that wavers around a limit
  // does not flip the alert. At 93 a level 2 alert stays at 2, though 93 alone would open only
  // level 1.
  c.keepAt = *t >= 92 ? 2 : *t >= 82 ? 1 : -1;
  c.evidence = "cpuC=" + fmt1(*t);
  return c;
}

AlertCond throttling(const Snapshot& s) {
  const auto p = finiteValue(s.thermal.perfPercent);
  const auto load = finiteValue(s.load.cpuPercent);
  if (!p || !load) return missingReadings();
  AlertCond c;
  // Low performance counts only under load: 60 percent performance at 10 percent load opens
  // nothing, as an idle processor may simply be running slowly.
  c.openAt = (*p < 85 && *load >= 50) ? 1 : -1;
  c.keepAt = (*p < 90 && *load >= 40) ? 1 : -1;
  c.evidence = "perf=" + fmt1(*p) + ";cpu=" + fmt1(*load);
  // The temperature is extra evidence; its absence does not stop the alert.
  if (const auto t = finiteValue(s.thermal.cpuC)) c.evidence += ";cpuC=" + fmt1(*t);
  return c;
}

AlertCond osThermal(const Snapshot& s) {
  const auto& l = s.thermal.osLevel.value;
  if (!l) return missingReadings();
  AlertCond c;
  c.openAt = *l >= 2 ? 2 : *l == 1 ? 1 : -1;
  // The system's level is already a coarse step, so there is no separate keep limit; only the
  // sample counts damp changes.
  c.keepAt = c.openAt;
  c.evidence = "os=" + fmtInt(*l);
  return c;
}

AlertCond batteryWorn(const Snapshot& s) {
  const auto h = batteryHealthPercent(s.battery);
  if (!h) return missingReadings();
  AlertCond c;
  c.openAt = *h < 70 ? 1 : -1;
  // At 71 percent no new alert opens, but one that is already open stays.
  c.keepAt = *h < 72 ? 1 : -1;
  c.evidence = "health=" + fmt1(*h);
  return c;
}

AlertCond diskFull(const Snapshot& s) {
  const auto& free = s.load.diskFree.value;
  const auto& total = s.load.diskTotal.value;
  // A total of 0 would make the division below meaningless, so it counts as a missing reading.
  if (!free || !total || *total == 0) return missingReadings();
  const double f = static_cast<double>(*free) / static_cast<double>(*total);
  AlertCond c;
  c.openAt = f < 0.05 ? 1 : f < 0.10 ? 0 : -1;
  // Only the outer limit has slack: at 11 percent free an open alert stays at level 0, while a
  // level 1 alert starts to step down as soon as 5 percent is free.
  c.keepAt = f < 0.05 ? 1 : f < 0.12 ? 0 : -1;
  c.evidence = "free=" + fmt1(f * 100.0);
  return c;
}

AlertCond ramFull(const Snapshot& s) {
  const auto& used = s.load.ramUsed.value;
  const auto& installed = s.load.ramTotal.value;
  if (!used || !installed || *installed == 0) return missingReadings();
  const double u = static_cast<double>(*used) / static_cast<double>(*installed);
  AlertCond c;
  c.openAt = u > 0.92 ? 1 : -1;
  c.keepAt = u > 0.88 ? 1 : -1;
  c.evidence = "used=" + fmt1(u * 100.0);
  return c;
}

AlertCond pluggedLong(const Snapshot& s, std::int64_t now, const EngineState& state) {
  const auto& b = s.battery;
  if (!b.present || !b.onAc.value || !*b.onAc.value || state.pluggedSince <= 0) {
    return missingReadings();
  }
  const std::int64_t d = now - state.pluggedSince;
  AlertCond c;
  c.openAt = d >= kPluggedLongSec ? 0 : -1;
  // While the battery stays on external power the alert is kept whatever d is, so a clock set back
  // cannot close it.
  c.keepAt = 0;
  // A plug-in time ahead of a clock set back is not a negative stay.
  c.evidence = "days=" + fmtInt(d > 0 ? d / kDay : 0);
  return c;
}

// Advice about a battery the sample does not have would be a claim about
// nothing; the drift mark itself stays stored for a battery that comes back.
AlertCond calibrationDue(const Snapshot& s, std::int64_t now, const EngineState& state,
                         const Calibration& cal) {
  if (!s.battery.present) return missingReadings();
  AlertCond c;
  c.openAt = cal.shouldSuggest(now, state.drift) ? 0 : -1;
  // Keeping does not ask shouldSuggest again: an open suggestion lasts until the drift mark is
  // gone or a calibration is running.
  c.keepAt = (state.drift && !cal.active()) ? 0 : -1;
  c.evidence = "drift=1";
  return c;
}

}  // namespace

AlertCond alertCondition(AlertKind kind, const Snapshot& snapshot, std::int64_t now,
                         const EngineState& state, const Calibration& cal) {
  switch (kind) {
    case AlertKind::CpuHot: return cpuHot(snapshot);
    case AlertKind::Throttling: return throttling(snapshot);
    case AlertKind::OsThermal: return osThermal(snapshot);
    case AlertKind::BatteryWorn: return batteryWorn(snapshot);
    case AlertKind::DiskFull: return diskFull(snapshot);
    case AlertKind::RamFull: return ramFull(snapshot);
    case AlertKind::PluggedLong: return pluggedLong(snapshot, now, state);
    case AlertKind::CalibrationDue: return calibrationDue(snapshot, now, state, cal);
  }
  return missingReadings();
}

int samplesToRaise(AlertKind kind, int target) {
  switch (kind) {
    // The hotter level acts on a single sample, the lower one needs three.
    case AlertKind::CpuHot: return target >= 2 ? 1 : 3;
    case AlertKind::Throttling:
    case AlertKind::RamFull: return 3;
    case AlertKind::OsThermal: return 2;
    default: return 1;
  }
}

int samplesToLower(AlertKind kind) {
  // Indexed by the numeric value of AlertKind, so the order must follow the enum. An entry left
  // out for a new kind would be 0 and lower its alert on the first sample.
  static constexpr int kDown[kAlertKindCount] = {5, 5, 3, 1, 3, 5, 1, 1};
  const auto i = static_cast<std::size_t>(kind);
  return i < kAlertKindCount ? kDown[i] : 1;
}

int levelFor(Severity severity, bool active) {
  if (!active) return 0;
  if (severity == Severity::Serious) return 2;
  if (severity == Severity::Check) return 1;
  return 0;
}

// New ids continue above the largest restored one, since events refer to alerts by id: with 3 and
// 7 in the list, the next id is at least 8.
AlertEngine::AlertEngine(const Clock& clock, std::vector<Alert> alerts)
    : clock_(clock), alerts_(std::move(alerts)) {
  std::uint32_t largest = 0;
  for (const auto& a : alerts_) largest = a.id > largest ? a.id : largest;
  if (largest + 1u > nextId_) nextId_ = largest + 1u;
}

std::size_t AlertEngine::index(AlertKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // An unknown kind falls back to slot 0, which keeps the per-kind arrays within bounds.
  return i < kAlertKindCount ? i : 0;
}

// The pointer goes into alerts_ and is invalid once an alert is appended.
Alert* AlertEngine::openAlert(AlertKind kind) {
  for (auto& a : alerts_) {
    if (a.kind == kind && a.isOpen()) return &a;
  }
  return nullptr;
}

void AlertEngine::log(std::int64_t now, std::string detail, AlertSink& out) const {
  LogLine line;
  line.time = now;
  line.level = LogLevel::Info;
  line.code = ErrCode::Ok;
  line.component = "alert";
  line.detail = std::move(detail);
  out.logs.push_back(std::move(line));
}

// Handles one sample of one kind; at most one step is taken per call. CPU readings of 86, 86, 86
// count up to 3 and open level 1 on the third; a following 96 asks for level 2, which needs one
// sample, and raises it at once.
void AlertEngine::runAlert(AlertKind kind, const AlertCond& cond, std::int64_t now,
                           const Config& config, EngineState& state, AlertSink& out) {
  const std::size_t k = index(kind);
  int& up = up_[k];
  int& down = down_[k];
  Alert* a = openAlert(kind);

  if (!a) {
    down = 0;
    if (cond.openAt < 0) {
      // One sample below the open limit ends the streak, so the samples must follow each other
      // without a break.
      up = 0;
      return;
    }
    // The count does not record which level each sample reached; the present sample alone decides
    // the level opened and the number needed.
    if (++up < samplesToRaise(kind, cond.openAt)) return;
    up = 0;
    Alert fresh;
    fresh.id = nextId_++;
    fresh.kind = kind;
    fresh.severity = static_cast<Severity>(cond.openAt);
    fresh.openedAt = now;
    fresh.updatedAt = now;
    fresh.closedAt = 0;
    fresh.evidence = sanitizeEvidence(cond.evidence);
    fresh.seen = false;
    alerts_.push_back(fresh);
    out.events.push_back(
        AlertEvent{AlertEvent::kOpen, now, fresh.id, kind, fresh.severity, fresh.evidence});
    log(now, std::string("open ") + alertKindCode(kind) + " " + severityCode(fresh.severity),
        out);
    notifyCandidate(kind, fresh.severity, fresh.evidence, now, config, state, out);
    return;
  }

  const int s = static_cast<int>(a->severity);
  if (cond.openAt > s) {
    if (++up >= samplesToRaise(kind, cond.openAt)) {
      up = 0;
      down = 0;
      a->severity = static_cast<Severity>(cond.openAt);
      a->evidence = sanitizeEvidence(cond.evidence);
      a->updatedAt = now;
      const Alert raised = *a;  // the notification below must not see a moved list
      out.events.push_back(AlertEvent{AlertEvent::kSeverityChange, now, raised.id, kind,
                                      raised.severity, raised.evidence});
      log(now, std::string("raise ") + alertKindCode(kind) + " " + severityCode(raised.severity),
          out);
      notifyCandidate(kind, raised.severity, raised.evidence, now, config, state, out);
      return;
    }
  } else {
    up = 0;
  }

  // Evidence is left as it was here: it describes the sample that opened the alert or last changed
  // its severity.
  if (cond.keepAt >= s) {
    down = 0;
    return;
  }
  if (++down < samplesToLower(kind)) return;
  down = 0;
  // Below 0 nothing holds the alert and it closes; otherwise it drops straight to the level that
  // still holds. Neither step asks for a notification.
  if (cond.keepAt < 0) {
    a->closedAt = now;
    a->updatedAt = now;
    out.events.push_back(AlertEvent{AlertEvent::kClose, now, a->id, kind, Severity::Info, {}});
    log(now, std::string("close ") + alertKindCode(kind), out);
  } else {
    a->severity = static_cast<Severity>(cond.keepAt);
    a->evidence = sanitizeEvidence(cond.evidence);
    a->updatedAt = now;
    out.events.push_back(
        AlertEvent{AlertEvent::kSeverityChange, now, a->id, kind, a->severity, a->evidence});
    log(now, std::string("lower ") + alertKindCode(kind) + " " + severityCode(a->severity), out);
  }
}

void AlertEngine::notifyCandidate(AlertKind kind, Severity severity, const std::string& evidence,
                                  std::int64_t now, const Config& config, EngineState& state,
                                  AlertSink& out) {
  if (severity == Severity::Info || !config.notifyEnabled) return;
  const LocalTm tm = clock_.local(now);
  if (inQuietHours(tm, config)) return;
  const std::string date = tm.dateIso();
  // Any different local date starts a new count, including an earlier one after the clock was set
  // back.
  if (date != state.day) {
    state.day = date;
    state.dayCount = 0;
  } else if (state.dayCount >= kMaxPerDay) {
    return;
  }
  // With the last notification 1000 seconds ago, a serious alert passes (900) and a lesser one is
  // refused (3600). A lastNotify of 0 means none was sent yet.
  const bool globalOk = state.lastNotify == 0 || gapPassed(now, state.lastNotify, kGapSec) ||
                        (severity == Severity::Serious &&
                         gapPassed(now, state.lastNotify, kSeriousGapSec));
  if (!globalOk) return;
  auto& kindTime = kindNotified_[index(kind)];
  // This gap has no shorter form for serious alerts. The times are held by the engine and not in
  // EngineState, unlike lastNotify and the daily count.
  if (kindTime && !gapPassed(now, *kindTime, kGapSec)) return;

  out.notifyRequests.push_back(
      NotifyRequest{kind, static_cast<std::uint8_t>(severity), evidence, false});
  // The limits are charged only after every check has passed, so a refused candidate does not
  // delay the next one.
  state.lastNotify = now;
  state.dayCount += 1;
  kindTime = now;
  out.stateDirty = true;
}

void AlertEngine::quietSummary(bool wasQuiet, bool quietNow, std::int64_t now,
                               const Config& config, EngineState& state, AlertSink& out) {
  // Acts only on the step out of quiet hours, and sends at most one request, for the open serious
  // alert whose kind has the lowest number.
  if (!wasQuiet || quietNow || !config.notifyEnabled) return;
  const Alert* best = nullptr;
  for (const auto& a : alerts_) {
    if (!a.isOpen() || a.severity != Severity::Serious) continue;
    if (!best || static_cast<int>(a.kind) < static_cast<int>(best->kind)) best = &a;
  }
  if (!best) return;
  out.notifyRequests.push_back(NotifyRequest{best->kind, 2, best->evidence, true});
  // The summary skips the gap and daily checks and is not added to dayCount, but it does start the
  // gap for the notifications that follow.
  state.lastNotify = now;
  out.stateDirty = true;
}

void AlertEngine::markAlertsSeen(std::int64_t now, AlertSink& out) {
  for (auto& a : alerts_) {
    // Closed alerts are marked too; those already seen give no second event, so repeated calls add
    // nothing.
    if (a.seen) continue;
    a.seen = true;
    out.events.push_back(AlertEvent{AlertEvent::kSeen, now, a.id, a.kind, Severity::Info, {}});
  }
}

std::vector<Alert> AlertEngine::activeAlerts() const {
  std::vector<Alert> r;
  for (const auto& a : alerts_) {
    if (a.isOpen()) r.push_back(a);
  }
  return r;
}

std::vector<Alert> AlertEngine::recentAlerts(int days, std::int64_t now) const {
  const std::int64_t from = now - static_cast<std::int64_t>(days) * kDay;
  std::vector<Alert> r;
  for (const auto& a : alerts_) {
    // Selected by closing time, so an alert opened long ago but closed within the period is
    // included.
    if (!a.isOpen() && a.closedAt >= from) r.push_back(a);
  }
  return r;
}

// Returns a copy, which stays valid when the list changes later.
std::optional<Alert> AlertEngine::openOf(AlertKind kind) const {
  for (const auto& a : alerts_) {
    if (a.kind == kind && a.isOpen()) return a;
  }
  return std::nullopt;
}

}  // namespace vl
