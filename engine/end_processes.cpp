/*
 * Turns an app row into SIGTERMs for its processes, checking each pid against the live process
 * first. The pids picked by killablePids go with their load to endProcesses, which pairs them with
 * the recorded name and start times and passes the targets to the checking overload. That overload
 * opens a handle, compares its identity and signals through the same handle. The Linux handle and
 * table below read /proc and use pidfds, falling back to plain pid numbers where the kernel lacks
 * those calls.
 */
#include "engine/end_processes.h"

#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/fsx.h"
#include "engine/process_name.h"

namespace vl {

std::vector<std::uint32_t> killablePids(const AppLoad& load, std::uint32_t ownPid) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t pid : load.pids) {
    if (pid == 0 || pid == 1 || pid == ownPid) continue;
    // Keeps the first occurrence and its order: pids 1, 50, 60, 50 with ownPid 60 leave just 50.
    if (std::find(out.begin(), out.end(), pid) != out.end()) continue;
    out.push_back(pid);
  }
  return out;
}

EndTaskPlan planEndTask(const AppLoad& load) { return EndTaskPlan{load.name, load.count, true}; }

bool sameProcessName(const std::string& seen, const ProcIdentity& now) {
  // An empty recorded name would otherwise equal an empty live one and pass.
  if (seen.empty()) return false;
  // Both names are whole, read the same way: a cut name that a longer one
  // starts with is another program's.
  if (now.name == seen) return true;
  return !now.exeName.empty() && now.exeName == seen;
}

EndResult endProcesses(const std::vector<EndTarget>& targets, ProcessTable& table) {
  EndResult res;
  res.requested = static_cast<std::uint32_t>(targets.size());
  const bool root = table.runningAsRoot();
  const std::uint32_t own = table.ownUid();
  constexpr std::uint32_t kMaxPid = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  for (const EndTarget& t : targets) {
    bool ok = false;
    // A pid above INT32_MAX would turn negative and address a process group
    // or every process of the user; pids 0 and 1 are never ours to end.
    if (!root && t.pid >= 2 && t.pid <= kMaxPid && t.startTime != 0) {
      std::unique_ptr<ProcHandle> h = table.open(static_cast<std::int32_t>(t.pid));
      if (h) {
        const std::optional<ProcIdentity> id = h->identity();
        // The order matters: id is tested before it is dereferenced, and terminate() comes last,
        // so the signal goes out only once the rest has passed. Both uids must match, which leaves
        // out a setuid program running with another user's rights. The start time tells a reused
        // pid from the process that was seen.
        ok = id && id->realUid == own && id->effectiveUid == own && id->startTime == t.startTime &&
             sameProcessName(t.name, *id) && h->terminate();
      }
    }
    // Exactly one counter moves per target, so sent + failed equals requested. Sent means the
    // signal was accepted, not that the process has ended.
    if (ok)
      ++res.sent;
    else
      ++res.failed;
  }
  return res;
}

EndResult endProcesses(const AppLoad& load, const std::vector<std::uint32_t>& pids,
                       ProcessTable& table) {
  std::vector<EndTarget> targets;
  targets.reserve(pids.size());
  for (std::uint32_t pid : pids) {
    // Start time 0 stays in place for a pid the load does not hold, and the checking overload
    // refuses it.
    EndTarget t{pid, load.name, 0};
    for (std::size_t i = 0; i < load.pids.size(); ++i) {
      if (load.pids[i] == pid) {
        // startTimes runs parallel to pids but may be shorter: with pids 40, 41 and the single
        // start time 900, pid 40 gets 900 and pid 41 gets 0.
        t.startTime = i < load.startTimes.size() ? load.startTimes[i] : 0;
        break;
      }
    }
    targets.push_back(std::move(t));
  }
  return endProcesses(targets, table);
}

namespace {

std::string procPath(std::int32_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// Real and effective uid from the "Uid:" line of /proc/PID/status.
bool readUids(std::int32_t pid, std::uint32_t& real, std::uint32_t& effective) {
  std::string text;
  if (!fsx::readAll(procPath(pid, "status"), text)) return false;
  // The newline ties the match to the start of a line; the 5 added below skips it together with
  // "Uid:".
  const std::size_t at = text.find("\nUid:");
  if (at == std::string::npos) return false;
  const char* p = text.data() + at + 5;
  const char* end = text.data() + text.size();
  std::uint32_t vals[2] = {0, 0};
  // The first two numbers are the real and the effective uid. from_chars does not skip blanks, so
  // the tabs are passed by hand; a missing or overflowing number fails the whole read.
  for (std::uint32_t& v : vals) {
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc() || r.ptr == p) return false;
    p = r.ptr;
  }
  real = vals[0];
  effective = vals[1];
  return true;
}

// The name as the sampler reads it: the kernel's, made whole from argv[0].
bool readName(std::int32_t pid, std::string& name) {
  std::string text;
  if (!fsx::readAll(procPath(pid, "stat"), text) || !kernelNameOf(text, name)) return false;
  completeProcessName(name, "/proc/" + std::to_string(pid), text);
  return true;
}

int pidfdOpen(std::int32_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0u));
#else
  (void)pid;
  // Gives the error of a kernel without the call, so open() takes the same fallback.
  errno = ENOSYS;
  return -1;
#endif
}

// Owns the pidfd; an fd_ of -1 means signalling by pid number. Copies are deleted because two
// owners would close one descriptor twice.
class LinuxProcHandle final : public ProcHandle {
 public:
  LinuxProcHandle(std::int32_t pid, int fd) : pid_(pid), fd_(fd) {}
  ~LinuxProcHandle() override {
    if (fd_ >= 0) ::close(fd_);
  }
  LinuxProcHandle(const LinuxProcHandle&) = delete;
  LinuxProcHandle& operator=(const LinuxProcHandle&) = delete;

  std::optional<ProcIdentity> identity() const override {
    ProcIdentity id;
    if (!readUids(pid_, id.realUid, id.effectiveUid)) return std::nullopt;
    if (!readName(pid_, id.name)) return std::nullopt;
    id.startTime = processStartTime(pid_);
    // Without a start time a reused pid cannot be told apart, so no identity is given at all.
    if (id.startTime == 0) return std::nullopt;
    const std::string exe = executablePath(static_cast<std::uint32_t>(pid_));
    const std::size_t slash = exe.rfind('/');
    id.exeName = slash == std::string::npos ? exe : exe.substr(slash + 1);
    return id;
  }

  bool terminate() override {
#ifdef SYS_pidfd_send_signal
    if (fd_ >= 0) {
      // Through the handle: reaches the process that was checked, or nothing.
      if (::syscall(SYS_pidfd_send_signal, fd_, SIGTERM, nullptr, 0u) == 0) return true;
      // ENOSYS says only that the call is missing, so kill() may be tried. After other errors,
      // such as ESRCH for a process that has gone, the pid number may already belong to someone
      // else.
      if (errno != ENOSYS) return false;
    }
#endif
    return ::kill(static_cast<pid_t>(pid_), SIGTERM) == 0;
  }

 private:
  std::int32_t pid_;
  int fd_;
};

class LinuxProcessTable final : public ProcessTable {
 public:
  std::uint32_t ownUid() const override { return static_cast<std::uint32_t>(::getuid()); }
  bool runningAsRoot() const override { return ::getuid() == 0 || ::geteuid() == 0; }
  std::unique_ptr<ProcHandle> open(std::int32_t pid) override {
    if (pid <= 0) return nullptr;
    const int fd = pidfdOpen(pid);
    if (fd < 0) {
      // These two mean there is no process to hold. Other errors say nothing about the process, so
      // /proc decides.
      if (errno == ESRCH || errno == EINVAL) return nullptr;
      // No pid handles here (old kernel or a filter): check the pid by name.
      if (!fsx::exists("/proc/" + std::to_string(pid))) return nullptr;
    }
    return std::make_unique<LinuxProcHandle>(pid, fd);
  }
};

}  // namespace

ProcessTable& systemProcessTable() {
  static LinuxProcessTable table;
  return table;
}

}  // namespace vl
