#include "platform/power.h"

#include <cstdint>
#include <utility>

#include "core/fsx.h"
#include "core/kv_file.h"
#include "platform/linux/linux_power.h"

namespace vl {
namespace power {

namespace {

std::shared_ptr<Backend>& slot() {
  static std::shared_ptr<Backend> b;
  return b;
}

}  // namespace

Backend& backend() {
  auto& b = slot();
  if (!b) b = std::shared_ptr<Backend>(makePlatformBackend());
  return *b;
}

std::shared_ptr<Backend> setBackend(std::shared_ptr<Backend> b) {
  auto previous = std::move(slot());
  slot() = std::move(b);
  return previous;
}

bool canSleep() { return backend().canSleep(); }
bool sleepNow() { return backend().sleepNow(); }
bool canHibernate() { return backend().canHibernate(); }
bool hibernateSupported() { return backend().hibernateSupported(); }
bool setHibernateEnabled(bool on) { return backend().setHibernateEnabled(on); }
bool hibernateNow() { return backend().hibernateNow(); }
bool canThrottle() { return backend().canThrottle(); }
bool readCpuLimit(CpuLimit& limit) { return backend().readCpuLimit(limit); }
bool writeCpuLimit(const CpuLimit& limit) { return backend().writeCpuLimit(limit); }

std::int32_t lowerCap(std::int32_t value) {
  return static_cast<std::uint32_t>(value) < static_cast<std::uint32_t>(kLoweredCap) ? value : kLoweredCap;
}

}  // namespace power

namespace {

constexpr const char* kFileName = "throttle";
constexpr std::int32_t kFileVersion = 1;

}  // namespace

std::string throttleFilePath() { return dataDir() + "/throttle.ini"; }

bool throttleStart() { return throttleStart(power::backend(), throttleFilePath()); }

bool throttleRestore() { return throttleRestore(power::backend(), throttleFilePath()); }

bool throttleStart(power::Backend& b, const std::string& iniPath) {
  // A limit whose restore failed is never lowered again on top of itself.
  if (!throttleRestore(b, iniPath)) return false;

  power::CpuLimit current{"", 100, 100};
  if (!b.readCpuLimit(current)) return false;

  // A file that is there but unreadable may hold the limit from before an
  // earlier lowering; replacing it with the current one would lose that.
  if (fsx::exists(iniPath)) {
    KvFile existing(kFileName, kFileVersion);
    existing.load(iniPath);
    if (existing.loadFailed()) return false;
  }

  KvFile kv(kFileName, kFileVersion);
  kv.set("scheme", current.scheme);
  kv.setInt("ac", current.ac);
  kv.setInt("dc", current.dc);
  fsx::makeDirs(fsx::parent(iniPath));
  if (!kv.save(iniPath).ok()) return false;

  const power::CpuLimit lowered{current.scheme, power::lowerCap(current.ac), power::lowerCap(current.dc)};
  if (b.writeCpuLimit(lowered)) return true;
  throttleRestore(b, iniPath);
  return false;
}

bool throttleRestore(power::Backend& b, const std::string& iniPath) {
  KvFile kv(kFileName, kFileVersion);
  if (!kv.load(iniPath).ok() || !kv.has("scheme")) return true;
  // A file set aside on load still says a lowered limit may be in force:
  // its fresh copy keeps that until the restore below succeeds.
  if (kv.movedAside()) (void)kv.save(iniPath);

  power::CpuLimit saved;
  saved.scheme = kv.get("scheme", "");
  saved.ac = static_cast<std::int32_t>(kv.getInt("ac", 100, 0, 100));
  saved.dc = static_cast<std::int32_t>(kv.getInt("dc", 100, 0, 100));

  power::CpuLimit current{saved.scheme, 100, 100};
  if (b.readCpuLimit(current)) {
    const power::CpuLimit lowered{saved.scheme, power::lowerCap(saved.ac), power::lowerCap(saved.dc)};
    power::CpuLimit restore = current;
    // A cap someone changed since the lowering keeps its current value.
    if (current.ac == lowered.ac) restore.ac = saved.ac;
    if (current.dc == lowered.dc) restore.dc = saved.dc;
    if (!b.writeCpuLimit(restore)) return false;  // keep the file for the next try
  } else if (b.canThrottle()) {
    // The limit may still be lowered and could not be checked: keep the
    // saved one so a later restore can put it back.
    return false;
  }
  fsx::removeFile(iniPath);
  return true;
}

}  // namespace vl
