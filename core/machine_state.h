#pragma once
// The engine's persistent state and the record of the current run, both
// kept in "may.ini", with their validated mapping onto keys and a
// self-throttling owner of the file.

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/errors.h"
#include "core/kv_file.h"
#include "core/log.h"
#include "core/update_state.h"

namespace vl {

// The calibration block of the engine state, field for field the data of
// the engine's calibration.
struct CalState {
  std::int32_t step = 0;          // 0 idle .. 6 aborted
  std::int64_t stepStart = 0;     // unix seconds
  std::int64_t fullSince = -1;    // -1 when not full
  double whBefore = 0;
  double whAfter = 0;
  std::int64_t lastDone = 0;      // 0 = never
  std::uint8_t abortReason = 0;   // 0..5
  bool reachedLow = false;
};

struct EngineState {
  double lastPercent = -1;        // -1: none yet
  bool lastOnAc = true;
  std::int64_t pluggedSince = 0;  // 0: not plugged
  bool drift = false;
  std::string histDay;
  CalState cal;
  std::int64_t lastNotify = 0;
  std::int32_t dayCount = 0;
  std::string day;
  UpdateState update;
};

struct RunInfo {
  std::int64_t start = 0;
  std::int64_t beat = 0;
  std::int64_t boot = 0;
  std::int32_t pid = 0;
  bool clean = true;
  bool present = false;  // the file held a run record; not stored
};

constexpr const char kMachineFileName[] = "may.ini";
constexpr const char kMachineKvName[] = "may";
constexpr std::int32_t kMachineVersion = 1;
// Set to 1 once the settings-store keys have been migrated.
constexpr const char kMigrationKey[] = "mig.qsettings";
// Largest time a double holds exactly: the upper bound of stored times.
constexpr std::int64_t kMaxStoredTime = 9007199254740992LL;  // 2^53

// Out-of-range or unreadable values fall back to their defaults (counted by
// the file); a stored update offer off the update host, or with a digest that
// is not 64 characters, is dropped.
EngineState stateFrom(const KvFile& file);
void stateTo(const EngineState& state, KvFile& file);

RunInfo runFrom(const KvFile& file);
void runTo(const RunInfo& run, KvFile& file);

// Owner of "may.ini" that saves at most once a minute unless something
// important changed. A file that exists but could not be read, or one of a
// newer version, is never written.
class StateStore {
 public:
  StateStore(std::string path, const Clock& clock, Logger* logger);

  Status load();
  bool update(const EngineState& state);
  bool setRun(const RunInfo& run);
  bool tick();
  bool flush();
  bool write();

  const EngineState& state() const { return state_; }
  const RunInfo& run() const { return run_; }
  const KvFile& file() const { return kv_; }
  bool dirty() const { return dirty_; }
  std::int32_t writes() const { return writes_; }

 private:
  void warn(ErrCode code, const char* detail);

  std::string path_;
  const Clock& clock_;
  Logger* logger_;
  KvFile kv_;
  EngineState state_;
  RunInfo run_;
  std::int64_t lastWrite_ = 0;
  bool haveRun_ = false;
  bool dirty_ = false;
  bool wroteOnce_ = false;
  bool warnedNewer_ = false;
  std::int32_t writes_ = 0;
};

}  // namespace vl
