/*
 * Maps the engine state and the run record to and from key=value entries, and decides when those
 * entries go to disk. Loading fills one KvFile and derives both structures from it; update() and
 * setRun() copy new values back into that same KvFile and mark it dirty. tick() and flush() then
 * hand it to write(), which saves it whole. Keys the mapping does not know stay in the KvFile, so
 * they survive a save. load() should come before the first update, or a save would start from an
 * empty KvFile.
 */
#include "core/machine_state.h"

#include <utility>

namespace vl {

namespace {

constexpr std::int64_t kT = kMaxStoredTime;

// A stored offer is kept only when it points at the update host and carries
// a digest of the right length; anything else could send the user elsewhere.
void dropForeignOffer(UpdateState& u) {
  const std::string root = updateRootUrl();
  const bool urlOk = u.url.size() >= root.size() && u.url.compare(0, root.size(), root) == 0;
  const bool shaOk = u.sha256.size() == 64;
  // A state without an offer also fails this test, since its digest has length 0; the clears below
  // then change nothing for the empty fields.
  if (urlOk && shaOk) return;
  u.url.clear();
  u.sha256.clear();
  u.notes.clear();
  u.notesEn.clear();
  // Available makes sense only together with an offer, so it is reset along with the version.
  // Other outcomes describe a past check and stay as they are.
  if (u.lastResult == UpdateOutcome::Available) {
    u.lastResult = UpdateOutcome::NeverChecked;
    u.latestVersion.clear();
  }
}

}  // namespace

// An out-of-range number is replaced, not clamped: "cal.step=9" is outside 0..6 and reads as 0
// (idle), not as 6. The ranges also fit the narrower fields, so the casts lose nothing.
EngineState stateFrom(const KvFile& f) {
  EngineState s;
  // The lower bound is -1 because the "none yet" marker has to survive a save and a load.
  s.lastPercent = f.getDouble("bat.last_percent", -1, -1, 100);
  s.lastOnAc = f.getBool("bat.last_on_ac", true);
  s.pluggedSince = f.getInt("bat.plugged_since", 0, 0, kT);
  s.drift = f.getBool("bat.drift", false);
  s.histDay = f.get("bat.hist_day", "");
  s.cal.step = static_cast<std::int32_t>(f.getInt("cal.step", 0, 0, 6));
  s.cal.stepStart = f.getInt("cal.step_start", 0, 0, kT);
  s.cal.fullSince = f.getInt("cal.full_since", -1, -1, kT);
  s.cal.whBefore = f.getDouble("cal.full_wh_before", 0, 0, 10000);
  s.cal.whAfter = f.getDouble("cal.full_wh_after", 0, 0, 10000);
  s.cal.lastDone = f.getInt("cal.last_done", 0, 0, kT);
  s.cal.abortReason = static_cast<std::uint8_t>(f.getInt("cal.abort_reason", 0, 0, 5));
  s.cal.reachedLow = f.getBool("cal.reached_low", false);
  s.lastNotify = f.getInt("alert.last_notify", 0, 0, kT);
  s.dayCount = static_cast<std::int32_t>(f.getInt("alert.day_count", 0, 0, 100000));
  s.day = f.get("alert.day", "");

  UpdateState& u = s.update;
  u.lastCheck = f.getInt(updkey::kLastCheck, 0, 0, kT);
  u.lastAttempt = f.getInt(updkey::kLastAttempt, 0, 0, kT);
  // The range is checked before the cast, so a number above kUpdateOutcomeStoredMax becomes 0 and
  // not an unexpected enum value.
  u.lastResult =
      static_cast<UpdateOutcome>(f.getInt(updkey::kLastResult, 0, 0, kUpdateOutcomeStoredMax));
  u.seenVersion = f.get(updkey::kSeenVersion, "");
  u.nextAt = f.getInt(updkey::kNextAt, 0, 0, kT);
  u.failures = static_cast<std::int32_t>(f.getInt(updkey::kFailures, 0, 0, 1000));
  u.latestVersion = f.get(updkey::kLatestVersion, "");
  u.url = f.get(updkey::kUrl, "");
  u.sha256 = f.get(updkey::kSha256, "");
  u.notes = f.get(updkey::kNotes, "");
  u.notesEn = f.get(updkey::kNotesEn, "");
  u.history = f.get(updkey::kHistory, "");
  // Has to run after the fields above are read, because it inspects and clears them.
  dropForeignOffer(u);
  return s;
}

// Keys must match those in stateFrom() exactly; a key spelled differently here would read back as
// its default after a restart.
void stateTo(const EngineState& s, KvFile& f) {
  f.setDouble("bat.last_percent", s.lastPercent);
  f.setBool("bat.last_on_ac", s.lastOnAc);
  f.setInt("bat.plugged_since", s.pluggedSince);
  f.setBool("bat.drift", s.drift);
  f.set("bat.hist_day", s.histDay);
  f.setInt("cal.step", s.cal.step);
  f.setInt("cal.step_start", s.cal.stepStart);
  f.setInt("cal.full_since", s.cal.fullSince);
  f.setDouble("cal.full_wh_before", s.cal.whBefore);
  f.setDouble("cal.full_wh_after", s.cal.whAfter);
  f.setInt("cal.last_done", s.cal.lastDone);
  f.setInt("cal.abort_reason", s.cal.abortReason);
  f.setBool("cal.reached_low", s.cal.reachedLow);
  f.setInt("alert.last_notify", s.lastNotify);
  f.set("alert.day", s.day);
  f.setInt("alert.day_count", s.dayCount);
  const UpdateState& u = s.update;
  f.setInt(updkey::kLastCheck, u.lastCheck);
  f.setInt(updkey::kLastAttempt, u.lastAttempt);
  f.setInt(updkey::kLastResult, static_cast<std::int64_t>(u.lastResult));
  f.set(updkey::kSeenVersion, u.seenVersion);
  f.setInt(updkey::kNextAt, u.nextAt);
  f.setInt(updkey::kFailures, u.failures);
  f.set(updkey::kLatestVersion, u.latestVersion);
  f.set(updkey::kUrl, u.url);
  f.set(updkey::kSha256, u.sha256);
  f.set(updkey::kNotes, u.notes);
  f.set(updkey::kNotesEn, u.notesEn);
  f.set(updkey::kHistory, u.history);
}

RunInfo runFrom(const KvFile& f) {
  RunInfo r;
  // Either key is enough: migration can write "run.clean" alone, which gives a present record
  // whose start is 0.
  r.present = f.has("run.start") || f.has("run.clean");
  if (!r.present) return r;
  r.pid = static_cast<std::int32_t>(f.getInt("run.pid", 0, 0, 100000000));
  r.start = f.getInt("run.start", 0, 0, kT);
  r.beat = f.getInt("run.beat", 0, 0, kT);
  r.boot = f.getInt("run.boot", 0, 0, kT);
  // A record without this key counts as a clean exit.
  r.clean = f.getBool("run.clean", true);
  return r;
}

void runTo(const RunInfo& r, KvFile& f) {
  f.setInt("run.pid", r.pid);
  f.setInt("run.start", r.start);
  f.setInt("run.beat", r.beat);
  f.setInt("run.boot", r.boot);
  f.setBool("run.clean", r.clean);
}

// The clock is held by reference and the logger by pointer, so both must outlive the store.
StateStore::StateStore(std::string path, const Clock& clock, Logger* logger)
    : path_(std::move(path)), clock_(clock), logger_(logger), kv_(kMachineKvName, kMachineVersion) {}

void StateStore::warn(ErrCode code, const char* detail) {
  if (logger_ == nullptr) return;
  LogLine l;
  l.time = clock_.nowUnix();
  l.level = LogLevel::Warn;
  l.code = code;
  l.component = "state";
  l.detail = detail;
  logger_->log(l);
}

Status StateStore::load() {
  Status s = kv_.load(path_, logger_);
  if (!s.ok()) warn(s.code(), "load");
  // Done even after a failed load: the KvFile is then unchanged, so a first load that fails yields
  // the defaults.
  state_ = stateFrom(kv_);
  // This is the record of the previous run. haveRun_ stays false, so tick() and flush() do not
  // stamp a new beat on it before setRun() is called.
  run_ = runFrom(kv_);
  if (kv_.isNewer() && !warnedNewer_) {
    warnedNewer_ = true;
    warn(ErrCode::FormatNewer, "read only");
  }
  return s;
}

bool StateStore::update(const EngineState& state) {
  // Must be computed before state_ is overwritten below. A changed calibration step or drift flag
  // is saved at once; other changes wait for tick() or flush(), and true is then returned although
  // nothing was written.
  const bool important = state.cal.step != state_.cal.step || state.drift != state_.drift;
  state_ = state;
  stateTo(state_, kv_);
  dirty_ = true;
  return important ? write() : true;
}

bool StateStore::setRun(const RunInfo& run) {
  // The first call writes at once, so the new run replaces the old record on disk without waiting
  // for a tick.
  const bool first = !haveRun_;
  const bool cleanChanged = run.clean != run_.clean;
  run_ = run;
  haveRun_ = true;
  runTo(run_, kv_);
  dirty_ = true;
  return (first || cleanChanged) ? write() : true;
}

// With the last write at 1000, a tick at 1059 does nothing and one at 1060 is due.
bool StateStore::tick() {
  const std::int64_t now = clock_.nowUnix();
  // A clock that went back counts as due, so saving never stalls.
  if (wroteOnce_ && now - lastWrite_ >= 0 && now - lastWrite_ < 60) return true;
  // The beat moves with the clock, so a due tick writes even when nothing else changed.
  if (haveRun_) {
    run_.beat = now;
    runTo(run_, kv_);
    return write();
  }
  return dirty_ ? write() : true;
}

// Same as a due tick, without the one-minute wait.
bool StateStore::flush() {
  if (haveRun_) {
    run_.beat = clock_.nowUnix();
    runTo(run_, kv_);
    return write();
  }
  return dirty_ ? write() : true;
}

bool StateStore::write() {
  dirty_ = false;
  // Stamped before the save, so tick() spaces its attempts after a failed save as well.
  lastWrite_ = clock_.nowUnix();
  wroteOnce_ = true;
  Status s = kv_.save(path_);
  if (s.ok()) {
    ++writes_;
    return true;
  }
  // A newer file is refused on every save, so it is reported once, sharing the flag with load().
  // Other failures are logged each time.
  if (s.code() == ErrCode::FormatNewer) {
    if (!warnedNewer_) {
      warnedNewer_ = true;
      warn(s.code(), "save");
    }
  } else {
    warn(s.code(), "save");
  }
  return false;
}

}  // namespace vl
