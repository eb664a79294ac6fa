#pragma once
// Commands from the service (GUI thread) to the sampling thread. Commands
// whose latest instance is all that matters are coalesced, and the queue is
// bounded so a stalled sampler cannot make the GUI grow it without end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

#include "core/config.h"

namespace vl {

struct Command {
  enum Kind : std::uint8_t {
    ApplyConfig = 0,       // coalesced
    SetVisible = 1,        // coalesced
    CalibrationStart = 2,
    CalibrationCancel = 3,
    MarkAlertsSeen = 4,
    Resample = 5,          // coalesced
    CheckUpdateNow = 6,
    Stop = 7,              // never dropped
  };

  std::uint8_t kind = ApplyConfig;
  Config config;      // the new configuration (ApplyConfig); default otherwise
  bool flag = false;  // the window's visibility (SetVisible); false otherwise
};

// Most commands other than Stop the mailbox holds at once.
constexpr std::size_t kMailBoxLimit = 64;

class MailBox {
 public:
  MailBox() = default;
  MailBox(const MailBox&) = delete;
  MailBox& operator=(const MailBox&) = delete;

  // Queues a command and wakes one waiter. Never blocks beyond the lock.
  void post(const Command& c);
  // Every queued command, oldest first; the mailbox is empty afterwards.
  std::deque<Command> drain();
  // True at once when a command is queued; otherwise waits until one is
  // posted or `ms` has passed, and tells whether one is queued.
  bool waitFor(std::chrono::milliseconds ms);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<Command> queue_;
};

// Both spellings name the one class.
using Mailbox = MailBox;

}  // namespace vl
