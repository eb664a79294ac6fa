#pragma once
// The one background thread that performs the sampling thread's file output,
// one job at a time in the order received, so the sampler never waits for
// the disk. Whole-file rewrites of a path that come faster than the job's
// minimum interval are held back, keeping only the newest content. Failures
// are counted per path; the first failure of a streak and the job that ends
// it each reach standard error and the diagnostic log once.
//
// Locking: the queue lock is never held while a job runs and the writer never
// calls out while holding it, so callers may submit while holding their own
// locks (the machine-state save does, under the sampler's state mutex).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace vl {

class Writer {
 public:
  struct Job {
    enum Kind : std::uint8_t {
      WriteFile = 0,       // atomic whole-file replace, mode 0600
      AppendLine = 1,      // one history line
      AppendLineSync = 2,  // one history line, forced to the disk
      RemoveFile = 3,      // absent counts as success
      RunTask = 4,         // calls `run` on the writer thread
    };

    std::uint8_t kind = WriteFile;
    // The file the job is about; also the key of the hold-back and failure
    // counters (for RunTask, the file the task writes).
    std::string path;
    // Whole new content (WriteFile) or the line to append (AppendLine*).
    std::string data;
    // The task of a RunTask job. It runs without the writer's lock and must
    // own (shared_ptr) whatever it touches.
    std::function<bool()> run;
    // WriteFile: least seconds between two writes of this path; 0 = no limit.
    std::int32_t minIntervalSec = 0;
    // WriteFile: write now, discarding any held-back write of this path.
    bool urgent = false;
  };

  struct Health {
    std::int32_t consecutiveFails = 0;  // failed jobs since the last success
    std::int32_t totalFails = 0;        // failed jobs in all
  };

  // Starts the writer thread at once. The clock must outlive the writer.
  explicit Writer(const Clock& clock);
  // Drains for at most 2,000 ms, then stops the thread; every job still
  // queued runs before the thread ends.
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Hands over a job. Callable from any thread; never waits for the disk.
  void submit(Job job);
  // Stops holding writes back and waits until nothing is queued, held back or
  // running, at most `ms`. True when that state was reached; on false the
  // jobs stay queued and run later.
  bool drain(std::chrono::milliseconds ms);

  // Largest consecutiveFails of any path, sum of every path's totalFails.
  Health health() const;
  // Counters of one path; zeros for a path never used.
  Health healthOf(const std::string& path) const;
  // Names (no folder) of the paths whose last `atLeast` jobs failed, in
  // path order.
  std::vector<std::string> failing(std::int32_t atLeast) const;
  // Jobs executed so far.
  std::int32_t writes() const;

 private:
  // Performs one job; writer thread only, without the lock.
  bool exec(const Job& job);
  void run();
  bool idleLocked() const;
  // Holds a rate-limited whole-file write back when its path was written too
  // recently, replacing any write held for the path (moved into `dropped`).
  bool holdBackLocked(Job& job, std::int64_t now, std::vector<Job>& dropped);

  const Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable workCv_;
  std::condition_variable idleCv_;
  std::deque<Job> queue_;
  std::map<std::string, std::pair<Job, std::int64_t>> deferred_;  // job, due ms
  std::map<std::string, std::int64_t> lastWrite_;
  std::map<std::string, Health> healthByPath_;
  bool stopping_ = false;
  bool busy_ = false;
  // Number of drains in progress, so one drain ending does not cancel
  // another's flush.
  int draining_ = 0;
  std::int32_t writeCount_ = 0;
  std::thread thread_;
};

}  // namespace vl
