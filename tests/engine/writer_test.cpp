// The background writer against real files in a temporary folder, with a
// hand-moved clock for the hold-back. A gate task keeps the thread busy so
// the jobs behind it are still queued when the test needs them to be.
#include "engine/writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_log.h"
#include "core/fsx.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using Job = Writer::Job;

constexpr auto kPatience = 30s;  // generous bound for conditions, never asserted

// Atomic because the test moves the time while the writer thread reads it. Setting it wakes
// nobody: a waiting writer notices the new time only when something else wakes it, such as a
// submit.
class ManualClock final : public Clock {
 public:
  std::int64_t nowUnix() const override { return 1700000000; }
  std::int64_t steadyMs() const override { return ms_.load(); }
  void set(std::int64_t ms) { ms_.store(ms); }

 private:
  std::atomic<std::int64_t> ms_{0};
};

// Holds the writer thread inside a task until opened.
class Gate {
 public:
  // The flag stays set, so a task that reaches wait() after this call passes straight through and
  // no wake-up can be lost.
  void open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  // Returns false when the patience runs out. The gate task passes that on as its result, so a
  // gate nobody opened ends as a failed job instead of a hang.
  bool wait() {
    std::unique_lock<std::mutex> lock(m_);
    return cv_.wait_for(lock, kPatience, [this] { return open_; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

// What the tasks saw, in the order they ran.
struct Journal {
  std::mutex m;
  std::vector<std::string> lines;
  void add(std::string s) {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(std::move(s));
  }
  // Returns a copy, so the test can compare it while the writer thread is still adding lines.
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> lock(m);
    return lines;
  }
};

// The default interval of 0 means the write is never held back.
Job writeJob(const std::string& path, std::string data, int minSec = 0, bool urgent = false) {
  Job j;
  j.kind = Job::WriteFile;
  j.path = path;
  j.data = std::move(data);
  j.minIntervalSec = minSec;
  j.urgent = urgent;
  return j;
}

// Serves every kind that needs just a path and text: both appends, removal with empty text, and a
// kind the writer does not know.
Job lineJob(std::uint8_t kind, const std::string& path, std::string line) {
  Job j;
  j.kind = kind;
  j.path = path;
  j.data = std::move(line);
  return j;
}

// The writer counts results per path, so tasks whose results are checked one by one need different
// paths. A null function gives a job with an empty run.
Job taskJob(std::function<bool()> fn, const std::string& path = "task") {
  Job j;
  j.kind = Job::RunTask;
  j.path = path;
  j.run = std::move(fn);
  return j;
}

// The job shares ownership of the gate, so the gate lives until both the test and the task are
// finished with it.
Job gateJob(const std::shared_ptr<Gate>& gate) {
  return taskJob([gate] { return gate->wait(); }, "gate");
}

// Records the file's content (or "absent") when the task runs.
Job peekJob(const std::shared_ptr<Journal>& journal, const std::string& path) {
  // Runs on the writer thread, so it sees the file exactly as it stands between the jobs before
  // and after it. It returns true even for an absent file, so peeking never counts as a failure.
  return taskJob([journal, path] {
    std::string text;
    journal->add(fsx::readAll(path, text) ? text : "absent");
    return true;
  });
}

// Reads on the calling thread, at whatever point the writer has reached; drain first when the
// result must be final.
std::string content(const std::string& path) {
  std::string text;
  return fsx::readAll(path, text) ? text : "absent";
}

// Polls in real time, not on the manual clock. The tests use it in place of drain when a held-back
// write must stay held, since drain would write it at once.
bool waitUntil(const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Writer, RunsJobsOneAtATimeInTheOrderReceived) {
  test::TempDir dir;
  // Neither folder exists yet; the writer has to create the missing levels itself.
  const std::string f = dir.file("deep/er/state.ini");
  const std::string g = dir.file("lines/alerts.csv");
  ManualClock clock;
  Writer w(clock);
  auto gate = std::make_shared<Gate>();
  auto journal = std::make_shared<Journal>();

  w.submit(gateJob(gate));
  w.submit(writeJob(f, "one\n"));
  // This line comes without a newline and the later one with it; both must end up with exactly
  // one.
  w.submit(lineJob(Job::AppendLine, g, "l1"));
  w.submit(peekJob(journal, f));
  w.submit(peekJob(journal, g));
  w.submit(lineJob(Job::RemoveFile, f, ""));
  w.submit(peekJob(journal, f));
  w.submit(lineJob(Job::AppendLineSync, g, "l2\n"));
  gate->open();
  ASSERT_TRUE(w.drain(kPatience));

  EXPECT_EQ(journal->get(), (std::vector<std::string>{"one\n", "l1\n", "absent"}));
  EXPECT_EQ(content(g), "l1\nl2\n");
  // All eight jobs count, including the gate, the peeks and the removal, not just the file writes.
  EXPECT_EQ(w.writes(), 8);
  EXPECT_EQ(w.health().totalFails, 0);

  // The file was removed above, so this write creates it anew, which makes its permission bits
  // meaningful.
  w.submit(writeJob(f, "two"));
  ASSERT_TRUE(w.drain(kPatience));
  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fsx::exists(f + ".tmp"));
}

TEST(Writer, NewerWholeFileWriteReplacesTheQueuedOne) {
  test::TempDir dir;
  const std::string f = dir.file("may.ini");
  const std::string other = dir.file("other.ini");
  ManualClock clock;
  Writer w(clock);
  auto gate = std::make_shared<Gate>();
  auto journal = std::make_shared<Journal>();

  // The gate keeps the first write queued, so the second one for the same path can still replace
  // it.
  w.submit(gateJob(gate));
  w.submit(writeJob(f, "old"));
  w.submit(writeJob(other, "kept"));
  w.submit(peekJob(journal, f));
  w.submit(writeJob(f, "new"));
  gate->open();
  ASSERT_TRUE(w.drain(kPatience));

  // The replacement joins the back, so the peek before it sees no file.
  EXPECT_EQ(journal->get(), (std::vector<std::string>{"absent"}));
  EXPECT_EQ(content(f), "new");
  EXPECT_EQ(content(other), "kept") << "another path's write is untouched";
  // Four jobs ran: the gate, the other file, the peek and the new content.
  EXPECT_EQ(w.writes(), 4) << "the old content was never written";
}

TEST(Writer, HoldsBackRewritesWithinTheIntervalAndKeepsTheNewest) {
  test::TempDir dir;
  const std::string f = dir.file("may.ini");
  ManualClock clock;
  Writer w(clock);
  auto journal = std::make_shared<Journal>();

  w.submit(writeJob(f, "t0", 60));  // never written before: goes at once
  ASSERT_TRUE(w.drain(kPatience));
  ASSERT_EQ(content(f), "t0");

  clock.set(10000);
  w.submit(writeJob(f, "t10", 60));
  w.submit(peekJob(journal, f));
  clock.set(20000);
  w.submit(writeJob(f, "t20", 60));
  // One millisecond before the write is due. The peek wakes the thread, which must still leave the
  // content held.
  clock.set(59999);
  w.submit(peekJob(journal, f));
  ASSERT_TRUE(waitUntil([&] { return journal->get().size() == 2; }));
  EXPECT_EQ(journal->get(), (std::vector<std::string>{"t0", "t0"}));

  // Due at 60 s: any wake-up of the thread now lets it through.
  clock.set(60000);
  // Moving the clock does not wake the writer, so a removal of a file that does not exist serves
  // as a harmless nudge.
  w.submit(lineJob(Job::RemoveFile, dir.file("absent"), ""));
  ASSERT_TRUE(waitUntil([&] { return content(f) == "t20"; }));
  ASSERT_TRUE(w.drain(kPatience));
  // The five are t0, two peeks, the removal and t20.
  EXPECT_EQ(w.writes(), 5) << "t10 was replaced, never written";

  // The interval counts from that write: held again until 120 s.
  clock.set(70000);
  w.submit(writeJob(f, "t70", 60));
  w.submit(peekJob(journal, f));
  ASSERT_TRUE(waitUntil([&] { return journal->get().size() == 3; }));
  EXPECT_EQ(journal->get().back(), "t20");
}

TEST(Writer, WritesWithoutIntervalOrUrgentDiscardTheHeldBackOne) {
  struct Case {
    const char* name;
    int minSec;
    bool urgent;
  };
  // The urgent case keeps its 60 s interval, so urgency alone must override the hold-back. A
  // negative interval must behave like 0.
  const Case cases[] = {{"urgent", 60, true}, {"no interval", 0, false}, {"negative", -5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string f = dir.file("may.ini");
    const std::string g = dir.file("alerts.csv");
    ManualClock clock;
    Writer w(clock);
    auto gate = std::make_shared<Gate>();
    auto journal = std::make_shared<Journal>();

    w.submit(writeJob(f, "t0", 60));
    ASSERT_TRUE(w.drain(kPatience));
    clock.set(10000);
    // Only 10 s into the interval, so this content is held back when the later write arrives.
    w.submit(writeJob(f, "held", 60));
    w.submit(gateJob(gate));
    // Queued ahead of the immediate write to show that the write takes its turn at the back and
    // does not jump the queue.
    w.submit(lineJob(Job::AppendLine, g, "before"));
    w.submit(writeJob(f, "now", c.minSec, c.urgent));
    w.submit(peekJob(journal, f));
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return journal->get().size() == 1; }));

    // Written at once (clock still at 10 s), after the jobs already queued;
    // the held-back content never lands, not even when drained.
    EXPECT_EQ(journal->get().front(), "now");
    EXPECT_EQ(content(g), "before\n");
    ASSERT_TRUE(w.drain(kPatience));
    EXPECT_EQ(content(f), "now");
    // The five are t0, the gate, the append, the immediate write and the peek; the held content is
    // not among them.
    EXPECT_EQ(w.writes(), 5);
  }
}

TEST(Writer, DrainWritesHeldBackContentAtOnce) {
  test::TempDir dir;
  const std::string f = dir.file("may.ini");
  ManualClock clock;
  Writer w(clock);

  w.submit(writeJob(f, "t0", 60));
  ASSERT_TRUE(w.drain(kPatience));
  clock.set(10000);  // held back for 50 more seconds
  w.submit(writeJob(f, "t10", 60));
  EXPECT_TRUE(w.drain(kPatience));
  EXPECT_EQ(content(f), "t10");
  EXPECT_EQ(w.writes(), 2);

  // After the drain the hold-back applies again.
  auto journal = std::make_shared<Journal>();
  // The drain wrote t10 at 10 s and the clock has not moved, so this write falls inside a new
  // interval. The peek behind it must still find t10.
  w.submit(writeJob(f, "t10b", 60));
  w.submit(peekJob(journal, f));
  ASSERT_TRUE(waitUntil([&] { return journal->get().size() == 1; }));
  EXPECT_EQ(journal->get().front(), "t10");
}

TEST(Writer, DrainGivesUpWhileASlowJobRunsAndTheJobsStayQueued) {
  test::TempDir dir;
  const std::string g = dir.file("alerts.csv");
  ManualClock clock;
  Writer w(clock);
  auto gate = std::make_shared<Gate>();

  w.submit(gateJob(gate));
  w.submit(lineJob(Job::AppendLine, g, "a"));
  // The gate task is still running, so the short wait runs out. Giving up must not drop the append
  // behind it.
  EXPECT_FALSE(w.drain(20ms));
  EXPECT_EQ(content(g), "absent");

  w.submit(lineJob(Job::AppendLine, g, "b"));  // submit does not wait for the slow job
  gate->open();
  EXPECT_TRUE(w.drain(kPatience));
  EXPECT_EQ(content(g), "a\nb\n");
}

TEST(Writer, DrainOfAnIdleWriterSucceeds) {
  ManualClock clock;
  Writer w(clock);
  // With nothing queued or held, even a zero timeout reports success.
  EXPECT_TRUE(w.drain(0ms));
  EXPECT_EQ(w.writes(), 0);
}

TEST(Writer, DestructionRunsEveryQueuedAndHeldBackJob) {
  test::TempDir dir;
  const std::string f = dir.file("may.ini");
  const std::string g = dir.file("alerts.csv");
  ManualClock clock;
  auto gate = std::make_shared<Gate>();
  // Declared outside the block because it must open the gate while the writer's destructor is
  // already waiting.
  std::thread opener;
  {
    Writer w(clock);
    w.submit(writeJob(f, "t0", 60));
    ASSERT_TRUE(w.drain(kPatience));
    clock.set(1000);
    // The clock stops at 1 s, so this write never becomes due; only shutting down can release it.
    w.submit(writeJob(f, "held", 60));
    w.submit(gateJob(gate));
    for (int i = 0; i < 100; ++i) w.submit(lineJob(Job::AppendLine, g, std::to_string(i)));
    // Keep the thread busy past the destructor's bounded drain: the join
    // must still wait for the queue.
    opener = std::thread([gate] {
      std::this_thread::sleep_for(2500ms);
      gate->open();
    });
  }
  opener.join();
  // Built in submit order, so a lost, repeated or swapped line shows up as a difference.
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += std::to_string(i) + "\n";
  EXPECT_EQ(content(g), expected);
  EXPECT_EQ(content(f), "held");
}

TEST(Writer, AppendsDropATornTailInsteadOfKeepingTheFragment) {
  for (std::uint8_t kind : {Job::AppendLine, Job::AppendLineSync}) {
    SCOPED_TRACE(int(kind));
    test::TempDir dir;
    const std::string g = dir.file("alerts.csv");
    // The last row has no newline, as if an append had been cut short. The fragment "ro" must go,
    // while the complete rows stay.
    ASSERT_TRUE(fsx::writeAll(g, "head\nrow1\nro"));
    ManualClock clock;
    Writer w(clock);
    w.submit(lineJob(kind, g, "row2"));
    ASSERT_TRUE(w.drain(kPatience));
    EXPECT_EQ(content(g), "head\nrow1\nrow2\n");
  }
}

TEST(Writer, CountsFailuresPerPath) {
  test::TempDir dir;
  // A plain file stands where both bad paths need a folder, so creating that folder fails.
  const std::string blocker = dir.file("plain-file");
  ASSERT_TRUE(fsx::writeAll(blocker, "x"));
  const std::string badAppend = blocker + "/sub/alerts.csv";  // folder cannot be made
  const std::string badWrite = blocker + "/may.ini";
  const std::string good = dir.file("ok.csv");
  ManualClock clock;
  Writer w(clock);

  EXPECT_EQ(w.health().consecutiveFails, 0);
  // A path the writer has never handled reports zero failures.
  EXPECT_EQ(w.healthOf("never").totalFails, 0);

  w.submit(lineJob(Job::AppendLine, badAppend, "a"));
  w.submit(lineJob(Job::AppendLineSync, badAppend, "b"));
  w.submit(writeJob(badWrite, "c"));
  w.submit(lineJob(Job::AppendLine, good, "fine"));
  ASSERT_TRUE(w.drain(kPatience));
  // The overall run of failures is that of the worst path, here 2 for the append path. It is not
  // the sum, which would be 3, and the success on the good path at the end does not reset it.
  EXPECT_EQ(w.health().consecutiveFails, 2);
  EXPECT_EQ(w.health().totalFails, 3);
  EXPECT_EQ(w.healthOf(badAppend).consecutiveFails, 2);
  EXPECT_EQ(w.healthOf(badWrite).totalFails, 1);
  EXPECT_EQ(w.healthOf(good).totalFails, 0);

  // A success resets its own path's run of failures, not the total.
  ASSERT_TRUE(fsx::removeFile(blocker));
  w.submit(lineJob(Job::AppendLine, badAppend, "d"));
  ASSERT_TRUE(w.drain(kPatience));
  EXPECT_EQ(w.healthOf(badAppend).consecutiveFails, 0);
  EXPECT_EQ(w.healthOf(badAppend).totalFails, 2);
  EXPECT_EQ(w.health().consecutiveFails, 1) << "the write's path still failed last";
  EXPECT_EQ(w.health().totalFails, 3);
  // Four jobs before and one after; failed jobs count as well.
  EXPECT_EQ(w.writes(), 5);
}

struct RecordingLogger : Logger {
  std::mutex m;
  std::vector<LogLine> lines;
  void log(const LogLine& line) override {
    std::lock_guard<std::mutex> lock(m);
    lines.push_back(line);
  }
};

// A path that keeps failing is said once when it starts and once when it
// works again, on standard error and in the process-wide log; while its
// last three jobs failed, it is among the failing files.
TEST(Writer, SaysWhenAPathStartsFailingAndWhenItWorksAgain) {
  test::TempDir dir;
  const std::string folder = dir.file("data");
  ASSERT_TRUE(fsx::writeAll(folder, "a file where the data folder belongs"));
  const std::string state = folder + "/may.ini";
  RecordingLogger logger;
  setGlobalLogger(&logger);
  ::testing::internal::CaptureStderr();
  ManualClock clock;
  {
    Writer w(clock);
    // One at a time: a newer whole-file write replaces a queued one.
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(w.failing(3).empty());
      w.submit(writeJob(state, "x"));
      ASSERT_TRUE(w.drain(kPatience));
    }
    EXPECT_EQ(w.failing(3), std::vector<std::string>{"may.ini"});

    ASSERT_TRUE(fsx::removeFile(folder));
    for (int i = 0; i < 2; ++i) {
      w.submit(writeJob(state, "y"));
      ASSERT_TRUE(w.drain(kPatience));
    }
    EXPECT_TRUE(w.failing(3).empty());
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  setGlobalLogger(nullptr);
  EXPECT_EQ(err,
            "velmora: may.ini could not be saved (a file is in the way); later saves keep trying\n"
            "velmora: may.ini is saved again\n");
  ASSERT_EQ(logger.lines.size(), 2u);
  EXPECT_EQ(logger.lines[0].code, ErrCode::WriteFailed);
  EXPECT_STREQ(logger.lines[0].component, "may.ini");
  EXPECT_EQ(logger.lines[1].code, ErrCode::Ok);
  EXPECT_EQ(logger.lines[1].detail, "may.ini is saved again");
}

TEST(Writer, TaskAndRemoveResults) {
  test::TempDir dir;
  const std::string full = dir.file("full");
  // A folder with something in it cannot be removed as a file, which gives the removal that must
  // fail.
  ASSERT_TRUE(fsx::makeDirs(full + "/inside"));
  struct Case {
    const char* name;
    Job job;
    bool ok;
  };
  // Each case has its own path, so its result can be looked up separately afterwards. Removing an
  // absent file is a success, since the wanted state is already reached.
  const Case cases[] = {
      {"task true", taskJob([] { return true; }, "t1"), true},
      {"task false", taskJob([] { return false; }, "t2"), false},
      {"empty task", taskJob(nullptr, "t3"), false},
      {"task throws", taskJob([]() -> bool { throw std::runtime_error("boom"); }, "t4"), false},
      {"remove absent", lineJob(Job::RemoveFile, dir.file("none"), ""), true},
      {"remove what stays", lineJob(Job::RemoveFile, full, ""), false},
      {"unknown kind", lineJob(9, dir.file("k"), "x"), false},
  };
  ManualClock clock;
  Writer w(clock);
  for (const Case& c : cases) w.submit(c.job);
  ASSERT_TRUE(w.drain(kPatience));
  for (const Case& c : cases) {
    EXPECT_EQ(w.healthOf(c.job.path).totalFails, c.ok ? 0 : 1) << c.name;
  }
  EXPECT_EQ(w.writes(), 7) << "the writer lives on after a throwing task";
  EXPECT_TRUE(fsx::exists(full + "/inside"));
  // An unknown kind counts as a failure and must not touch its path.
  EXPECT_FALSE(fsx::exists(dir.file("k")));
}

TEST(Writer, FailedWriteStillStartsTheInterval) {
  test::TempDir dir;
  const std::string blocker = dir.file("plain-file");
  ASSERT_TRUE(fsx::writeAll(blocker, "x"));
  const std::string f = blocker + "/may.ini";
  ManualClock clock;
  Writer w(clock);
  auto journal = std::make_shared<Journal>();

  w.submit(writeJob(f, "fails", 60));
  ASSERT_TRUE(w.drain(kPatience));
  ASSERT_EQ(w.healthOf(f).totalFails, 1);
  // From here a write could succeed, so an absent file below can only be due to the hold-back.
  ASSERT_TRUE(fsx::removeFile(blocker));

  clock.set(30000);
  // The failed attempt was at 0 s, so at 30 s this write is still inside the interval.
  w.submit(writeJob(f, "later", 60));
  w.submit(peekJob(journal, f));
  ASSERT_TRUE(waitUntil([&] { return journal->get().size() == 1; }));
  EXPECT_EQ(journal->get().front(), "absent") << "held back until 60 s";
  clock.set(60000);
  // The peek is there to wake the thread once the write is due.
  w.submit(peekJob(journal, f));
  ASSERT_TRUE(waitUntil([&] { return content(f) == "later"; }));
  ASSERT_TRUE(w.drain(kPatience));
  EXPECT_EQ(w.healthOf(f).consecutiveFails, 0);
}

// Callers submit while holding their own lock, and tasks take that same lock
// on the writer thread; neither may deadlock.
TEST(Writer, SubmitUnderACallersLockWhileTasksTakeIt) {
  test::TempDir dir;
  const std::string g = dir.file("alerts.csv");
  ManualClock clock;
  Writer w(clock);
  auto stateMutex = std::make_shared<std::mutex>();
  // A plain int is enough because every access happens under stateMutex.
  auto counter = std::make_shared<int>(0);

  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        std::lock_guard<std::mutex> lock(*stateMutex);
        w.submit(lineJob(Job::AppendLine, g, std::to_string(t)));
        w.submit(taskJob([stateMutex, counter] {
          std::lock_guard<std::mutex> inner(*stateMutex);
          ++*counter;
          return true;
        }));
        // Rewrites of one path pile up from three threads; how many reach the disk depends on
        // timing, so only the absence of failures is checked.
        w.submit(writeJob(dir.file("may.ini"), std::to_string(i), 60));
        (void)w.health();
      }
    });
  }
  for (std::thread& th : threads) th.join();
  // Drained without holding stateMutex: the queued tasks need it, so holding it here would block
  // them and the drain with them.
  ASSERT_TRUE(w.drain(kPatience));
  std::lock_guard<std::mutex> lock(*stateMutex);
  // Three threads with 50 rounds each, one task and one line per round.
  EXPECT_EQ(*counter, 150);
  std::string lines = content(g);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 150);
  EXPECT_EQ(w.health().totalFails, 0);
}

// A task's captures may be the last owner of an object whose destructor asks
// the writer something; they are released outside the writer's lock.
TEST(Writer, TaskCapturesAreReleasedOutsideTheLock) {
  ManualClock clock;
  Writer w(clock);
  // The destructor calls back into the writer. If the captures were released under the writer's
  // lock, that call would wait for a lock its own thread holds.
  struct AsksOnDestroy {
    Writer& w;
    std::atomic<bool>& asked;
    ~AsksOnDestroy() {
      (void)w.health();
      asked = true;
    }
  };
  std::atomic<bool> asked{false};
  auto gate = std::make_shared<Gate>();
  w.submit(gateJob(gate));
  {
    // Queued behind the gate, so the job holds the last reference.
    std::shared_ptr<AsksOnDestroy> holder(new AsksOnDestroy{w, asked});
    w.submit(taskJob([holder] { return true; }));
  }
  // The local reference is gone by now, so the object being alive shows that the queued job owns
  // it.
  EXPECT_FALSE(asked.load());
  gate->open();
  ASSERT_TRUE(w.drain(kPatience));
  // Polled because the captures need not be released yet when drain returns.
  EXPECT_TRUE(waitUntil([&] { return asked.load(); }));
}

}  // namespace
}  // namespace vl
