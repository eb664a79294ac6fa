#pragma once
// The battery day history "pin.csv": one row a day of full-charge and design
// capacity, kept for about two years. Rows are appended (fsx::appendRecord)
// and the file is rewritten clean when it is old, damaged or of an older
// version. A newer file, or one that exists but cannot be read, is never
// written. Only the writer sets a file aside: one over the size limit, or
// one whose clean rewrite would drop lines it could not read, is moved to
// "pin.csv.bad" first.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/numfmt.h"  // formatFixed, the rows' number formatter
#include "core/readings.h"

namespace vl {

class Logger;

// The format version this program writes.
constexpr std::int32_t kHistoryVersion = 2;
// A file above this size is not read; its writer sets it aside.
constexpr std::size_t kHistoryMaxBytes = 1024u * 1024u;

struct DayPoint {
  std::string date;  // "YYYY-MM-DD", local date
  double fullWh = 0;
  double designWh = 0;
  std::int32_t cycles = -1;     // -1: no count
  std::int32_t estimated = -1;  // -1 unknown, 0 reported, 1 converted or computed
};

struct HistoryData {
  std::vector<DayPoint> points;  // ascending by date, one per date
  std::int32_t version = 0;      // 0: no file
  bool newer = false;            // version above kHistoryVersion
  bool damagedTail = false;      // the content did not end with a line feed
  std::int32_t badLines = 0;
  // The file exists but could not be read (permission, I/O error, not a
  // regular file); the history must then not be rewritten.
  bool readFailed = false;
  // The file is above kHistoryMaxBytes and was not read; the next write
  // sets it aside and starts a fresh one.
  bool tooLarge = false;
};

// Exactly "YYYY-MM-DD" with month 1..12 and day 1..31.
bool isIsoDate(std::string_view text);
// Day number of a date, 1970-01-01 being 0; 0 for a text shorter than 10.
std::int64_t daysFromDate(std::string_view text);
// One floating-point number in the classic locale, leading blanks skipped,
// nothing left over.
bool parseDoubleStrict(std::string_view text, double& out);

struct History {
  std::string path;
  // Two counters owned by the caller: [0] consecutive failed writes,
  // [1] all failed writes. Null: not counted.
  std::int32_t* failures = nullptr;
  Logger* logger = nullptr;

  // The data folder's "pin.csv".
  static std::string defaultPath();
  // "# vl-pin 2\n# ngay,day_wh,thiet_ke_wh,chu_ky,uoc_tinh\n".
  static std::string fileHeader();
  // One row without its line feed, e.g. "2024-03-07,52.30,58.000,123,0".
  static std::string formatRow(const DayPoint& point);
  // What a file holding exactly these bytes loads as.
  static HistoryData parseData(std::string_view bytes);

  // Reads the file for showing; never moves or changes it.
  HistoryData loadData() const;
  // Adds one day (the first point of a day wins); false when nothing was
  // written. Rows a failed write could not store are held and written with
  // the next point, or by saveUnsaved, so none is lost while the run lasts.
  bool addPoint(const DayPoint& point, int keepDays);
  // Rows are held that a failed write could not store.
  bool hasUnsaved() const { return !unsaved_.empty(); }
  // Writes the held rows into the file now; true when none is held after.
  bool saveUnsaved();
  // Removes the file; rows held by any history object of the process are
  // then forgotten too, so a later retry cannot bring them back.
  bool clear();
  bool compact(const std::string& today, int keepDays);
  bool addDay(const std::string& date, const Battery& battery, int keepDays);

 private:
  // The load of a write: sets aside a file over the limit, or one whose
  // rewrite would drop lines (then `movedAside`, and the caller must write
  // the fresh file); false when the file must not be written.
  bool loadForWrite(HistoryData& data, bool& movedAside);
  bool rewrite(const HistoryData& data, std::int64_t today, int keepDays, const DayPoint* extra);
  bool finish(bool ok, const char* what);
  // Drops held rows that belong to another path or to a history cleared
  // since; then adds the others to `data` where its day is free. True when
  // a row was added, so the file must be rewritten.
  bool mergeUnsaved(HistoryData& data);
  void holdUnsaved(std::vector<DayPoint> rows, std::int64_t today, int keepDays);

  // The rows a failed write could not store, with where and how they are
  // to be written.
  std::vector<DayPoint> unsaved_;
  std::string unsavedPath_;
  std::uint64_t unsavedClears_ = 0;
  std::int64_t unsavedToday_ = 0;
  int unsavedKeepDays_ = 0;
};

}  // namespace vl
