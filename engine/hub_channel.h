#pragma once
// The status file read by the companion app "Quorvell Hub", and the answers
// the window needs about that app.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "core/alert.h"
#include "core/lang.h"
#include "engine/verdict.h"

namespace vl {

struct HubStatus {
  Level level = Level::Good;
  std::string message;              // verdict sentence without the app clause
  std::optional<Severity> severity; // highest open alert; none when none is open
  bool quiet = false;
  std::int64_t quietUntil = 0;      // 0 when not quiet
};

// The hub's state for the notification policy.
enum class HubProc : std::uint8_t { Unknown = 0, NotInstalled = 1, Installed = 2 };

// The status folder under the user's home; empty when no home folder is
// known, in which case no channel is made.
std::string statusDir();
// "/Library/Application Support/Quorvell".
std::string hubRoot();
// Whether "/Applications/Quorvell Hub.app" exists.
bool hubInstalled();
HubProc hubProcess();
// Always false on this platform.
bool hubRunning();
// False only when the hub takes the notices and its state is Unknown.
bool appShouldNotify(HubProc proc, bool hubTakesNotices);

HubStatus hubStatusFrom(const Verdict& verdict, std::optional<Severity> severity, bool quiet,
                        std::int64_t quietUntil, Lang lang);
// One JSON line, ending in a line feed.
std::string statusJson(const HubStatus& status, std::int64_t unixTime, bool extended);
std::string jsonEscape(const std::string& text);
std::string manifestJson(const std::string& version, const std::string& executable);

// Writes "velmora.json" in its folder. Shared by the writer tasks; one
// update at a time.
class HubChannel {
 public:
  static constexpr const char* kFileName = "velmora.json";

  explicit HubChannel(std::string folder, bool extended = false);

  // Writes when the status changed, when forced, when no write succeeded
  // yet, or when at least 600 s passed since the last write (a clock that
  // went back counts as passed). True when the file was written; `failed`
  // tells a write that was tried and could not be made from one held back.
  bool update(const HubStatus& status, std::int64_t unixTime, bool force,
              bool* failed = nullptr);

  const std::string& folder() const { return folder_; }
  std::string filePath() const;

 private:
  std::string signatureOf(const HubStatus& status) const;

  std::string folder_;
  bool extended_ = false;
  std::int32_t minIntervalSeconds_ = 600;
  std::mutex mutex_;
  std::string lastSignature_;
  std::int64_t lastWrite_ = 0;
  bool wrote_ = false;
};

}  // namespace vl
