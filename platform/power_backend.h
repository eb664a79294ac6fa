#pragma once
// The seam between the power actions and the machine: what the operating
// system lets this user do about sleep, hibernation and the CPU speed limit.
// Tests use a fake; nothing in a test may reach a real implementation.

#include <cstdint>
#include <string>

namespace vl {
namespace power {

// The CPU speed limit of one power plan: caps in percent on mains (ac) and
// on battery (dc).
struct CpuLimit {
  std::string scheme;
  std::int32_t ac = 100;
  std::int32_t dc = 100;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool canSleep() = 0;
  // True when the sleep request was accepted.
  virtual bool sleepNow() = 0;
  virtual bool canHibernate() = 0;
  virtual bool hibernateSupported() = 0;
  // False: the setting was not changed.
  virtual bool setHibernateEnabled(bool on) = 0;
  // False: the machine was not hibernated.
  virtual bool hibernateNow() = 0;
  virtual bool canThrottle() = 0;
  // On success fills all three fields; on failure leaves `limit` untouched.
  virtual bool readCpuLimit(CpuLimit& limit) = 0;
  // Applies both caps to `limit.scheme`. The scheme comes from a file the
  // user can edit: an implementation hands it to a tool only as one argument
  // of an argument list, never through a shell.
  virtual bool writeCpuLimit(const CpuLimit& limit) = 0;
};

}  // namespace power
}  // namespace vl
