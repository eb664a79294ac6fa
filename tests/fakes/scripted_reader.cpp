/*
 * Plays back queued snapshots and failures through a reader whose state lives in a shared script.
 * Each read takes one step from the front of the queue, or the fallback once it is empty. One
 * mutex guards that state, and one condition variable serves both directions: opening the gate
 * wakes parked reads, and reads wake the test's waits.
 */
#include "fakes/scripted_reader.h"

#include <stdexcept>

namespace vl {
namespace test {

void ReaderScript::pushSnapshot(const Snapshot& s, bool keepParts) {
  std::lock_guard<std::mutex> lock(mu_);
  Step st;
  st.snap = s;
  st.keepParts = keepParts;
  steps_.push_back(std::move(st));
}

void ReaderScript::pushThrow(const std::string& what) {
  std::lock_guard<std::mutex> lock(mu_);
  Step st;
  // read() knows a failure by its missing snapshot, not by this text.
  st.throwWhat = what.empty() ? std::string("scripted read failure") : what;
  steps_.push_back(std::move(st));
}

void ReaderScript::setFallback(const Snapshot& s) {
  std::lock_guard<std::mutex> lock(mu_);
  fallback_ = s;
}

void ReaderScript::setStaticInfo(const StaticInfo& info) {
  std::lock_guard<std::mutex> lock(mu_);
  info_ = info;
}

void ReaderScript::setStaticInfoThrows(bool throws) {
  std::lock_guard<std::mutex> lock(mu_);
  infoThrows_ = throws;
}

void ReaderScript::close() {
  std::lock_guard<std::mutex> lock(mu_);
  closed_ = true;
}

void ReaderScript::open() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    closed_ = false;
  }
  // Waiters with different conditions share cv_, so waking just one could pick a thread that goes
  // back to waiting.
  cv_.notify_all();
}

bool ReaderScript::waitUntilBlocked(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // waiting_ drops only when a woken read has the lock again, so a call right after open() can
  // still succeed.
  return cv_.wait_for(lock, timeout, [this] { return waiting_ > 0; });
}

bool ReaderScript::waitForReads(int n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout, [this, n] { return reads_ >= n; });
}

int ReaderScript::reads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return reads_;
}

int ReaderScript::staticInfoCalls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return infoCalls_;
}

std::vector<std::uint8_t> ReaderScript::partsSeen() const {
  std::lock_guard<std::mutex> lock(mu_);
  return parts_;
}

bool ReaderScript::destroyed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return destroyed_;
}

std::size_t ReaderScript::pending() const {
  std::lock_guard<std::mutex> lock(mu_);
  return steps_.size();
}

Snapshot ReaderScript::read(std::uint8_t parts) {
  std::unique_lock<std::mutex> lock(mu_);
  if (closed_) {
    ++waiting_;
    cv_.notify_all();
    // The wait releases mu_, so the test can still queue steps for a parked read.
    cv_.wait(lock, [this] { return !closed_; });
    --waiting_;
  }
  parts_.push_back(parts);
  Step st;
  if (steps_.empty()) {
    st.snap = fallback_;
  } else {
    st = std::move(steps_.front());
    steps_.pop_front();
  }
  // Counted before the throw so failures count too; waitForReads() may return slightly before the
  // caller has its result.
  ++reads_;
  cv_.notify_all();
  if (!st.snap) throw std::runtime_error(st.throwWhat);
  Snapshot out = std::move(*st.snap);
  if (!st.keepParts) out.parts = parts;
  return out;
}

StaticInfo ReaderScript::staticInfo() {
  std::lock_guard<std::mutex> lock(mu_);
  ++infoCalls_;
  if (infoThrows_) throw std::runtime_error("scripted staticInfo failure");
  return info_;
}

ScriptedReader::ScriptedReader(std::shared_ptr<ReaderScript> script) : script_(std::move(script)) {
  // A null script gets a fresh one, since the other methods dereference it unchecked.
  if (!script_) script_ = std::make_shared<ReaderScript>();
}

ScriptedReader::~ScriptedReader() {
  // The lock ends with this body, before script_ is released, so the mutex still exists at unlock.
  std::lock_guard<std::mutex> lock(script_->mu_);
  script_->destroyed_ = true;
}

Snapshot ScriptedReader::read() { return script_->read(parts); }

StaticInfo ScriptedReader::staticInfo() { return script_->staticInfo(); }

Snapshot snapshotAt(std::int64_t unixTime) {
  Snapshot s;
  s.unixTime = unixTime;
  return s;
}

}  // namespace test
}  // namespace vl
