/*
 * Checks ending processes by pid at two levels. Real `sleep` children are reached through a table
 * that opens real process handles but reports a uid picked by the test, so true start times and
 * signals are involved. An in-memory table stands in where the pids, owners or failures could not
 * be staged with real processes. The tests compare the requested, sent and failed counts and then
 * look at whether the target was touched. The remaining tests cover pid filtering, name matching
 * and the confirmation plan.
 */
#include "engine/end_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vl {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uid_t kNobody = 65534;

// A `sleep` started by the test itself. Run as root, the child drops to
// "nobody" so it is a plain user's process. Killed and reaped on the way out.
class SleepChild {
 public:
  // If the pipe cannot be made, pid_ stays -1: the destructor then has nothing to kill, and the
  // tests' ASSERT on alive() stops them early.
  SleepChild() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    uid_ = ::geteuid() == 0 ? kNobody : ::getuid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      // The group has to go first, because once the user id is no longer root the process may not
      // change its group.
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
      ::execl("/bin/sleep", "sleep", "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's own write end must be closed before this read, since the pipe reaches
    // end-of-file only when no copy is open. A child that exits with 126 or 127 closes its copy
    // too, so the read still returns.
    char c;
    // The close-on-exec pipe reads end-of-file once the child runs sleep.
    while (pid_ > 0 && ::read(fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
  }
  ~SleepChild() {
    // Once reaped, the pid may already belong to an unrelated process, so it must not be signalled
    // again.
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  SleepChild(const SleepChild&) = delete;
  SleepChild& operator=(const SleepChild&) = delete;

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  std::uint32_t uid() const { return static_cast<std::uint32_t>(uid_); }
  bool alive() {
    int st = 0;
    // With WNOHANG, waitpid returns 0 while the child exists and has not ended.
    return !reaped_ && ::waitpid(pid_, &st, WNOHANG) == 0;
  }
  // Returns the raw wait status, so callers decode it with WIFSIGNALED and WTERMSIG.
  int wait() {
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return st;
  }

 private:
  pid_t pid_ = -1;
  uid_t uid_ = 0;
  bool reaped_ = false;
};

// The real process table as seen by a plain user: the child's owner.
class AsUser final : public ProcessTable {
 public:
  explicit AsUser(std::uint32_t uid) : uid_(uid) {}
  std::uint32_t ownUid() const override { return uid_; }
  // Fixed to false so that the refusal to act as root does not hide the other checks when the
  // suite itself runs as root.
  bool runningAsRoot() const override { return false; }
  std::unique_ptr<ProcHandle> open(std::int32_t pid) override { return systemProcessTable().open(pid); }

 private:
  std::uint32_t uid_;
};

// An empty id plays a process whose identity cannot be read. signals counts the attempts,
// including those that signalOk makes fail.
struct FakeProc {
  std::optional<ProcIdentity> id;
  bool signalOk = true;
  int signals = 0;
};

class FakeTable final : public ProcessTable {
 public:
  std::uint32_t uid = 1000;
  bool root = false;
  std::map<std::int32_t, FakeProc> procs;
  std::vector<std::int32_t> opened;

  std::uint32_t ownUid() const override { return uid; }
  bool runningAsRoot() const override { return root; }
  std::unique_ptr<ProcHandle> open(std::int32_t pid) override {
    // Recorded before the lookup, so even an attempt on an unknown pid shows up and an empty list
    // proves nothing was opened.
    opened.push_back(pid);
    auto it = procs.find(pid);
    if (it == procs.end()) return nullptr;
    return std::make_unique<Handle>(it->second);
  }

 private:
  class Handle final : public ProcHandle {
   public:
    explicit Handle(FakeProc& p) : p_(p) {}
    std::optional<ProcIdentity> identity() const override { return p_.id; }
    bool terminate() override {
      ++p_.signals;
      return p_.signalOk;
    }

   private:
    // Points into the table's map, whose entries keep their address when others are added. The
    // table must outlive the handle.
    FakeProc& p_;
  };
};

ProcIdentity ident(std::uint32_t uid, const std::string& name, std::uint64_t start) {
  ProcIdentity id;
  id.realUid = uid;
  id.effectiveUid = uid;
  id.name = name;
  id.startTime = start;
  return id;
}

TEST(EndProcesses, EndsALiveChildThatStillMatches) {
  SleepChild child;
  ASSERT_TRUE(child.alive());
  const std::uint64_t start = processStartTime(static_cast<std::int32_t>(child.pid()));
  ASSERT_NE(start, 0u);
  AsUser table(child.uid());
  const EndResult r = endProcesses({{child.pid(), "sleep", start}}, table);
  EXPECT_EQ(r.requested, 1u);
  EXPECT_EQ(r.sent, 1u);
  EXPECT_EQ(r.failed, 0u);
  // SIGTERM in the status shows that endProcesses ended the child, not the destructor, which uses
  // SIGKILL.
  const int st = child.wait();
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
}

TEST(EndProcesses, AMismatchCountsAsFailedAndLeavesTheProcessAlone) {
  SleepChild child;
  ASSERT_TRUE(child.alive());
  const std::uint64_t start = processStartTime(static_cast<std::int32_t>(child.pid()));
  // Each row spoils one part of a request that would otherwise match, so a failure can be pinned
  // on that part. The child is shared by the rows because none of them may signal it.
  struct Case {
    const char* what;
    std::string name;
    std::uint64_t start;
    std::uint32_t ownUid;
  } cases[] = {
      {"another name", "bash", start, child.uid()},
      {"another start time: the pid was reused", "sleep", start + 1, child.uid()},
      {"no start time recorded", "sleep", 0, child.uid()},
      {"another user's process", "sleep", start, child.uid() + 1},
  };
  for (const Case& c : cases) {
    AsUser table(c.ownUid);
    const EndResult r = endProcesses({{child.pid(), c.name, c.start}}, table);
    EXPECT_EQ(r.sent, 0u) << c.what;
    EXPECT_EQ(r.failed, 1u) << c.what;
    EXPECT_TRUE(child.alive()) << c.what;
  }
}

TEST(EndProcesses, AReapedPidFails) {
  std::uint32_t pid = 0;
  std::uint64_t start = 0;
  std::uint32_t uid = 0;
  {
    // The details are read while the child lives, so the request would have matched then and fails
    // because the process is gone.
    SleepChild child;
    pid = child.pid();
    uid = child.uid();
    start = processStartTime(static_cast<std::int32_t>(pid));
  }  // killed and reaped here
  AsUser table(uid);
  const EndResult r = endProcesses({{pid, "sleep", start}}, table);
  EXPECT_EQ(r.sent, 0u);
  EXPECT_EQ(r.failed, 1u);
}

TEST(EndProcesses, PidsOutsideTwoToInt32MaxAreNeverTouched) {
  FakeTable t;
  // These pids get a matching identity, so 0 and 1 can fail only because of their number.
  for (std::int32_t pid : {0, 1, 2, 0x7FFFFFFF}) t.procs[pid].id = ident(1000, "x", 5);
  // As signed values the two largest pids turn negative, 0xFFFFFFFF becoming -1. To kill(), 0
  // means the caller's process group and -1 every process it may signal, so such pids have to be
  // refused before a handle is opened.
  const std::vector<EndTarget> targets = {{0, "x", 5},           {1, "x", 5},          {0x80000000u, "x", 5},
                                          {0xFFFFFFFFu, "x", 5}, {2, "x", 5},          {0x7FFFFFFFu, "x", 5}};
  const EndResult r = endProcesses(targets, t);
  EXPECT_EQ(r.requested, 6u);
  EXPECT_EQ(r.sent, 2u);
  EXPECT_EQ(r.failed, 4u);
  EXPECT_THAT(t.opened, ElementsAre(2, 0x7FFFFFFF));
}

TEST(EndProcesses, NothingIsSignalledAsRoot) {
  FakeTable t;
  t.root = true;
  t.uid = 0;
  // Both targets match their records, and 500 even has the table's own uid. The empty opened list
  // shows the refusal comes before any lookup.
  t.procs[500].id = ident(0, "x", 5);
  t.procs[600].id = ident(1000, "x", 5);
  const EndResult r = endProcesses({{500, "x", 5}, {600, "x", 5}}, t);
  EXPECT_EQ(r.failed, 2u);
  EXPECT_THAT(t.opened, IsEmpty());
}

TEST(EndProcesses, TheRealTableRefusesRootAndEndsOwnProcessesOtherwise) {
  SleepChild child;
  ASSERT_TRUE(child.alive());
  AppLoad load;
  load.name = "sleep";
  load.pids = {child.pid()};
  load.startTimes = {processStartTime(static_cast<std::int32_t>(child.pid()))};
  const EndResult r = endProcesses(load, killablePids(load, static_cast<std::uint32_t>(::getpid())));
  if (::geteuid() == 0) {
    EXPECT_EQ(r.failed, 1u);
    EXPECT_TRUE(child.alive());
  } else {
    EXPECT_EQ(r.sent, 1u);
    const int st = child.wait();
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
  }
}

TEST(EndProcesses, ChecksOwnerSignalAndTheLoadsRecord) {
  FakeTable t;
  // The real uid matches, so the effective uid alone must rule pid 10 out; its signal count stays
  // 0.
  ProcIdentity setuidProg = ident(1000, "x", 5);
  setuidProg.effectiveUid = 0;  // started by the user, running with root rights
  t.procs[10].id = setuidProg;
  t.procs[11].id = ident(1000, "x", 5);
  t.procs[11].signalOk = false;
  t.procs[12].id = std::nullopt;  // vanished while being read
  t.procs[13].id = ident(1000, "x", 5);
  EXPECT_EQ(endProcesses({{10, "x", 5}, {11, "x", 5}, {12, "x", 5}}, t).failed, 3u);
  EXPECT_EQ(t.procs[10].signals, 0);

  AppLoad load;
  load.name = "x";
  load.pids = {13, 14};
  load.startTimes = {5};  // no start time for 14
  // Pid 13 pairs with start time 5 and is signalled. Pid 14 has no start time and 99 is not in the
  // load, which gives 1 sent and 2 failed out of 3.
  const EndResult r = endProcesses(load, {13, 14, 99}, t);
  EXPECT_EQ(r.requested, 3u);
  EXPECT_EQ(r.sent, 1u);
  EXPECT_EQ(r.failed, 2u);
  EXPECT_EQ(t.procs[13].signals, 1);
}

TEST(KillablePids, DropsSystemOwnAndRepeatedPids) {
  AppLoad load;
  const std::uint32_t own = 4242;
  // 0, 1 and the caller's own 4242 go, as does the second 501; the rest keep their order.
  load.pids = {1, 501, 0, 501, 742, own};
  EXPECT_THAT(killablePids(load, own), ElementsAre(501u, 742u));
}

TEST(SameProcessName, ShortNamesAndExecutables) {
  // Linux cuts the short process name to 15 characters, so "VeryLongApplica" (15) matches the long
  // name while "VeryLongApplic" (14) does not. The executable name can match instead, and two
  // empty names do not count as equal.
  struct Case {
    std::string seen, now, exe;
    bool same;
  } cases[] = {
      {"sleep", "sleep", "", true},
      {"VeryLongApplicationName", "VeryLongApplic", "", false},
      {"VeryLongApplicationName", "VeryLongApplica", "", true},
      {"Helper", "Web Content", "Helper", true},
      {"sleep", "sleeper", "", false},
      {"", "", "", false},
      {"a", "b", "", false},
  };
  for (const Case& c : cases) {
    ProcIdentity id = ident(0, c.now, 1);
    id.exeName = c.exe;
    EXPECT_EQ(sameProcessName(c.seen, id), c.same) << c.seen << " / " << c.now;
  }
}

TEST(PlanEndTask, AsksForConfirmation) {
  AppLoad load;
  load.name = "Editor";
  load.count = 3;
  const EndTaskPlan p = planEndTask(load);
  EXPECT_EQ(p.name, "Editor");
  EXPECT_EQ(p.count, 3);
  EXPECT_TRUE(p.confirm);
}

}  // namespace
}  // namespace vl
