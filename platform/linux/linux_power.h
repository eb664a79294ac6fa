#pragma once
// Power actions on Linux. Sleep goes through logind: CanSuspend is asked once,
// without waiting, and sleep is offered only for "yes" or "challenge"; the
// Suspend request is sent without waiting either. Hibernation and CPU limits
// need root, so they are not available.

#include <memory>

#include "platform/login_manager.h"
#include "platform/power_backend.h"

namespace vl {
namespace power {

class LinuxPower final : public Backend {
 public:
  // logind on the system bus.
  LinuxPower();
  explicit LinuxPower(std::unique_ptr<LoginManager> logind);

  bool canSleep() override { return allowsSuspend(answer_); }
  bool sleepNow() override;
  bool canHibernate() override { return false; }
  bool hibernateSupported() override { return false; }
  bool setHibernateEnabled(bool) override { return false; }
  bool hibernateNow() override { return false; }
  bool canThrottle() override { return false; }
  bool readCpuLimit(CpuLimit&) override { return false; }
  bool writeCpuLimit(const CpuLimit&) override { return false; }
  void watch(Events events) override;

  SuspendAnswer suspendAnswer() const { return answer_; }

 private:
  // Owned alone, so its callbacks (which use this object) die with it.
  std::unique_ptr<LoginManager> logind_;
  SuspendAnswer answer_ = SuspendAnswer::Unknown;
  bool asked_ = false;
  Events events_;
};

// The platform's own backend.
std::unique_ptr<Backend> makePlatformBackend();

}  // namespace power
}  // namespace vl
