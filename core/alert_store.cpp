/*
 * Keeps the list of alerts in step with a line-based event log on disk. Loading replays the lines
 * in file order to rebuild each alert and the next free id; lines that don't fit are counted and
 * skipped. Each change goes the other way round: the event line is appended first, and the list in
 * memory changes only if that succeeded. Compaction rewrites the file from memory, and an append
 * can trigger it, so pointers into the list don't outlive an append.
 */
#include "core/alert_store.h"

#include <algorithm>

#include "core/clock.h"
#include "core/data_file.h"
#include "core/fsx.h"
#include "core/log.h"
#include "core/numfmt.h"
#include "core/record_lines.h"

namespace vl {
namespace {

constexpr std::string_view kVersionPrefix = "# vl-canh-bao ";
constexpr std::string_view kNextPrefix = "# next=";

// 1 to 18 decimal digits, no sign: fits an int64 without overflow.
bool digitsField(std::string_view f, std::int64_t& out) {
  // The largest value let through is 999,999,999,999,999,999, below the int64 limit of about
  // 9.22e18. On failure, out keeps its old value.
  if (f.empty() || f.size() > 18) return false;
  std::int64_t v = 0;
  for (char c : f) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

std::string openLine(std::int64_t t, const Alert& a) {
  AlertEvent e;
  e.type = AlertEvent::kOpen;
  e.t = t;
  e.id = a.id;
  e.kind = a.kind;
  e.severity = a.severity;
  e.evidence = a.evidence;
  return alertEventLine(e);
}

// For close and seen events; kind and severity stay at their defaults because alertEventLine
// leaves those fields empty for both types.
std::string bareLine(std::uint8_t type, std::int64_t t, std::uint32_t id) {
  AlertEvent e;
  e.type = type;
  e.t = t;
  e.id = id;
  return alertEventLine(e);
}

}  // namespace

std::string alertEventLine(const AlertEvent& event) {
  const char* word = nullptr;
  switch (event.type) {
    case AlertEvent::kOpen: word = "mo"; break;
    case AlertEvent::kSeverityChange: word = "nang"; break;
    case AlertEvent::kClose: word = "dong"; break;
    case AlertEvent::kSeen: word = "doc"; break;
    default: return std::string();
  }
  std::string line = fmtInt(event.t);
  line += ',';
  line += word;
  line += ',';
  line += fmtInt(event.id);
  if (event.type == AlertEvent::kOpen || event.type == AlertEvent::kSeverityChange) {
    line += ',';
    line += alertKindCode(event.kind);
    line += ',';
    line += severityCode(event.severity);
    line += ',';
    line += sanitizeEvidence(event.evidence);
  } else {
    // Keeps six fields on every line, as parse demands: closing alert 7 at time 500 gives
    // "500,dong,7,,,".
    line += ",,,";
  }
  return line;
}

std::string alertFileHeader() { return "# vl-canh-bao 1\n# t,sk,id,loai,cap,bang_chung\n"; }

void AlertStore::load() {
  alerts.clear();
  nextId = 1;
  version = 0;
  newer = false;
  damagedTail = false;
  badLines = 0;
  readFailed = false;
  keptDamaged = false;
  // An oversized file is set aside and the store starts as for no file, so
  // the header of a fresh one is written; bad lines stay where they are,
  // since lines are only ever added.
  DataFile file = loadDataFile(path, kAlertFileMaxBytes, logger);
  if (file.state == DataFile::Unreadable) {
    readFailed = true;
    keptDamaged = file.why == ErrCode::FileTooLarge;
  }
  // With nothing read, the store stays empty with nextId 1 and version 0, whereas parse starts at
  // version 1 even when the text has no version header.
  if (file.state != DataFile::Read) return;
  // Text without a single line feed is all torn tail, which the next append
  // would cut away; no file of ours looks like that (the header comes first).
  if (!file.bytes.empty() && file.bytes.find('\n') == std::string::npos) {
    if (!setAsideDataFile(path, ErrCode::FormatBad, logger)) readFailed = keptDamaged = true;
    return;
  }
  parse(file.bytes);
}

void AlertStore::parse(std::string_view bytes) {
  alerts.clear();
  nextId = 1;
  newer = false;
  damagedTail = false;
  badLines = 0;
  readFailed = false;
  keptDamaged = false;
  version = 1;

  damagedTail = dropTornTail(bytes);

  std::uint32_t hint = 0;
  std::uint32_t maxId = 0;
  RecordLines lines(bytes);
  std::string_view line;
  while (lines.next(line)) {
    if (line[0] == '#') {
      if (line.substr(0, kVersionPrefix.size()) == kVersionPrefix) {
        if (std::int32_t v = headerVersion(line.substr(kVersionPrefix.size())); v > 0) version = v;
      } else if (line.substr(0, kNextPrefix.size()) == kNextPrefix) {
        // A hint outside the id range could only hand out ids that read
        // back as bad lines.
        std::int64_t v = leadingInt(line.substr(kNextPrefix.size()));
        if (v >= 1 && v <= static_cast<std::int64_t>(kAlertIdMax)) hint = static_cast<std::uint32_t>(v);
      }
      continue;
    }

    std::vector<std::string_view> f = splitCommas(line);
    std::int64_t t = 0;
    std::int64_t idValue = 0;
    // The field count comes first so that the indexing below stays in range. Id 0 is refused
    // because open returns 0 to mean failure.
    if (f.size() < 6 || !digitsField(f[0], t) || !digitsField(f[2], idValue) || idValue < 1 ||
        idValue > static_cast<std::int64_t>(kAlertIdMax)) {
      ++badLines;
      continue;
    }
    const auto id = static_cast<std::uint32_t>(idValue);
    const std::string_view word = f[1];
    Alert* a = find(id);
    bool good = false;
    if (word == "mo") {
      AlertKind kind;
      Severity sev;
      // A second opening of the same id counts as a bad line, and the first one stands.
      if (!a && alertKindFromCode(f[3], kind) && severityFromCode(f[4], sev)) {
        Alert n;
        n.id = id;
        n.kind = kind;
        n.severity = sev;
        n.openedAt = t;
        n.updatedAt = t;
        n.evidence = sanitizeEvidence(f[5]);
        alerts.push_back(std::move(n));
        maxId = std::max(maxId, id);
        good = true;
      }
    } else if (word == "nang") {
      Severity sev;
      // A change needs an alert that is already known and still open, so line order matters. The
      // kind in f[3] is ignored; the opening line decides it.
      if (a && a->isOpen() && severityFromCode(f[4], sev)) {
        a->severity = sev;
        a->evidence = sanitizeEvidence(f[5]);
        a->updatedAt = t;
        good = true;
      }
    } else if (word == "dong") {
      if (a && a->isOpen()) {
        a->closedAt = t;
        a->updatedAt = t;
        good = true;
      }
    } else if (word == "doc") {
      // Closed alerts can still be marked as seen, so there is no isOpen check here.
      if (a) {
        a->seen = true;
        // Never moves the time back: an alert closed at 500 with a seen line at 450 keeps 500.
        a->updatedAt = std::max(a->updatedAt, t);
        good = true;
      }
    }
    if (!good) ++badLines;
  }

  newer = version > kAlertFileVersion;
  // The hint keeps ids of alerts removed by compact from being handed out again: hint 40 and
  // highest id 12 give 40. With no hint and no alerts the result is 1.
  nextId = std::max<std::uint32_t>(hint, maxId + 1);
}

// The pointer refers into the alerts vector, so a push_back or a successful compact can invalidate
// it.
Alert* AlertStore::find(std::uint32_t id) {
  for (Alert& a : alerts) {
    if (a.id == id) return &a;
  }
  return nullptr;
}

void AlertStore::countWrite(bool ok) {
  if (!failures) return;
  if (ok) {
    // The first counter is the current run of failures and restarts at each success; the second
    // only grows here.
    failures[0] = 0;
  } else {
    ++failures[0];
    ++failures[1];
  }
}

bool AlertStore::appendEvent(const std::string& line) {
  if (!writable()) return false;
  // A time of 0 puts the cutoff at -7,776,000, so no alert closed at 0 or later counts as old. The
  // call then only rewrites the file to get rid of the torn tail.
  if (damagedTail) compact(0, 90);
  bool ok = fsx::makeDirs(fsx::parent(path));
  // A new file gets its header before its first record.
  if (ok && !fsx::exists(path)) ok = fsx::writeAtomic(path, alertFileHeader(), 0600);
  // A torn fragment is dropped before the line goes on, never completed.
  ok = ok && fsx::appendRecord(path, line, false);
  countWrite(ok);
  if (!ok && logger) {
    LogLine rec;
    rec.time = clock ? clock->nowUnix() : 0;
    rec.level = LogLevel::Warn;
    rec.code = ErrCode::WriteFailed;
    rec.component = "alerts";
    rec.detail = "append";
    logger->log(rec);
  }
  return ok;
}

std::uint32_t AlertStore::open(std::int64_t t, AlertKind kind, Severity severity, std::string_view evidence) {
  // An id beyond the range would be written but read back as a bad line.
  if (nextId < 1 || nextId > kAlertIdMax) return 0;
  Alert a;
  a.id = nextId;
  a.kind = kind;
  a.severity = severity;
  a.openedAt = t;
  a.updatedAt = t;
  a.evidence = sanitizeEvidence(evidence);
  // On failure neither the list nor nextId has changed, so the next attempt uses the same id.
  if (!appendEvent(openLine(t, a))) return 0;
  alerts.push_back(a);
  nextId = a.id + 1;
  return a.id;
}

bool AlertStore::raise(std::int64_t t, std::uint32_t id, Severity severity, std::string_view evidence) {
  Alert* a = find(id);
  if (!a || !a->isOpen()) return false;
  AlertEvent e;
  e.type = AlertEvent::kSeverityChange;
  e.t = t;
  e.id = id;
  e.kind = a->kind;
  e.severity = severity;
  e.evidence = sanitizeEvidence(evidence);
  const std::uint32_t keep = id;
  if (!appendEvent(alertEventLine(e))) return false;
  // appendEvent may have compacted the list; look the alert up again.
  a = find(keep);
  if (!a) return false;
  a->severity = severity;
  a->evidence = e.evidence;
  a->updatedAt = t;
  return true;
}

// Returns false for an unknown or already closed alert, so the first closing time stands.
bool AlertStore::close(std::int64_t t, std::uint32_t id) {
  Alert* a = find(id);
  if (!a || !a->isOpen()) return false;
  if (!appendEvent(bareLine(AlertEvent::kClose, t, id))) return false;
  a = find(id);
  if (!a) return false;
  a->closedAt = t;
  a->updatedAt = t;
  return true;
}

bool AlertStore::markAllSeen(std::int64_t t) {
  bool allOk = true;
  // Ids are gathered first because appendEvent may replace the alerts vector, which would break a
  // loop running over it.
  std::vector<std::uint32_t> ids;
  for (const Alert& a : alerts) {
    if (!a.seen) ids.push_back(a.id);
  }
  for (std::uint32_t id : ids) {
    if (!appendEvent(bareLine(AlertEvent::kSeen, t, id))) {
      // One failed append doesn't stop the rest; that alert stays unseen and a later call tries it
      // again.
      allOk = false;
      continue;
    }
    if (Alert* a = find(id)) {
      a->seen = true;
      a->updatedAt = std::max(a->updatedAt, t);
    }
  }
  return allOk;
}

bool AlertStore::compact(std::int64_t now, std::int32_t keepDays) {
  if (!writable()) return false;
  // With now 1,700,000,000 and 90 days the cutoff is 1,692,224,000; an alert closed exactly then
  // is kept. The cast makes the product 64-bit, since more than 24,855 days in seconds would
  // overflow 32 bits.
  const std::int64_t cutoff = now - static_cast<std::int64_t>(keepDays) * 86400;
  bool anyOld = false;
  for (const Alert& a : alerts) {
    if (!a.isOpen() && a.closedAt < cutoff) anyOld = true;
  }
  // False also means there was nothing to do, not only that a write failed.
  if (!anyOld && !damagedTail) return false;

  std::vector<Alert> kept;
  std::string text = alertFileHeader();
  // If the alerts dropped include the highest id, the kept lines alone would make parse reuse it.
  text += kNextPrefix;
  text += fmtInt(nextId);
  text += '\n';
  for (const Alert& a : alerts) {
    if (!a.isOpen() && a.closedAt < cutoff) continue;
    kept.push_back(a);
    // The opening line carries the current severity and evidence, so earlier severity changes fold
    // into it.
    text += openLine(a.openedAt, a);
    text += '\n';
    if (!a.isOpen()) {
      text += bareLine(AlertEvent::kClose, a.closedAt, a.id);
      text += '\n';
    }
    if (a.seen) {
      // Comes after the close line so that replay ends on the right time: closed at 500 and
      // updated at 600 reads back as 600.
      text += bareLine(AlertEvent::kSeen, a.updatedAt, a.id);
      text += '\n';
    }
  }
  bool ok = fsx::makeDirs(fsx::parent(path)) && fsx::writeAtomic(path, text, 0600);
  countWrite(ok);
  // The shorter list takes over only once the file is written; after a failure, memory still holds
  // every alert.
  if (ok) {
    alerts = std::move(kept);
    damagedTail = false;
  }
  return ok;
}

}  // namespace vl
