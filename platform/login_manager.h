#pragma once
// The seam between the power actions and the login manager (logind on
// Linux): may this user suspend the machine, and the request to do it. Both
// are asked without waiting; the answers come back later on the asking
// thread, so the window never stalls on a slow or missing service.

#include <functional>
#include <string>

namespace vl {
namespace power {

// What the login manager says about suspending.
enum class SuspendAnswer : int {
  Unknown = 0,    // not asked, or no answer yet
  Yes = 1,        // allowed as it is
  Challenge = 2,  // allowed once the user authenticates
  No = 3,         // "no", "na", any other word, an error, no answer in time
};

// The answer word of the login manager ("yes", "challenge", "no", "na").
SuspendAnswer suspendAnswerOf(const std::string& word);

// Only these answers make sleep worth offering.
inline bool allowsSuspend(SuspendAnswer a) { return a == SuspendAnswer::Yes || a == SuspendAnswer::Challenge; }

class LoginManager {
 public:
  virtual ~LoginManager() = default;
  // `done` runs once, later, on the calling thread (never after the manager
  // is destroyed).
  virtual void canSuspend(std::function<void(SuspendAnswer)> done) = 0;
  // `interactive` lets the system ask the user to authenticate first.
  // `done(true)` when the request was accepted.
  virtual void suspend(bool interactive, std::function<void(bool accepted)> done) = 0;
};

}  // namespace power
}  // namespace vl
