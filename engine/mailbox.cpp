/*
 * Passes commands between threads through one deque guarded by a mutex. post makes room and
 * appends, waitFor sleeps until something is queued but takes nothing, and drain swaps the whole
 * queue out under one lock.
 */
#include "engine/mailbox.h"

#include <algorithm>

namespace vl {

namespace {

bool coalesced(std::uint8_t kind) {
  return kind == Command::ApplyConfig || kind == Command::SetVisible || kind == Command::Resample;
}

}  // namespace

void MailBox::post(const Command& c) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto sameKind = [&](const Command& q) { return q.kind == c.kind; };
    if (coalesced(c.kind)) {
      auto it = std::find_if(queue_.begin(), queue_.end(), sameKind);
      // The newer command joins at the back, so it comes after those queued in between.
      if (it != queue_.end()) queue_.erase(it);
    }
    // A full queue loses its oldest command of the same kind, or else its oldest non-Stop one;
    // Stop may exceed the limit.
    if (c.kind != Command::Stop && queue_.size() >= kMailBoxLimit) {
      auto it = std::find_if(queue_.begin(), queue_.end(), sameKind);
      if (it == queue_.end()) {
        it = std::find_if(queue_.begin(), queue_.end(),
                          [](const Command& q) { return q.kind != Command::Stop; });
      }
      // Stop commands are never given up to make room; the newcomer is.
      if (it == queue_.end()) return;
      queue_.erase(it);
    }
    queue_.push_back(c);
  }
  cv_.notify_one();
}

std::deque<Command> MailBox::drain() {
  std::deque<Command> out;
  std::lock_guard<std::mutex> lock(mutex_);
  out.swap(queue_);
  return out;
}

bool MailBox::waitFor(std::chrono::milliseconds ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return cv_.wait_for(lock, ms, [this] { return !queue_.empty(); });
}

std::size_t MailBox::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

}  // namespace vl
