#include "core/battery_history.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/clock.h"
#include "core/data_file.h"
#include "core/fsx.h"
#include "core/log.h"
#include "core/numfmt.h"
#include "core/record_lines.h"

namespace vl {
namespace {

constexpr std::string_view kVersionPrefix = "# vl-pin ";

// Counts the removals of any history file in this process; rows held for a
// retry remember the count and are forgotten once it moved on.
std::atomic<std::uint64_t> gClears{0};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The caller must already have checked that both positions exist and hold digits.
int twoDigits(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

bool capacityOk(double v) { return std::isfinite(v) && v > 0; }

}  // namespace

bool isIsoDate(std::string_view s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  // Checked before twoDigits runs, which does not test its input.
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!isDigit(s[i])) return false;
  }
  int month = twoDigits(s, 5);
  int day = twoDigits(s, 8);
  // Day 31 passes for every month; daysFromDate then counts on into the next one, so "2023-02-31"
  // gets the number of 2023-03-03.
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::int64_t daysFromDate(std::string_view s) {
  if (s.size() < 10) return 0;
  std::int64_t y = leadingInt(s.substr(0, 4));
  const std::int64_t m = leadingInt(s.substr(5, 2));
  const std::int64_t d = leadingInt(s.substr(8, 2));
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0. For "2024-03-07" this is 6; with era 5 and yoe 24, doe is
  // 8772, and the result is 730485 + 8772 - 719468 = 19789.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

bool parseDoubleStrict(std::string_view text, double& out) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\v' || text[i] == '\f' ||
                             text[i] == '\r' || text[i] == '\n'))
    ++i;
  return parseDouble(text.substr(i), out);
}

std::string History::defaultPath() { return fsx::join(dataDir(), "pin.csv"); }

std::string History::fileHeader() { return "# vl-pin 2\n# ngay,day_wh,thiet_ke_wh,chu_ky,uoc_tinh\n"; }

std::string History::formatRow(const DayPoint& p) {
  std::string row = p.date;
  row += ',';
  row += formatFixed(2, p.fullWh);
  row += ',';
  row += formatFixed(3, p.designWh);
  row += ',';
  if (p.cycles >= 0) row += fmtInt(p.cycles);
  row += ',';
  if (p.estimated >= 0) row += p.estimated == 0 ? "0" : "1";
  return row;
}

HistoryData History::parseData(std::string_view bytes) {
  HistoryData data;
  data.version = 1;
  data.damagedTail = dropTornTail(bytes);

  RecordLines lines(bytes);
  std::string_view line;
  while (lines.next(line)) {
    if (line[0] == '#') {
      if (line.substr(0, kVersionPrefix.size()) == kVersionPrefix) {
        if (std::int32_t v = headerVersion(line.substr(kVersionPrefix.size())); v > 0) data.version = v;
      }
      continue;
    }

    std::vector<std::string_view> f = splitCommas(line);
    DayPoint p;
    bool good = f.size() >= 4 && isIsoDate(f[0]) && parseDoubleStrict(f[1], p.fullWh) &&
                parseDoubleStrict(f[2], p.designWh) && p.fullWh > 0 && p.designWh > 0;
    if (good && !f[3].empty()) {
      std::int64_t c = 0;
      // An unreadable or out-of-range count makes the whole row bad, capacities included.
      good = parseInt64(f[3], c) && c >= 0 && c <= 1000000;
      if (good) p.cycles = static_cast<std::int32_t>(c);
    }
    // The fifth field may be missing or empty; estimated then stays -1.
    if (good && f.size() >= 5 && !f[4].empty()) {
      if (f[4] == "0") {
        p.estimated = 0;
      } else if (f[4] == "1") {
        p.estimated = 1;
      } else {
        good = false;
      }
    }
    if (!good) {
      ++data.badLines;
      continue;
    }
    p.date = std::string(f[0]);
    data.points.push_back(std::move(p));
  }

  data.newer = data.version > kHistoryVersion;
  // Comparing the texts gives date order because isIsoDate has fixed the width of each part. The
  // sort must be stable, or the merge below could not tell which of two equal dates was read last.
  std::stable_sort(data.points.begin(), data.points.end(),
                   [](const DayPoint& a, const DayPoint& b) { return a.date < b.date; });
  // Equal dates are now adjacent in file order: the last one read wins.
  std::vector<DayPoint> merged;
  merged.reserve(data.points.size());
  for (DayPoint& p : data.points) {
    if (!merged.empty() && merged.back().date == p.date) {
      merged.back() = std::move(p);
    } else {
      merged.push_back(std::move(p));
    }
  }
  data.points = std::move(merged);
  return data;
}

HistoryData History::loadData() const {
  HistoryData data;
  // The writer thread may be appending: only it sets the file aside.
  DataFile file = loadDataFile(path, kHistoryMaxBytes, logger, false);
  if (file.state == DataFile::Read) return parseData(file.bytes);
  // Shown as empty, but marked so that no write replaces the real content.
  data.tooLarge = file.state == DataFile::Unreadable && file.why == ErrCode::FileTooLarge;
  // At most one of the two flags is set, so a caller can tell an oversized file from an unreadable
  // one.
  data.readFailed = file.state == DataFile::Unreadable && !data.tooLarge;
  return data;
}

bool History::loadForWrite(HistoryData& data, bool& movedAside) {
  data = HistoryData();
  movedAside = false;
  DataFile file = loadDataFile(path, kHistoryMaxBytes, logger);
  movedAside = file.state == DataFile::SetAside;
  if (file.state == DataFile::Unreadable) {
    data.readFailed = true;
    return false;
  }
  if (file.state != DataFile::Read) return true;  // missing or set aside: a fresh file
  data = parseData(file.bytes);
  // Returns before the file could be moved aside; callers must check newer themselves and then
  // leave the file alone.
  if (data.newer) return true;
  // A clean rewrite drops bad lines, and a text without one line feed is
  // all torn tail: either way the user's text is kept beside the new file.
  const bool noWholeLine = data.damagedTail && file.bytes.find('\n') == std::string::npos;
  if (data.badLines == 0 && !noWholeLine) return true;
  movedAside = setAsideDataFile(path, ErrCode::FormatBad, logger);
  // If the move fails the result is false, so the caller does not replace text that has no copy.
  return movedAside;
}

// Passes ok through, so a caller can return the write's result directly.
bool History::finish(bool ok, const char* what) {
  if (failures) {
    if (ok) {
      failures[0] = 0;
    } else {
      ++failures[0];
      ++failures[1];
    }
  }
  if (!ok && logger) {
    LogLine rec;
    rec.time = systemClock().nowUnix();
    rec.level = LogLevel::Warn;
    rec.code = ErrCode::WriteFailed;
    rec.component = "history";
    rec.detail = what;
    logger->log(rec);
  }
  return ok;
}

void History::holdUnsaved(std::vector<DayPoint> rows, std::int64_t today, int keepDays) {
  unsaved_ = std::move(rows);
  unsavedPath_ = path;
  unsavedClears_ = gClears.load();
  unsavedToday_ = today;
  unsavedKeepDays_ = keepDays;
}

bool History::mergeUnsaved(HistoryData& data) {
  if (unsaved_.empty()) return false;
  std::vector<DayPoint> rows = std::move(unsaved_);
  unsaved_.clear();
  if (unsavedPath_ != path || unsavedClears_ != gClears.load()) return false;
  bool added = false;
  for (DayPoint& row : rows) {
    auto at = std::lower_bound(data.points.begin(), data.points.end(), row.date,
                               [](const DayPoint& p, const std::string& date) { return p.date < date; });
    // A day the file has keeps its row: the first one written wins.
    if (at != data.points.end() && at->date == row.date) continue;
    data.points.insert(at, std::move(row));
    added = true;
  }
  return added;
}

bool History::rewrite(const HistoryData& data, std::int64_t today, int keepDays, const DayPoint* extra) {
  std::vector<DayPoint> rows;
  rows.reserve(data.points.size() + 1);
  for (const DayPoint& p : data.points) {
    if (today - daysFromDate(p.date) <= keepDays) rows.push_back(p);
  }
  if (extra) rows.push_back(*extra);
  std::string text = fileHeader();
  for (const DayPoint& p : rows) {
    text += formatRow(p);
    text += '\n';
  }
  bool ok = fsx::makeDirs(fsx::parent(path));
  const char* what = "mkdir";
  if (ok) {
    ok = fsx::writeAtomic(path, text, 0600);
    what = "compact";
  }
  // The rows were read from the file, or set aside with it: until they are
  // written again, they live only here.
  if (!ok) holdUnsaved(std::move(rows), today, keepDays);
  return finish(ok, what);
}

bool History::addPoint(const DayPoint& point, int keepDays) {
  // A point that would read back as a bad line is not written at all.
  if (!isIsoDate(point.date) || !capacityOk(point.fullWh) || !capacityOk(point.designWh)) return false;
  HistoryData data;
  bool movedAside = false;
  if (!loadForWrite(data, movedAside) || data.newer) return false;
  const std::int64_t today = daysFromDate(point.date);
  const bool merged = mergeUnsaved(data);
  for (const DayPoint& p : data.points) {
    if (p.date != point.date) continue;
    // The day is already there; a file just set aside, or rows a failed
    // write left behind, still need their fresh copy.
    if (movedAside || merged) rewrite(data, today, keepDays, nullptr);
    return false;
  }
  DayPoint row = point;
  // A count the loader would reject must not cost the day its capacities.
  if (row.cycles > 1000000) row.cycles = -1;
  bool rewriteAll = merged || data.version != kHistoryVersion || data.damagedTail || data.badLines > 0;
  for (const DayPoint& p : data.points) {
    if (today - daysFromDate(p.date) > static_cast<std::int64_t>(keepDays) + 30) rewriteAll = true;
  }
  if (rewriteAll) return rewrite(data, today, keepDays, &row);

  // A torn fragment left by a racing reader or a crash is dropped, never
  // completed into a row.
  const bool ok = fsx::makeDirs(fsx::parent(path));
  if (ok && fsx::appendRecord(path, formatRow(row), false)) return finish(true, "append");
  holdUnsaved({row}, today, keepDays);
  return finish(false, ok ? "append" : "mkdir");
}

bool History::saveUnsaved() {
  if (unsaved_.empty()) return true;
  HistoryData data;
  bool movedAside = false;
  // A file that may not be written keeps the rows held for a later chance.
  if (!loadForWrite(data, movedAside) || data.newer) return false;
  const std::int64_t today = unsavedToday_;
  const int keepDays = unsavedKeepDays_;
  if (mergeUnsaved(data) || movedAside) rewrite(data, today, keepDays, nullptr);
  return unsaved_.empty();
}

bool History::clear() {
  gClears.fetch_add(1);
  unsaved_.clear();
  return fsx::removeFile(path);
}

// A missing file becomes one with just the header. A today shorter than 10 characters counts as
// day 0, so with keepDays of 0 or more no row dated 1970 or later is dropped.
bool History::compact(const std::string& today, int keepDays) {
  HistoryData data;
  bool movedAside = false;
  if (!loadForWrite(data, movedAside) || data.newer) return false;
  return rewrite(data, daysFromDate(today), keepDays, nullptr);
}

bool History::addDay(const std::string& date, const Battery& battery, int keepDays) {
  // Both capacities are needed, since a row without one would read back as bad.
  if (!battery.fullWh.has() || !battery.designWh.has()) return false;
  DayPoint p;
  p.date = date;
  p.fullWh = *battery.fullWh.value;
  p.designWh = *battery.designWh.value;
  p.cycles = battery.cycles.has() ? *battery.cycles.value : -1;
  // One estimated capacity is enough to mark the whole day as estimated.
  p.estimated = (battery.fullWh.estimated || battery.designWh.estimated) ? 1 : 0;
  return addPoint(p, keepDays);
}

}  // namespace vl
