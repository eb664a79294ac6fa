/*
 * Asks a fixed HTTPS address for a JSON document of builds and decides whether it offers a newer
 * version than the running one. check takes the stored UpdateState and returns a new one;
 * checkImpl fetches, validates and compares, and check then adds the outcome to the history text.
 * Each outcome also sets the time of the next attempt: a week after a good reply, a growing delay
 * after failures. The checker keeps no result of its own, so the caller must store the returned
 * state and pass it back next time.
 */
#include "engine/update_checker.h"

#include <limits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/numfmt.h"

namespace vl {

namespace {

// now + seconds, held at the top of int64 instead of wrapping.
std::int64_t later(std::int64_t now, std::int64_t seconds) {
  // The subtraction cannot overflow as long as seconds is not negative, which holds for the delays
  // passed here.
  if (now > std::numeric_limits<std::int64_t>::max() - seconds) return std::numeric_limits<std::int64_t>::max();
  return now + seconds;
}

std::int64_t backoffSeconds(int failures) {
  // The count already includes the failure just met, so the waits run 1 hour, 6 hours, 24 hours,
  // then a week for each further failure.
  if (failures <= 1) return 3600;
  if (failures == 2) return 21600;
  if (failures == 3) return 86400;
  return UpdateChecker::kWeekSeconds;
}

// A string shorter than the prefix compares unequal, so it needs no length check.
bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Returns a pointer into the parsed document, so it must not be used after that document is gone.
// A member of another type counts as absent.
const std::string* stringMember(const JsonValue& obj, const char* key) {
  const JsonValue* v = obj.find(key);
  if (!v || v->type != JsonValue::kString) return nullptr;
  return &v->text;
}

}  // namespace

// ---------------------------------------------------------------- texts

bool parseVersion(const std::string& text, int* out) {
  // Accepts two to four dot-separated numbers and leaves the rest 0: "1.2" gives 1, 2, 0, 0, while
  // "1", "1." and "1..2" fail. On failure out may hold a partial result.
  if (!out) return false;
  for (int i = 0; i < 4; ++i) out[i] = 0;
  int part = 0;
  int digits = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // Nine digits at most keep each part inside a 32-bit int.
      if (++digits > 9) return false;
      out[part] = out[part] * 10 + (c - '0');
    } else if (c == '.') {
      if (digits == 0 || part == 3) return false;
      ++part;
      digits = 0;
    } else {
      return false;
    }
  }
  return digits > 0 && part >= 1;
}

int compareVersion(const int* a, const int* b) {
  // Parts compare as numbers from the left, so 0.10.0 is newer than 0.9.0.
  for (int i = 0; i < 4; ++i) {
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
  }
  return 0;
}

bool isSha256Hex(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

std::string sanitizeNotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += '|';
    } else if (c >= 0x20 && c != 0x7F) {
      // Bytes from 0x80 up pass unchanged, which keeps UTF-8 text whole.
      out += ch;
    }
  }
  if (out.size() > kUpdateNotesMax) {
    // out[cut] is the first byte to be dropped. While it is a UTF-8 continuation byte the cut
    // moves back, so a character that straddles the limit is removed entirely.
    std::size_t cut = kUpdateNotesMax;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

// ---------------------------------------------------------------- checker

UpdateChecker::UpdateChecker(HttpClient& http, const Clock& clock, std::string appVersion, std::string buildTag)
    : http_(http), clock_(clock), appVersion_(std::move(appVersion)), buildTag_(std::move(buildTag)) {}

std::string UpdateChecker::documentUrl() { return std::string("https://") + kUpdateHost + kUpdateDocPath; }

HttpRequest UpdateChecker::request(bool manual) const {
  HttpRequest req;
  req.requestTimeoutMs = 10000;
  req.resourceTimeoutMs = 15000;
  req.maxBytes = kUpdateMaxBytes;
  req.maxRedirects = 2;
  req.allowedHost = kUpdateHost;
  req.userAgent = "Velmora/" + appVersion_ + (manual ? " (tay)" : " (tuan)");
  return req;
}

bool UpdateChecker::dueAt(const UpdateState& state, std::int64_t now) {
  // A nextAt of 0 means nothing is scheduled. A clock now behind the last attempt makes the check
  // due, since nextAt could otherwise lie far in the future.
  if (state.nextAt == 0) return false;
  return now >= state.nextAt || now < state.lastAttempt;
}

std::int64_t UpdateChecker::nextAfter(int failures, bool ok, std::int64_t now) {
  return later(now, ok ? kWeekSeconds : backoffSeconds(failures));
}

std::string UpdateChecker::appendHistory(const std::string& history, std::int64_t time, UpdateOutcome outcome,
                                         const std::string& version) {
  std::vector<std::string> entries;
  std::size_t pos = 0;
  while (pos <= history.size()) {
    std::size_t end = history.find(';', pos);
    if (end == std::string::npos) end = history.size();
    // Empty entries are skipped, so stray semicolons do not use up places in the history.
    if (end > pos) entries.push_back(history.substr(pos, end - pos));
    pos = end + 1;
  }
  std::string entry = fmtInt(time);
  entry += ',';
  entry += fmtInt(static_cast<int>(outcome));
  entry += ',';
  for (char c : version) {
    // Only digits and dots are kept, so a version cannot bring in the ',' and ';' that separate
    // fields and entries.
    if ((c >= '0' && c <= '9') || c == '.') entry += c;
  }
  entries.push_back(std::move(entry));
  const std::size_t keep = static_cast<std::size_t>(kUpdateHistoryMax);
  // The oldest entries stand first and are dropped first.
  const std::size_t drop = entries.size() > keep ? entries.size() - keep : 0;
  std::string out;
  for (std::size_t i = drop; i < entries.size(); ++i) {
    if (!out.empty()) out += ';';
    out += entries[i];
  }
  return out;
}

UpdateState UpdateChecker::check(bool manual, const UpdateState& state) {
  UpdateState result = checkImpl(manual, state);
  result.history = appendHistory(state.history, result.lastAttempt, result.lastResult, result.latestVersion);
  return result;
}

UpdateState UpdateChecker::checkImpl(bool manual, const UpdateState& state) {
  UpdateState result = state;
  const std::int64_t now = clock_.nowUnix();
  result.lastAttempt = now;

  // Leaves lastCheck and any earlier offer as they were, so a failed check does not withdraw an
  // update already found.
  auto fail = [&](UpdateOutcome outcome) {
    result.lastResult = outcome;
    if (result.failures < std::numeric_limits<std::int32_t>::max()) ++result.failures;
    result.nextAt = nextAfter(result.failures, false, now);
    return result;
  };
  auto upToDate = [&]() {
    result.lastResult = UpdateOutcome::UpToDate;
    result.lastCheck = now;
    result.failures = 0;
    result.nextAt = nextAfter(0, true, now);
    // Clears the earlier offer, which no longer applies once a good reply has nothing newer.
    result.latestVersion.clear();
    result.url.clear();
    result.sha256.clear();
    result.notes.clear();
    result.notesEn.clear();
    return result;
  };

  HttpResponse resp;
  try {
    resp = http_.get(documentUrl(), request(manual));
  } catch (...) {
    return fail(UpdateOutcome::NetFailed);
  }
  // These two errors mean the server answered unacceptably, so they must be sorted out before the
  // general test below calls them network failures.
  if (resp.error == ErrCode::ReplyTooLarge || resp.error == ErrCode::ReplyHostNotAllowed) {
    return fail(UpdateOutcome::BadReply);
  }
  if (resp.error != ErrCode::Ok || resp.status != 200) return fail(UpdateOutcome::NetFailed);
  if (resp.body.size() > kUpdateMaxBytes) return fail(UpdateOutcome::BadReply);

  JsonValue doc;
  if (!parseJson(resp.body, doc) || doc.type != JsonValue::kObject) return fail(UpdateOutcome::BadReply);

  const JsonValue* entry = doc.find(buildTag_);
  if (!entry) entry = doc.find(kUpdateFallbackTag);
  // A valid document without an entry for this build or the fallback is a successful check, not a
  // failure.
  if (!entry) return upToDate();
  if (entry->type != JsonValue::kObject) return fail(UpdateOutcome::BadReply);

  const std::string* version = stringMember(*entry, "version");
  const std::string* url = stringMember(*entry, "url");
  const std::string* sha = stringMember(*entry, "sha256");
  int offered[4];
  int mine[4];
  // Every required field is checked before the comparison, so a malformed entry fails even when
  // its version is not newer.
  if (!version || !parseVersion(*version, offered)) return fail(UpdateOutcome::BadReply);
  if (!url || !startsWith(*url, updateRootUrl())) return fail(UpdateOutcome::BadReply);
  if (!sha || !isSha256Hex(*sha)) return fail(UpdateOutcome::BadReply);
  if (!parseVersion(appVersion_, mine)) return fail(UpdateOutcome::BadReply);

  if (compareVersion(offered, mine) <= 0) return upToDate();

  result.lastResult = UpdateOutcome::Available;
  result.lastCheck = now;
  result.failures = 0;
  result.nextAt = nextAfter(0, true, now);
  result.latestVersion = *version;
  result.url = *url;
  result.sha256.clear();
  // Stored in lower case, so the same hash has one spelling whatever case the document uses.
  for (char c : *sha) result.sha256 += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  const std::string* notes = stringMember(*entry, "notes");
  const std::string* notesEn = stringMember(*entry, "notes_en");
  // Notes are optional: missing or non-string ones become empty and do not reject the offer.
  result.notes = notes ? sanitizeNotes(*notes) : std::string();
  result.notesEn = notesEn ? sanitizeNotes(*notesEn) : std::string();
  return result;
}

}  // namespace vl
