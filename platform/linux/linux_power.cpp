#include "platform/linux/linux_power.h"

#include <utility>

#include "platform/linux/linux_logind.h"

namespace vl {
namespace power {

LinuxPower::LinuxPower() : LinuxPower(std::make_unique<LinuxLogind>()) {}

LinuxPower::LinuxPower(std::unique_ptr<LoginManager> logind) : logind_(std::move(logind)) {}

void LinuxPower::watch(Events events) {
  events_ = std::move(events);
  if (asked_ || !logind_) return;
  asked_ = true;
  logind_->canSuspend([this](SuspendAnswer a) {
    answer_ = a == SuspendAnswer::Unknown ? SuspendAnswer::No : a;
    // A copy: the handler may replace the handlers.
    const auto changed = events_.abilityChanged;
    if (changed) changed();
  });
}

bool LinuxPower::sleepNow() {
  if (!canSleep()) return false;
  // With "challenge" logind lets the suspend through only after the user
  // authenticates, which a non-interactive request never allows.
  logind_->suspend(answer_ == SuspendAnswer::Challenge, [this](bool accepted) {
    const auto refused = events_.sleepRefused;
    if (!accepted && refused) refused();
  });
  return true;
}

std::unique_ptr<Backend> makePlatformBackend() { return std::make_unique<LinuxPower>(); }

}  // namespace power
}  // namespace vl
