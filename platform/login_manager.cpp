/*
 * Maps the login manager's word to a SuspendAnswer by exact, case-sensitive match, otherwise No.
 */
#include "platform/login_manager.h"

namespace vl {
namespace power {

SuspendAnswer suspendAnswerOf(const std::string& word) {
  if (word == "yes") return SuspendAnswer::Yes;
  if (word == "challenge") return SuspendAnswer::Challenge;
  return SuspendAnswer::No;
}

}  // namespace power
}  // namespace vl
