#pragma once
// The record of the update check: outcome, times, the offer of a newer
// version and a short history. A plain value kept in the engine state and
// stored under the "upd." keys of "may.ini".

#include <cstdint>
#include <string>

namespace vl {

// The checker produces 0..4; a stored 5 is accepted and shown as unknown.
enum class UpdateOutcome : std::uint8_t {
  NeverChecked = 0,
  UpToDate = 1,
  Available = 2,
  NetFailed = 3,
  BadReply = 4,
};

struct UpdateState {
  UpdateOutcome lastResult = UpdateOutcome::NeverChecked;
  std::int64_t lastAttempt = 0;  // unix seconds, whatever the outcome
  std::int64_t lastCheck = 0;    // unix seconds of the last success (1 or 2)
  std::int64_t nextAt = 0;       // next automatic check; 0 = not scheduled
  std::int32_t failures = 0;     // failed checks in a row
  std::string latestVersion;
  std::string url;
  std::string sha256;   // 64 lower-case hex digits
  std::string notes;    // Vietnamese release notes, sanitised by the checker
  std::string notesEn;  // English release notes, sanitised by the checker
  std::string history;  // "time,outcome,version" entries joined by ';', oldest first
  std::string seenVersion;
};

// The one host update documents and offered packages may come from. A
// reserved name: this build makes no network request, and a stored offer
// pointing anywhere else is dropped on load.
constexpr const char kUpdateHost[] = "updates.quorvell.example";
// "https://" + kUpdateHost + "/": what an offer's address must begin with.
std::string updateRootUrl();

// Keys of the record in "may.ini".
namespace updkey {
constexpr const char kLastCheck[] = "upd.last_check";
constexpr const char kLastAttempt[] = "upd.last_attempt";
constexpr const char kLastResult[] = "upd.last_result";
constexpr const char kSeenVersion[] = "upd.seen_version";
constexpr const char kNextAt[] = "upd.next_at";
constexpr const char kFailures[] = "upd.failures";
constexpr const char kLatestVersion[] = "upd.latest_version";
constexpr const char kUrl[] = "upd.url";
constexpr const char kSha256[] = "upd.sha256";
constexpr const char kNotes[] = "upd.notes";
constexpr const char kNotesEn[] = "upd.notes_en";
constexpr const char kHistory[] = "upd.history";
}  // namespace updkey

// Highest outcome number "may.ini" accepts.
constexpr std::int64_t kUpdateOutcomeStoredMax = 5;
// Most entries the history keeps.
constexpr int kUpdateHistoryMax = 20;

}  // namespace vl
