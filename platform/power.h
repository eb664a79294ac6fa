#pragma once
// Power actions (sleep, hibernation, CPU speed limit) and the guard that puts
// a limit lowered by this program back, even after a crash: the limit in
// force before the lowering is kept in "throttle.ini" until it is restored.

#include <memory>
#include <string>

#include "platform/power_backend.h"

namespace vl {
namespace power {

// The lowering cap in percent.
constexpr std::int32_t kLoweredCap = 70;

// The backend every call below goes through: the platform's own unless a
// test installed another. setBackend returns the previous one; null puts the
// platform's own back.
Backend& backend();
std::shared_ptr<Backend> setBackend(std::shared_ptr<Backend> b);

// Starts learning what the system allows and installs the handlers; empty
// handlers unhook the caller.
void watch(Events events);
bool canSleep();
bool sleepNow();
bool canHibernate();
bool hibernateSupported();
bool setHibernateEnabled(bool on);
bool hibernateNow();
bool canThrottle();
bool readCpuLimit(CpuLimit& limit);
bool writeCpuLimit(const CpuLimit& limit);

// min(value, 70) with the comparison on unsigned 32-bit values, so a
// negative value also lowers to 70.
std::int32_t lowerCap(std::int32_t value);

}  // namespace power

// dataDir() + "/throttle.ini".
std::string throttleFilePath();

// Lowers the CPU limit to at most 70 % after saving the one in force.
// True: lowered and saved.
bool throttleStart();
bool throttleStart(power::Backend& b, const std::string& iniPath);
// Puts a saved limit back. True: nothing is left lowered; false: a restore
// was due and failed (the file is kept for the next try).
bool throttleRestore();
bool throttleRestore(power::Backend& b, const std::string& iniPath);

}  // namespace vl
