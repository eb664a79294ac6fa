/*
 * Completes a snapshot after it has been read and checks it for contradictions. Both functions go
 * through forEachReading(), so a reading added to that list is finalised and checked alike, and
 * one left out is skipped by both.
 */
#include "core/readings.h"

namespace vl {
namespace {

// Calls f(key, reading) for the nineteen readings in their fixed key order.
template <typename S, typename F>
void forEachReading(S& s, F&& f) {
  // S is deduced as const or non-const, so one list serves both callers. The readings hold
  // different types, so f must be generic.
  f("battery.percent", s.battery.percent);
  f("battery.charging", s.battery.charging);
  f("battery.onAc", s.battery.onAc);
  f("battery.designWh", s.battery.designWh);
  f("battery.fullWh", s.battery.fullWh);
  f("battery.nowWh", s.battery.nowWh);
  f("battery.rateW", s.battery.rateW);
  f("battery.adapterW", s.battery.adapterW);
  f("battery.tempC", s.battery.tempC);
  f("battery.cycles", s.battery.cycles);
  f("thermal.cpuC", s.thermal.cpuC);
  f("thermal.zoneC", s.thermal.zoneC);
  f("thermal.perfPercent", s.thermal.perfPercent);
  f("thermal.osLevel", s.thermal.osLevel);
  f("load.cpuPercent", s.load.cpuPercent);
  f("load.ramUsed", s.load.ramUsed);
  f("load.ramTotal", s.load.ramTotal);
  f("load.diskFree", s.load.diskFree);
  f("load.diskTotal", s.load.diskTotal);
}

}  // namespace

void finalizeSnapshot(Snapshot& s, int count) {
  forEachReading(s, [](const char*, auto& r) {
    // Only the default reason is replaced; a more specific one such as QueryFailed is kept.
    if (!r.value && r.missingReason == missing::NotFilled) r.missingReason = missing::NotAvailable;
  });
  if (count <= 0)
    s.quality = 0;
  else if (count <= 2)
    s.quality = 1;
  else
    s.quality = 2;
}

// Collects every problem found instead of stopping at the first. A reading still marked NotFilled
// passes, so finalizeSnapshot() need not have run.
std::vector<std::string> checkSnapshot(const Snapshot& s) {
  std::vector<std::string> out;
  if (s.unixTime <= 0) out.emplace_back("unixTime not set");
  forEachReading(s, [&out](const char* key, const auto& r) {
    bool valid;
    if (r.value)
      valid = r.missingReason == missing::Present && r.source != Source::NotReported;
    else
      valid = r.missingReason != missing::Present && r.extra == 0 && !r.estimated;
    if (!valid) out.push_back(std::string("invalid Reading: ") + key);
    // An estimated reading without a value is reported twice, here and as invalid above.
    if (r.estimated && !r.value) out.push_back(std::string("estimated without value: ") + key);
  });
  const auto& pct = s.battery.percent.value;
  if (pct && (*pct < 0 || *pct > 100)) out.emplace_back("battery.percent outside 0..100");
  const auto& used = s.load.ramUsed.value;
  const auto& total = s.load.ramTotal.value;
  // Compared only when both are known, as a missing total says nothing about the used amount.
  if (used && total && *used > *total) out.emplace_back("ramUsed greater than ramTotal");
  return out;
}

}  // namespace vl
