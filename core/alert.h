#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

enum class AlertKind : std::uint8_t {
  CpuHot = 0,           // "nhiet-cao"
  Throttling = 1,       // "giam-xung"
  OsThermal = 2,        // "nhiet-he-dieu-hanh"
  BatteryWorn = 3,      // "pin-chai"
  DiskFull = 4,         // "o-day"
  RamFull = 5,          // "ram-day"
  PluggedLong = 6,      // "cam-sac-lau"
  CalibrationDue = 7,   // "nen-hieu-chuan"
};
constexpr int kAlertKindCount = 8;

enum class Severity : std::uint8_t {
  Info = 0,     // "thong-tin"
  Check = 1,    // "can-xem"
  Serious = 2,  // "nghiem-trong"
};

struct Alert {
  std::uint32_t id = 0;  // >= 1, unique in the history file
  AlertKind kind = AlertKind::CpuHot;
  Severity severity = Severity::Info;
  std::int64_t openedAt = 0;
  std::int64_t closedAt = 0;  // 0 while open
  std::int64_t updatedAt = 0;
  std::string evidence;  // already sanitised
  bool seen = false;

  bool isOpen() const { return closedAt == 0; }
};

struct AlertEvent {
  static constexpr std::uint8_t kOpen = 0;
  static constexpr std::uint8_t kSeverityChange = 1;
  static constexpr std::uint8_t kClose = 2;
  static constexpr std::uint8_t kSeen = 3;

  std::uint8_t type = kOpen;
  std::int64_t t = 0;
  std::uint32_t id = 0;
  AlertKind kind = AlertKind::CpuHot;
  Severity severity = Severity::Info;
  std::string evidence;
};

// Text codes. Out-of-range values map to "nhiet-cao" / "nghiem-trong".
const char* alertKindCode(AlertKind kind);
bool alertKindFromCode(std::string_view code, AlertKind& out);  // exact match only
const char* severityCode(Severity sev);
bool severityFromCode(std::string_view code, Severity& out);  // exact match only

// Keeps ASCII letters, digits and + - . : ; = _ in order, at most 120 bytes.
std::string sanitizeEvidence(std::string_view text);

}  // namespace vl
