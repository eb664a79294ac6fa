#pragma once
// Ending an app from the app table. The rows can be minutes old, so every pid
// is checked again right before the signal: it must still name the process
// that was seen (same name and start time) and belong to the user running
// the program. Nothing is ever signalled when the program runs as root.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app_load.h"

namespace vl {

struct EndTaskPlan {
  std::string name;
  std::int32_t count = 0;
  bool confirm = true;
};

struct EndResult {
  std::uint32_t requested = 0;
  std::uint32_t sent = 0;
  std::uint32_t failed = 0;
};

// One process to end, as it was seen when the app row was built.
struct EndTarget {
  std::uint32_t pid = 0;
  std::string name;
  std::uint64_t startTime = 0;  // 0 = unknown: never signalled
};

// What the checks need to know about a live process.
struct ProcIdentity {
  std::uint32_t realUid = 0;
  std::uint32_t effectiveUid = 0;
  std::string name;     // read as the sampler reads it (completeProcessName)
  std::string exeName;  // last component of the executable path; may be empty
  std::uint64_t startTime = 0;
};

// A live process held while it is checked and signalled, so the signal
// reaches the process that was checked even if its pid is reused.
class ProcHandle {
 public:
  virtual ~ProcHandle() = default;
  virtual std::optional<ProcIdentity> identity() const = 0;
  virtual bool terminate() = 0;  // SIGTERM
};

// The processes of the machine, as endProcesses sees them.
class ProcessTable {
 public:
  virtual ~ProcessTable() = default;
  // The user running the program (its real uid); 0 is root.
  virtual std::uint32_t ownUid() const = 0;
  // Whether the program has root rights (real or effective).
  virtual bool runningAsRoot() const = 0;
  // Null when no process has that pid.
  virtual std::unique_ptr<ProcHandle> open(std::int32_t pid) = 0;
};

// The real machine's process table.
ProcessTable& systemProcessTable();

// The load's pids in order, without 0, 1, ownPid and repeats.
std::vector<std::uint32_t> killablePids(const AppLoad& load, std::uint32_t ownPid);
// {name, count, confirm = true}.
EndTaskPlan planEndTask(const AppLoad& load);

// Whether a live process's name agrees with the name an app row holds: the
// same name, or that of its executable.
bool sameProcessName(const std::string& seen, const ProcIdentity& now);

// Sends SIGTERM to each target that passes every check: pid 2..INT32_MAX,
// not root, owned by ownUid(), same name and start time as recorded. Every
// target that fails a check or whose signal fails counts as failed.
EndResult endProcesses(const std::vector<EndTarget>& targets, ProcessTable& table);
// The given pids of a load (as killablePids gives them), with the name and
// start times the load recorded. A pid the load does not hold counts as
// failed.
EndResult endProcesses(const AppLoad& load, const std::vector<std::uint32_t>& pids,
                       ProcessTable& table = systemProcessTable());

}  // namespace vl
