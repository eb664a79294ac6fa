/*
 * Checks that a request to end processes reaches only the processes it was made for. Some tests
 * end a real sleeping child through the system process table, wrapped so that the caller appears
 * as the child's owner; others use an in-memory table that records which pids were opened and how
 * often each was signalled. A target is a pid with the name and start time recorded earlier, and
 * it counts as sent only while the live process still agrees with that record. Real-process tests
 * must therefore read the start time while the child is alive, before they send the request.
 */
#include "engine/end_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/sleep_child.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using test::SleepChild;

// The real process table as seen by a plain user: the child's owner.
class AsUser final : public ProcessTable {
 public:
  explicit AsUser(std::uint32_t uid) : uid_(uid) {}
  std::uint32_t ownUid() const override { return uid_; }
  bool runningAsRoot() const override { return false; }
  // Handles come from the real table, so identity reads and signals are genuine; only the answers
  // about who is asking are replaced. This lets the suite run as root, where the child belongs to
  // another uid.
  std::unique_ptr<ProcHandle> open(std::int32_t pid) override { return systemProcessTable().open(pid); }

 private:
  std::uint32_t uid_;
};

struct FakeProc {
  // An empty id stands for a process that could be opened but whose identity can't be read.
  std::optional<ProcIdentity> id;
  // False makes terminate() report failure, though the attempt is still counted in signals.
  bool signalOk = true;
  int signals = 0;
};

class FakeTable final : public ProcessTable {
 public:
  std::uint32_t uid = 1000;
  bool root = false;
  std::map<std::int32_t, FakeProc> procs;
  // Filled on every open, even for a pid missing from procs, so a test can prove that a pid was
  // refused before the table was asked.
  std::vector<std::int32_t> opened;

  std::uint32_t ownUid() const override { return uid; }
  bool runningAsRoot() const override { return root; }
  std::unique_ptr<ProcHandle> open(std::int32_t pid) override {
    opened.push_back(pid);
    auto it = procs.find(pid);
    if (it == procs.end()) return nullptr;
    // The handle refers to the map entry itself, so the signal count outlives the handle. The
    // entry must not be erased while a handle to it exists.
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
  // Zero means no start time was found, and a target with zero fails, so the test would prove
  // nothing past this point.
  ASSERT_NE(start, 0u);
  AsUser table(child.uid());
  const EndResult r = endProcesses({{child.pid(), "sleep", start}}, table);
  EXPECT_EQ(r.requested, 1u);
  EXPECT_EQ(r.sent, 1u);
  EXPECT_EQ(r.failed, 0u);
  const int st = child.wait();
  // The child must have died from SIGTERM; a normal exit or a SIGKILL would not satisfy this.
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
}

// A program whose name the kernel cuts at 15 bytes is checked by its whole
// name, read as the sampler reads it: the cut name, or another program's
// name that starts the same, no longer passes for it.
TEST(EndProcesses, ALongNameIsCheckedWhole) {
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // also for a child dropped to nobody
  const std::string link = dir.file("velmora-checks-a-long-process-name");
  ASSERT_EQ(::symlink("/bin/sleep", link.c_str()), 0);
  SleepChild child(link.c_str(), link.c_str());
  ASSERT_TRUE(child.alive());
  const std::uint64_t start = processStartTime(static_cast<std::int32_t>(child.pid()));
  AsUser table(child.uid());
  // The first name is exactly the 15 bytes the kernel keeps, the second shares those 15 and
  // differs after them. Both have to run before the matching request below, which ends the child.
  for (const char* other : {"velmora-checks-", "velmora-checks-another-program"}) {
    EXPECT_EQ(endProcesses({{child.pid(), other, start}}, table).failed, 1u) << other;
    EXPECT_TRUE(child.alive()) << other;
  }
  EXPECT_EQ(endProcesses({{child.pid(), "velmora-checks-a-long-process-name", start}}, table).sent, 1u);
  const int st = child.wait();
  EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
}

TEST(EndProcesses, AMismatchCountsAsFailedAndLeavesTheProcessAlone) {
  SleepChild child;
  ASSERT_TRUE(child.alive());
  const std::uint64_t start = processStartTime(static_cast<std::int32_t>(child.pid()));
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
  // Each case changes one value of a request that would otherwise match, so a failure points at
  // the check that was lost. One child serves all the cases and has to survive each.
  for (const Case& c : cases) {
    AsUser table(c.ownUid);
    const EndResult r = endProcesses({{child.pid(), c.name, c.start}}, table);
    EXPECT_EQ(r.sent, 0u) << c.what;
    EXPECT_EQ(r.failed, 1u) << c.what;
    EXPECT_TRUE(child.alive()) << c.what;
  }
}

TEST(EndProcesses, AReapedPidFails) {
  // Copied out of the block because the child's destructor runs at its closing brace, and a start
  // time can't be read after that.
  std::uint32_t pid = 0;
  std::uint64_t start = 0;
  std::uint32_t uid = 0;
  {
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
  // Pids 0 and 1 exist here with a matching identity, so their failure can only come from the
  // range check, not from a missing process.
  for (std::int32_t pid : {0, 1, 2, 0x7FFFFFFF}) t.procs[pid].id = ident(1000, "x", 5);
  // As signed 32-bit values, 0x80000000 is negative and 0xFFFFFFFF is -1, which kill() takes as
  // every process the caller may signal. Such pids have to be refused before the conversion
  // matters.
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
  t.procs[500].id = ident(0, "x", 5);
  t.procs[600].id = ident(1000, "x", 5);
  const EndResult r = endProcesses({{500, "x", 5}, {600, "x", 5}}, t);
  EXPECT_EQ(r.failed, 2u);
  // Both targets match their records, one owned by root and one by a user, yet neither is even
  // opened.
  EXPECT_THAT(t.opened, IsEmpty());
}

TEST(EndProcesses, TheRealTableRefusesRootAndEndsOwnProcessesOtherwise) {
  SleepChild child;
  ASSERT_TRUE(child.alive());
  AppLoad load;
  load.name = "sleep";
  load.pids = {child.pid()};
  load.startTimes = {processStartTime(static_cast<std::int32_t>(child.pid()))};
  // This overload takes no table, so the outcome depends on the account running the test, hence
  // the two branches below.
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
  ProcIdentity setuidProg = ident(1000, "x", 5);
  setuidProg.effectiveUid = 0;  // started by the user, running with root rights
  t.procs[10].id = setuidProg;
  t.procs[11].id = ident(1000, "x", 5);
  t.procs[11].signalOk = false;
  t.procs[12].id = std::nullopt;  // vanished while being read
  t.procs[13].id = ident(1000, "x", 5);
  // Three separate reasons to fail: 10 has a foreign effective uid, 11 refuses the signal, 12 has
  // no identity. Only 10 must show no signal at all, since 11 was tried.
  EXPECT_EQ(endProcesses({{10, "x", 5}, {11, "x", 5}, {12, "x", 5}}, t).failed, 3u);
  EXPECT_EQ(t.procs[10].signals, 0);

  AppLoad load;
  load.name = "x";
  load.pids = {13, 14};
  load.startTimes = {5};  // no start time for 14
  // 13 matches, 14 has no recorded start time and 99 is not in the load, so three requested give
  // one sent and two failed.
  const EndResult r = endProcesses(load, {13, 14, 99}, t);
  EXPECT_EQ(r.requested, 3u);
  EXPECT_EQ(r.sent, 1u);
  EXPECT_EQ(r.failed, 2u);
  EXPECT_EQ(t.procs[13].signals, 1);
}

TEST(KillablePids, DropsSystemOwnAndRepeatedPids) {
  AppLoad load;
  const std::uint32_t own = 4242;
  load.pids = {1, 501, 0, 501, 742, own};
  // 0 and 1 go as system pids, 4242 as the caller's own, and the second 501 as a repeat; the rest
  // keep their order.
  EXPECT_THAT(killablePids(load, own), ElementsAre(501u, 742u));
}

TEST(SameProcessName, WholeNamesAndExecutables) {
  struct Case {
    // seen is the recorded name, now the live one. The executable name can match in place of now,
    // as in the Helper row, while two empty names never match.
    std::string seen, now, exe;
    bool same;
  } cases[] = {
      {"sleep", "sleep", "", true},
      {"VeryLongApplicationName", "VeryLongApplicationName", "", true},
      {"VeryLongApplicationName", "VeryLongApplic", "", false},
      // Another program whose name starts the same: the kernel's cut name
      // is no longer taken for the whole one.
      {"VeryLongApplicationName", "VeryLongApplica", "", false},
      {"VeryLongApplicationName", "VeryLongApplicationTool", "", false},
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
