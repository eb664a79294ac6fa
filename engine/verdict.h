#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/alert.h"
#include "core/lang.h"
#include "core/readings.h"

namespace vl {

enum class Level : std::uint8_t { Good = 0, Check = 1, Hot = 2 };

// Verdict reason codes.
namespace reason {
constexpr std::uint8_t Fine = 0;
constexpr std::uint8_t CpuHot = 1;       // level 2
constexpr std::uint8_t CpuWarm = 2;      // level 1
constexpr std::uint8_t Throttling = 3;   // level 1
constexpr std::uint8_t OsHot = 4;        // level 2
constexpr std::uint8_t OsWarm = 5;       // level 1
constexpr std::uint8_t BatteryWorn = 6;  // level 1
constexpr std::uint8_t DiskFull = 7;     // level 1
constexpr std::uint8_t RamFull = 8;      // level 1
}  // namespace reason

struct Verdict {
  Level level = Level::Good;
  std::uint8_t reason = reason::Fine;
  std::optional<double> value;  // CPU °C for reasons 1-3, battery health % for 6
  std::optional<double> perf;   // CPU speed % of nominal (reason 3 without a temperature)
  std::string app;              // main app over the last 10 minutes; may be empty
  std::string sentence;         // empty until built
};

// "tot", "can-xem" (1) or "nong" (2); every other value "tot".
const char* levelCode(Level level);

// The worded verdict. Reads reason, value, perf and app only. Non-finite
// figures are worded as missing.
std::string sentenceFor(const Verdict& v, Lang lang);

// Where a reading came from, worded for a tooltip.
const char* sourceLabel(Source src, Lang lang);

// Full-charge over design capacity in percent, capped at 100.
std::optional<double> batteryHealthPercent(const Battery& b);

// Verdict from one snapshot alone; the sentence stays empty.
Verdict instantVerdict(const Snapshot& s, const std::string& app);
// instantVerdict with its sentence built in the given language.
Verdict evaluate(const Snapshot& s, const std::string& app, Lang lang);

// The live verdict: the open alert of the highest rank decides; sentence in
// Vietnamese.
Verdict verdictFromAlerts(const std::vector<Alert>& alerts, const std::string& app);

// The number stored under key in an evidence text "k=v;k=v". A key counts only
// at the start or right after ';'. Malformed or non-finite numbers give none.
std::optional<double> evidenceValue(std::string_view evidence, std::string_view key);

}  // namespace vl
