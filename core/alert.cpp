/*
 * Turns alert kinds and severities into the text codes of the history file and back, and reduces
 * evidence text to bytes that fit in one comma-separated field. Both directions share one table
 * per enum, indexed by the enum value, so the order of a table must match its enum or stored
 * alerts change their meaning.
 */
#include "core/alert.h"

namespace vl {
namespace {

constexpr const char* kKindCodes[kAlertKindCount] = {
    "nhiet-cao", "giam-xung", "nhiet-he-dieu-hanh", "pin-chai",
    "o-day",     "ram-day",   "cam-sac-lau",        "nen-hieu-chuan",
};
constexpr const char* kSeverityCodes[3] = {"thong-tin", "can-xem", "nghiem-trong"};

constexpr std::size_t kEvidenceMax = 120;

// Comma, line feed, blank and '#' are all refused, so a kept text can neither add a field to a
// record nor end its line early.
bool evidenceByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '+': case '-': case '.': case ':': case ';': case '=': case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

const char* alertKindCode(AlertKind kind) {
  auto i = static_cast<unsigned>(kind);
  return i < kAlertKindCount ? kKindCodes[i] : kKindCodes[0];
}

bool alertKindFromCode(std::string_view code, AlertKind& out) {
  for (int i = 0; i < kAlertKindCount; ++i) {
    if (code == kKindCodes[i]) {
      out = static_cast<AlertKind>(i);
      return true;
    }
  }
  // out keeps its old value when no code matches.
  return false;
}

const char* severityCode(Severity sev) {
  auto i = static_cast<unsigned>(sev);
  return i < 2 ? kSeverityCodes[i] : kSeverityCodes[2];
}

bool severityFromCode(std::string_view code, Severity& out) {
  for (int i = 0; i < 3; ++i) {
    if (code == kSeverityCodes[i]) {
      out = static_cast<Severity>(i);
      return true;
    }
  }
  return false;
}

std::string sanitizeEvidence(std::string_view text) {
  std::string out;
  out.reserve(text.size() < kEvidenceMax ? text.size() : kEvidenceMax);
  for (char ch : text) {
    // Counts kept bytes only; refused ones do not use up the limit.
    if (out.size() >= kEvidenceMax) break;
    if (evidenceByte(static_cast<unsigned char>(ch))) out.push_back(ch);
  }
  return out;
}

}  // namespace vl
