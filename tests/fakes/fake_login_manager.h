#pragma once
// A login manager that answers only when the test says so: it keeps the
// callbacks it was given, so a test decides when (and whether) an answer
// arrives. Nothing reaches a bus.

#include <functional>
#include <utility>
#include <vector>

#include "platform/login_manager.h"

namespace vl {
namespace test {

class FakeLoginManager final : public power::LoginManager {
 public:
  std::vector<std::function<void(power::SuspendAnswer)>> asks;
  std::vector<bool> suspends;  // the interactive flag of each request
  std::vector<std::function<void(bool)>> suspendReplies;

  void canSuspend(std::function<void(power::SuspendAnswer)> done) override { asks.push_back(std::move(done)); }
  void suspend(bool interactive, std::function<void(bool)> done) override {
    suspends.push_back(interactive);
    suspendReplies.push_back(std::move(done));
  }
};

}  // namespace test
}  // namespace vl
