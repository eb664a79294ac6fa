#include "engine/writer.h"

#include <errno.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "core/fsx.h"
#include "core/save_health.h"

namespace vl {

namespace {

constexpr std::chrono::milliseconds kStopDrain{2000};

// One second of a job's hold-back. Only the kill test's build of the writer
// shortens it, so that its kills land while "may.ini" is being written.
#ifndef VL_HOLD_BACK_UNIT_MS
#define VL_HOLD_BACK_UNIT_MS 1000
#endif
constexpr std::int64_t kHoldBackUnitMs = VL_HOLD_BACK_UNIT_MS;

bool makeParent(const std::string& path) {
  const std::string folder = fsx::parent(path);
  return folder.empty() || fsx::makeDirs(folder);
}

}  // namespace

Writer::Writer(const Clock& clock) : clock_(clock) {
  thread_ = std::thread([this] { run(); });
}

Writer::~Writer() {
  drain(kStopDrain);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workCv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool Writer::holdBackLocked(Job& job, std::int64_t now, std::vector<Job>& dropped) {
  if (job.minIntervalSec <= 0 || job.urgent) return false;
  auto last = lastWrite_.find(job.path);
  if (last == lastWrite_.end()) return false;
  const std::int64_t due = last->second + static_cast<std::int64_t>(job.minIntervalSec) * kHoldBackUnitMs;
  if (now >= due) return false;
  auto held = deferred_.find(job.path);
  if (held != deferred_.end()) {
    dropped.push_back(std::move(held->second.first));
    held->second = {std::move(job), due};
  } else {
    std::string key = job.path;
    deferred_.emplace(std::move(key), std::make_pair(std::move(job), due));
  }
  return true;
}

void Writer::submit(Job job) {
  // Read outside the lock: the writer calls nothing while holding it.
  const std::int64_t now = clock_.steadyMs();
  // Jobs pushed out are destroyed after the lock is released, since a job's
  // task may own objects whose destructors take locks of their own.
  std::vector<Job> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (job.kind != Job::WriteFile) {
      queue_.push_back(std::move(job));
    } else if (!holdBackLocked(job, now, dropped)) {
      // Not held back: any older content of the path, held or queued, must
      // not land after this one.
      auto held = deferred_.find(job.path);
      if (held != deferred_.end()) {
        dropped.push_back(std::move(held->second.first));
        deferred_.erase(held);
      }
      auto queued = std::find_if(queue_.begin(), queue_.end(), [&](const Job& q) {
        return q.kind == Job::WriteFile && q.path == job.path;
      });
      if (queued != queue_.end()) {
        dropped.push_back(std::move(*queued));
        queue_.erase(queued);
      }
      queue_.push_back(std::move(job));
    }
  }
  workCv_.notify_one();
}

bool Writer::idleLocked() const { return queue_.empty() && deferred_.empty() && !busy_; }

bool Writer::drain(std::chrono::milliseconds ms) {
  const auto deadline = std::chrono::steady_clock::now() + ms;
  std::unique_lock<std::mutex> lock(mutex_);
  ++draining_;
  workCv_.notify_one();
  const bool idle = idleCv_.wait_until(lock, deadline, [this] { return idleLocked(); });
  --draining_;
  return idle;
}

Writer::Health Writer::health() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Health sum;
  for (const auto& entry : healthByPath_) {
    sum.consecutiveFails = std::max(sum.consecutiveFails, entry.second.consecutiveFails);
    sum.totalFails += entry.second.totalFails;
  }
  return sum;
}

Writer::Health Writer::healthOf(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = healthByPath_.find(path);
  return it == healthByPath_.end() ? Health{} : it->second;
}

std::vector<std::string> Writer::failing(std::int32_t atLeast) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& entry : healthByPath_) {
    if (entry.second.consecutiveFails >= atLeast) names.push_back(savedFileName(entry.first));
  }
  return names;
}

std::int32_t Writer::writes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return writeCount_;
}

bool Writer::exec(const Job& job) {
  switch (job.kind) {
    case Job::WriteFile:
      return makeParent(job.path) && fsx::writeAtomic(job.path, job.data, 0600);
    // Appended lines are history records: a torn tail left by a crash is
    // dropped rather than closed, so a fragment never becomes a record.
    case Job::AppendLine:
      return makeParent(job.path) && fsx::appendRecord(job.path, job.data, false);
    case Job::AppendLineSync:
      return makeParent(job.path) && fsx::appendRecord(job.path, job.data, true);
    case Job::RemoveFile:
      // Absent already counts as removed; a file that stays is a failure.
      return fsx::removeFile(job.path);
    case Job::RunTask:
      return job.run ? job.run() : false;
    default:
      return false;
  }
}

void Writer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    lock.unlock();
    const std::int64_t now = clock_.steadyMs();
    lock.lock();

    const bool flushAll = draining_ > 0 || stopping_;
    std::int64_t earliest = std::numeric_limits<std::int64_t>::max();
    for (auto it = deferred_.begin(); it != deferred_.end();) {
      if (flushAll || it->second.second <= now) {
        queue_.push_back(std::move(it->second.first));
        it = deferred_.erase(it);
      } else {
        earliest = std::min(earliest, it->second.second);
        ++it;
      }
    }

    if (queue_.empty()) {
      if (deferred_.empty()) idleCv_.notify_all();
      if (stopping_) return;  // everything held back was moved above
      if (deferred_.empty()) {
        workCv_.wait(lock);
      } else {
        const std::int64_t waitMs = std::max<std::int64_t>(1, earliest - now);
        workCv_.wait_for(lock, std::chrono::milliseconds(waitMs));
      }
      continue;
    }

    Job job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();

    bool ok = false;
    errno = 0;
    try {
      ok = exec(job);
    } catch (...) {
      // A throwing task must not end the program; it counts as a failure.
      ok = false;
    }
    // A task's own calls leave no reason worth naming.
    const int error = ok || job.kind == Job::RunTask ? 0 : errno;
    const std::int64_t doneAt = clock_.steadyMs();
    const bool wasWrite = job.kind == Job::WriteFile;
    std::string path = std::move(job.path);
    job = Job{};  // the task's captures go before the lock is taken again

    lock.lock();
    ++writeCount_;
    Health& h = healthByPath_[path];
    const bool recovered = ok && h.consecutiveFails > 0;
    const bool startsFailing = !ok && h.consecutiveFails == 0;
    if (ok) {
      h.consecutiveFails = 0;
    } else {
      ++h.consecutiveFails;
      ++h.totalFails;
    }
    if (wasWrite) lastWrite_[path] = doneAt;
    if (startsFailing || recovered) {
      // Said outside the lock, since the log writes to the disk too, and
      // while still busy, so a drain returns only once it is said.
      lock.unlock();
      if (startsFailing) reportSaveFailing(path, error);
      if (recovered) reportSaveWorking(path);
      lock.lock();
    }
    busy_ = false;
    if (queue_.empty() && deferred_.empty()) idleCv_.notify_all();
  }
}

}  // namespace vl
