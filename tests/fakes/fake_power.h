#pragma once
// A power backend that touches nothing: it answers from its fields and
// records what it was asked, so tests never sleep, hibernate or throttle the
// machine. Install it with vl::power::setBackend for code that uses the
// free functions.

#include <utility>
#include <vector>

#include "platform/power_backend.h"

namespace vl {
namespace test {

class FakePower final : public power::Backend {
 public:
  bool sleepOk = true;
  bool hibernateOk = false;
  // The system has a hibernation switch even while hibernation is off.
  bool hibernateSwitch = false;
  bool throttleOk = true;  // canThrottle()
  bool readOk = true;
  bool writeOk = true;
  power::CpuLimit current{"plan", 100, 100};

  int sleeps = 0;
  int hibernates = 0;
  int reads = 0;
  std::vector<bool> hibernateSettings;
  std::vector<power::CpuLimit> writes;
  // The handlers last installed; a test calls them to play a late answer.
  power::Events events;
  int watches = 0;

  bool canSleep() override { return sleepOk; }
  bool sleepNow() override {
    ++sleeps;
    return sleepOk;
  }
  bool canHibernate() override { return hibernateOk; }
  bool hibernateSupported() override { return hibernateOk || hibernateSwitch; }
  bool setHibernateEnabled(bool on) override {
    hibernateSettings.push_back(on);
    return hibernateOk;
  }
  bool hibernateNow() override {
    ++hibernates;
    return hibernateOk;
  }
  bool canThrottle() override { return throttleOk; }
  bool readCpuLimit(power::CpuLimit& limit) override {
    ++reads;
    if (!readOk) return false;
    limit = current;
    return true;
  }
  bool writeCpuLimit(const power::CpuLimit& limit) override {
    writes.push_back(limit);
    if (!writeOk) return false;
    current = limit;
    return true;
  }
  void watch(power::Events e) override {
    events = std::move(e);
    ++watches;
  }
};

}  // namespace test
}  // namespace vl
