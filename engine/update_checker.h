#pragma once
// Asks the update host whether a newer version exists, validates the answer
// strictly and turns it into a new UpdateState, with a back-off after
// failures and a short history. Never downloads or installs anything: an
// offer is only recorded. Nothing here throws to the caller.

#include <cstdint>
#include <string>

#include "core/clock.h"
#include "core/update_state.h"
#include "engine/platform.h"

namespace vl {

// This build's key in the update document, and the member used without it.
constexpr const char kUpdateBuildTag[] = "velmora-mac-x64";
constexpr const char kUpdateFallbackTag[] = "velmora";
// Path of the update document on the update host.
constexpr const char kUpdateDocPath[] = "/update/latest.json";
// Largest update document accepted, in bytes.
constexpr std::uint64_t kUpdateMaxBytes = 65536;
// Longest release notes kept, in bytes.
constexpr std::size_t kUpdateNotesMax = 600;

class UpdateChecker {
 public:
  static constexpr std::int64_t kWeekSeconds = 604800;

  UpdateChecker(HttpClient& http, const Clock& clock, std::string appVersion, std::string buildTag);

  // checkImpl, then this check's entry appended to the history.
  UpdateState check(bool manual, const UpdateState& state);
  // The request and its evaluation, history untouched. Any exception from the
  // client counts as a network failure.
  UpdateState checkImpl(bool manual, const UpdateState& state);

  // nextAt is set and has come. A clock set back before the last attempt
  // also counts as due, so a backwards jump cannot postpone checks for long.
  static bool dueAt(const UpdateState& state, std::int64_t now);
  // now + a week when ok, else now + the back-off for that failure count
  // (<= 1: 1 h, 2: 6 h, 3: 1 day, >= 4: 7 days).
  static std::int64_t nextAfter(int failures, bool ok, std::int64_t now);
  // Non-empty entries of history plus "time,outcome,version" (version kept
  // to digits and dots), the newest 20 joined by ';'.
  static std::string appendHistory(const std::string& history, std::int64_t time, UpdateOutcome outcome,
                                   const std::string& version);

  // The request this checker sends.
  HttpRequest request(bool manual) const;
  // "https://" + the update host + the document path.
  static std::string documentUrl();

 private:
  HttpClient& http_;
  const Clock& clock_;
  std::string appVersion_;
  std::string buildTag_;
};

// Two to four dot-separated parts of 1 to 9 digits each. out (four ints) is
// zeroed first and filled with the parts, missing ones 0; after a failure it
// holds what was read so far and is to be ignored.
bool parseVersion(const std::string& text, int* out);
// -1, 0 or 1 comparing four parts in order.
int compareVersion(const int* a, const int* b);
// Exactly 64 characters, each 0-9, a-f or A-F.
bool isSha256Hex(const std::string& text);
// Line feeds become '|', other bytes below 0x20 and 0x7F are dropped, and the
// text is cut to 600 bytes without splitting a UTF-8 sequence.
std::string sanitizeNotes(const std::string& text);

}  // namespace vl
