#pragma once
// The seam between the power actions and the machine: what the operating
// system lets this user do about sleep, hibernation and the CPU speed limit.
// Tests use a fake; nothing in a test may reach a real implementation.

#include <cstdint>
#include <functional>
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

// What a backend may learn after start: the system is asked without
// waiting, so an answer can change what canSleep() says, and a sleep request
// that went out can still be refused. Both run on the GUI thread.
struct Events {
  std::function<void()> abilityChanged;
  std::function<void()> sleepRefused;
};

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool canSleep() = 0;
  // True when the sleep request was accepted or, where the answer comes
  // later, sent; a later refusal goes to Events::sleepRefused.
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
  // Replaces the event handlers; the first call also starts asking the
  // system what it allows. A backend that knows everything at once ignores it.
  virtual void watch(Events events) { (void)events; }
};

}  // namespace power
}  // namespace vl
