#include "core/migration.h"

#include "core/config.h"
#include "core/fsx.h"
#include "core/machine_state.h"

namespace vl {

namespace {

enum class Target { Config, Machine };
enum class Conv { Lang, Theme, Bool, Copy, Reason };

struct Rule {
  const char* from;
  Target target;
  const char* to;
  Conv conv;
};

// The target names must match the keys the readers of the two files use, such as stateFrom() and
// runFrom(); an old key without a row is skipped.
const Rule kRules[] = {
    {"lang", Target::Config, "lang", Conv::Lang},
    {"theme", Target::Config, "theme", Conv::Theme},
    {"notify", Target::Config, "notify.enabled", Conv::Bool},
    {"cleanExit", Target::Machine, "run.clean", Conv::Bool},
    {"lastPercent", Target::Machine, "bat.last_percent", Conv::Copy},
    {"lastOnAc", Target::Machine, "bat.last_on_ac", Conv::Bool},
    {"pluggedSince", Target::Machine, "bat.plugged_since", Conv::Copy},
    {"drift", Target::Machine, "bat.drift", Conv::Bool},
    {"histDay", Target::Machine, "bat.hist_day", Conv::Copy},
    {"cal/step", Target::Machine, "cal.step", Conv::Copy},
    {"cal/stepStart", Target::Machine, "cal.step_start", Conv::Copy},
    {"cal/fullSince", Target::Machine, "cal.full_since", Conv::Copy},
    {"cal/fullWhBefore", Target::Machine, "cal.full_wh_before", Conv::Copy},
    {"cal/fullWhAfter", Target::Machine, "cal.full_wh_after", Conv::Copy},
    {"cal/lastDone", Target::Machine, "cal.last_done", Conv::Copy},
    {"cal/abortReason", Target::Machine, "cal.abort_reason", Conv::Reason},
};

const Rule* ruleFor(const std::string& key) {
  for (const Rule& r : kRules) {
    if (key == r.from) return &r;
  }
  return nullptr;
}

// The old version stored the abort reason as its Vietnamese message.
std::string reasonCode(const std::string& text) {
  // The letter c is written as \x63 because a plain c after \x9B would be taken as one more hex
  // digit.
  if (text.find("\xC6\xB0\xE1\xBB\x9B\x63 4") != std::string::npos) return "3";  // "ước 4"
  if (text.find("c khi ngh") != std::string::npos) return "2";
  // An unrecognised message still means an abort, so it gets a code of its own instead of 0.
  if (!text.empty()) return "1";
  return "0";
}

// False when the value gives nothing to write.
bool convert(Conv conv, const std::string& in, std::string& out) {
  switch (conv) {
    case Conv::Lang:
      out = (in == "vi" || in == "en") ? in : "auto";
      return true;
    case Conv::Theme:
      out = in == "1" ? "light" : in == "2" ? "dark" : "auto";
      return true;
    case Conv::Bool:
      if (in == "true" || in == "1") {
        out = "1";
        return true;
      }
      if (in == "false" || in == "0") {
        out = "0";
        return true;
      }
      // Unknown text leaves the key unset, so the reader's default applies.
      return false;
    case Conv::Copy:
      // Not checked here, as ranges are applied on reading: a "lastPercent" of 150 is copied as
      // is, and stateFrom() turns it into -1.
      out = in;
      return true;
    case Conv::Reason:
      out = reasonCode(in);
      return true;
  }
  return false;
}

}  // namespace

bool migrateFromLegacy(const std::map<std::string, std::string>& keys, KvFile& config,
                       KvFile& machine) {
  if (machine.getInt(kMigrationKey, 0, 0, 1) == 1 || keys.empty()) return false;
  // std::map iterates in ascending key order.
  for (const auto& kv : keys) {
    const Rule* r = ruleFor(kv.first);
    if (r == nullptr) continue;
    KvFile& target = r->target == Target::Config ? config : machine;
    if (target.has(r->to)) continue;
    std::string value;
    if (convert(r->conv, kv.second, value)) target.set(r->to, value);
  }
  // Set even when no key had a rule, so the next start does not try again.
  machine.setInt(kMigrationKey, 1);
  return true;
}

namespace {

// A file set aside on load must not stay missing: its fresh copy is written
// on every path, and when even that fails the original goes back in its
// place, so the sampling thread, which loads it next, still finds what it
// held. A save refused for a file kept as it is changes nothing.
bool writeFresh(const KvFile& file, const std::string& path) {
  if (file.save(path).ok()) return true;
  if (file.movedAside() && !fsx::exists(path)) (void)fsx::replace(fsx::asidePath(path), path);
  return false;
}

}  // namespace

bool migrateLegacyAtStartup(const std::string& dataFolder,
                            const std::map<std::string, std::string>& keys) {
  KvFile config(kConfigKvName, kConfigVersion);
  KvFile machine(kMachineKvName, kMachineVersion);
  const std::string configPath = fsx::join(dataFolder, kConfigFileName);
  const std::string machinePath = fsx::join(dataFolder, kMachineFileName);
  const bool configRead = config.load(configPath).ok();
  const bool machineRead = configRead && machine.load(machinePath).ok();
  // What the machine file held before the migration touched it: the copy
  // written when the migration cannot be stored.
  const KvFile machineAsRead = machine;
  if (!machineRead || !migrateFromLegacy(keys, config, machine)) {
    // No other part of the program writes the configuration file.
    if (config.movedAside()) (void)writeFresh(config, configPath);
    if (machine.movedAside()) (void)writeFresh(machine, machinePath);
    return false;
  }
  if (!writeFresh(config, configPath)) {
    // Without the marker the migration runs again on the next start.
    if (machine.movedAside()) (void)writeFresh(machineAsRead, machinePath);
    return false;
  }
  return writeFresh(machine, machinePath);
}

}  // namespace vl
