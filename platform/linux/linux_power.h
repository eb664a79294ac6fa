#pragma once
// Power actions on Linux. Sleep goes through logind on the system bus with
// the fixed busctl (or gdbus) program: CanSuspend must answer "yes", then
// Suspend. Hibernation and CPU limits need root, so they are not available.

#include <memory>
#include <string>

#include "platform/power_backend.h"

namespace vl {
namespace power {

class LinuxPower final : public Backend {
 public:
  struct Options {
    std::string root = "/";  // folder the system bus socket is looked up under
    std::string busctl = "/usr/bin/busctl";
    std::string gdbus = "/usr/bin/gdbus";
    int callTimeoutMs = 5000;
  };

  LinuxPower();
  explicit LinuxPower(Options options);

  bool canSleep() override;
  bool sleepNow() override;
  bool canHibernate() override { return false; }
  bool hibernateSupported() override { return false; }
  bool setHibernateEnabled(bool) override { return false; }
  bool hibernateNow() override { return false; }
  bool canThrottle() override { return false; }
  bool readCpuLimit(CpuLimit&) override { return false; }
  bool writeCpuLimit(const CpuLimit&) override { return false; }

 private:
  bool haveSystemBus() const;
  // Calls a logind manager method; true when the tool exited 0, with its
  // output in `out`.
  bool callLogind(const char* method, bool withInteractiveArg, std::string& out) const;

  Options options_;
};

// The platform's own backend.
std::unique_ptr<Backend> makePlatformBackend();

}  // namespace power
}  // namespace vl
