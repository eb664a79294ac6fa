#pragma once
// logind's manager object on the system bus, reached through QtDBus.

#include <string>

#include "platform/linux/dbus_peer.h"
#include "platform/login_manager.h"

namespace vl {
namespace power {

class LinuxLogind final : public LoginManager {
 public:
  struct Options {
    std::string busAddress;  // empty: the system bus
    int askTimeoutMs = 5000;
    // Long enough for the user to answer an authentication prompt.
    int suspendTimeoutMs = 90000;
  };

  LinuxLogind();
  explicit LinuxLogind(Options options);

  void canSuspend(std::function<void(SuspendAnswer)> done) override;
  void suspend(bool interactive, std::function<void(bool accepted)> done) override;

 private:
  Options options_;
  DbusPeer peer_;
};

}  // namespace power
}  // namespace vl
