/*
 * Builds the status text and manifest the hub reads, and keeps the status file up to date with few
 * writes. A verdict passes through hubStatusFrom into a HubStatus; HubChannel::update reduces that
 * to a signature, compares it with the last one written, and only then renders it with statusJson
 * and replaces the file. The signature, time and success flag of the last write are shared between
 * callers, so update holds its mutex from the comparison to the end of the write.
 */
#include "engine/hub_channel.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/clock.h"
#include "core/fsx.h"
#include "core/numfmt.h"

namespace vl {

namespace {

const char* kHubApp = "/Applications/Quorvell Hub.app";

// The "-" for no severity serves the signature only; statusJson leaves the key out instead.
const char* severityWord(const std::optional<Severity>& s) {
  if (!s) return "-";
  switch (*s) {
    case Severity::Serious: return "nghiem-trong";
    case Severity::Check: return "can-xem";
    default: return "thong-tin";
  }
}

std::string quoted(const std::string& text) { return "\"" + jsonEscape(text) + "\""; }

}  // namespace

std::string statusDir() {
  // No home folder known: no channel, rather than a folder at the root.
  const std::string home = homeDir();
  if (home.empty()) return {};
  return fsx::join(home, "Library/Application Support/Quorvell/trang-thai");
}

std::string hubRoot() { return "/Library/Application Support/Quorvell"; }

bool hubInstalled() { return fsx::exists(kHubApp); }

HubProc hubProcess() { return hubInstalled() ? HubProc::Installed : HubProc::NotInstalled; }

bool hubRunning() { return false; }

bool appShouldNotify(HubProc proc, bool hubTakesNotices) {
  return !hubTakesNotices || proc != HubProc::Unknown;
}

HubStatus hubStatusFrom(const Verdict& verdict, std::optional<Severity> severity, bool quiet,
                        std::int64_t quietUntil, Lang lang) {
  Verdict v = verdict;
  // Only the copy loses its app name; the caller's verdict keeps it.
  v.app.clear();
  HubStatus s;
  s.level = v.level;
  s.message = sentenceFor(v, lang);
  s.severity = severity;
  s.quiet = quiet;
  s.quietUntil = quiet ? quietUntil : 0;
  return s;
}

std::string jsonEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the < 0x20 test
    // below; as unsigned it is 195 and goes through unchanged.
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += ch;  // UTF-8 sequences pass unchanged
        }
    }
  }
  return out;
}

std::string statusJson(const HubStatus& status, std::int64_t unixTime, bool extended) {
  std::string out = "{\"ma\": \"velmora\", \"muc\": ";
  out += quoted(levelCode(status.level));
  out += ", \"loi\": ";
  out += quoted(status.message);
  if (extended) {
    if (status.severity) {
      out += ", \"cap\": ";
      out += quoted(severityWord(status.severity));
    }
    out += ", \"im_lang\": ";
    out += status.quiet ? "true" : "false";
    // A quiet spell without a known end is written as im_lang true alone, not with an end time of
    // 0.
    if (status.quiet && status.quietUntil > 0) {
      out += ", \"im_lang_den\": ";
      out += fmtInt(status.quietUntil);
    }
  }
  out += ", \"gio\": ";
  out += quoted(isoUtc(unixTime));
  out += "}\n";
  return out;
}

std::string manifestJson(const std::string& version, const std::string& executable) {
  static const char* const kPages[] = {"tong-quan", "may", "pin", "kiem-tra", "canh-bao", "cai-dat"};
  std::string out = "{\n";
  out += "  \"ma\": \"velmora\",\n";
  out += "  \"ten\": \"Velmora\",\n";
  out += "  \"mo_ta\": \"Sức khoẻ máy\",\n";
  out += "  \"phien_ban\": " + quoted(version) + ",\n";
  out += "  \"bieu_tuong\": \"velmora\",\n";
  out += "  \"trang_thai\": \"trang-thai/velmora.json\",\n";
  out += "  \"lenh\": {\n";
  const std::size_t n = sizeof kPages / sizeof kPages[0];
  for (std::size_t i = 0; i < n; ++i) {
    const std::string page = kPages[i];
    out += "    \"" + page + "\": [" + quoted(executable) + ", \"--trang\", \"" + page + "\"]";
    // JSON allows no comma after the last entry, so that one gets a bare line feed.
    out += i + 1 < n ? ",\n" : "\n";
  }
  out += "  }\n";
  out += "}\n";
  return out;
}

HubChannel::HubChannel(std::string folder, bool extended)
    : folder_(std::move(folder)), extended_(extended) {}

std::string HubChannel::filePath() const { return fsx::join(folder_, kFileName); }

// Covers the fields statusJson writes except the time, which would make every call look like a
// change. Severity and quiet count only in extended mode, since otherwise the file does not show
// them. A quiet end of 5000 adds "q5000", no quiet adds "-0".
std::string HubChannel::signatureOf(const HubStatus& status) const {
  std::string sig = levelCode(status.level);
  sig += "|";
  sig += status.message;
  if (extended_) {
    sig += "|";
    sig += severityWord(status.severity);
    sig += "|";
    sig += status.quiet ? "q" : "-";
    sig += fmtInt(status.quiet ? status.quietUntil : 0);
  }
  return sig;
}

bool HubChannel::update(const HubStatus& status, std::int64_t unixTime, bool force,
                        bool* failed) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (failed) *failed = false;
  const std::string sig = signatureOf(status);
  // With the last write at 1000, an unchanged status is held back at 1599 (age 599) and written
  // again at 1600.
  const std::int64_t age = unixTime - lastWrite_;
  // A clock set back gives a negative age: that counts as time passed.
  if (wrote_ && sig == lastSignature_ && !force && age >= 0 && age < minIntervalSeconds_) return false;
  // No folder means no channel: nothing was tried, so `failed` stays false.
  if (folder_.empty()) return false;
  fsx::makeDirs(folder_);
  const std::string path = filePath();
  if (!fsx::writeAtomic(path, statusJson(status, unixTime, extended_), 0644)) {
    if (failed) *failed = true;
    return false;
  }
  // The hub reads it as another user: keep it 0644 whatever created it.
  ::chmod(path.c_str(), 0644);
  // Recorded only after the write succeeded. After a failure the old signature still describes the
  // last written status, so a changed status is tried again on the next call.
  lastSignature_ = sig;
  lastWrite_ = unixTime;
  wrote_ = true;
  return true;
}

}  // namespace vl
