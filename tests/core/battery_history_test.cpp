/*
 * Checks the battery history at three levels: the small helpers for dates, numbers and rows, the
 * parser that turns text into a HistoryData, and the file operations of a History object. Parser
 * tests feed text built from kHeader or taken from fixtures straight to parseData(), while file
 * tests point `path` into a fresh temporary folder, call addPoint(), compact(), clear() or
 * saveUnsaved(), and compare what is on disk byte for byte. Most cases sit in tables, each traced
 * by name or value on failure. Order matters within a file test, because a History can hold rows
 * from a failed write and carry them into the next call.
 */
#include "core/battery_history.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fsx.h"
#include "core/log.h"
#include "core/numfmt.h"
#include "support/bad_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

// Spelled out by hand instead of taken from History::fileHeader(), so a change to the version or
// the columns shows up as a failure here. Expected file contents throughout the tests are built on
// it.
const std::string kHeader = "# vl-pin 2\n# ngay,day_wh,thiet_ke_wh,chu_ky,uoc_tinh\n";

using test::modeOf;
using test::slurp;

// The call must stay qualified: an unqualified fixture() would find this function itself and
// recurse without end.
std::string fixture(const std::string& name) { return test::fixture("history/" + name); }

// The defaults give the row "<date>,52.30,58.000,123,0", which many expected texts spell out, so
// changing a default breaks them. A value of -1 for `cycles` or `est` stands for unknown and is
// written as an empty field.
DayPoint point(const std::string& date, double full = 52.3, double design = 58.0, int cycles = 123, int est = 0) {
  DayPoint p;
  p.date = date;
  p.fullWh = full;
  p.designWh = design;
  p.cycles = cycles;
  p.estimated = est;
  return p;
}

// Date of a day number, for building spans of days.
std::string dateOf(std::int64_t days) {
  // Whole days in UTC, with gmtime_r() below, keep the result free of time zones and clock
  // changes: day 19789 becomes 1709769600 seconds, which is 2024-03-07.
  std::time_t t = static_cast<std::time_t>(days) * 86400;
  std::tm tm {};
  gmtime_r(&t, &tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

// Keeps the order of the points, so comparing the result also checks that the parser sorted them
// by date.
std::vector<std::string> datesOf(const HistoryData& d) {
  std::vector<std::string> out;
  for (const DayPoint& p : d.points) out.push_back(p.date);
  return out;
}

// Copies every line for later checks. A History gets only a pointer to it, so the tests declare
// the logger before the History and it is destroyed after it.
struct RecordingLogger : Logger {
  std::vector<LogLine> lines;
  void log(const LogLine& line) override { lines.push_back(line); }
};

class LocaleGuard {
 public:
  // With a null locale setlocale() only reports the current one. The text it returns may be
  // overwritten by a later call, hence the copy into a string.
  LocaleGuard() : saved_(std::setlocale(LC_ALL, nullptr)) {}
  ~LocaleGuard() { std::setlocale(LC_ALL, saved_.c_str()); }

 private:
  std::string saved_;
};

// Only the shape and the ranges are checked, month 01 to 12 and day 01 to 31 whatever the month,
// which is why "2024-02-31" passes. The length is exact too: a trailing space or a one-digit month
// is refused.
TEST(HistoryHelpers, DateTest) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"2024-03-07", true},  {"2024-02-31", true},   {"2024-12-01", true},  {"2024-13-01", false},
      {"2024-00-10", false}, {"2024-01-00", false},  {"2024-01-32", false}, {"2024-3-07", false},
      {"2024/03/07", false}, {"2024-03-07 ", false}, {"20x4-03-07", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isIsoDate(c.text), c.ok) << c.text;
}

// Malformed text gives 0, the same number as 1970-01-01, so a caller cannot tell the two apart
// from the result; isIsoDate() can. Days before 1970 are negative.
TEST(HistoryHelpers, DayNumbers) {
  struct Case {
    const char* text;
    std::int64_t days;
  } cases[] = {
      {"1970-01-01", 0}, {"2000-02-29", 11016}, {"2024-03-07", 19789}, {"1969-12-31", -1}, {"2024-03-0", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(daysFromDate(c.text), c.days) << c.text;
  // Proves that dateOf() and daysFromDate() are inverses at day 19028, the oldest day that the
  // retention test builds.
  EXPECT_EQ(daysFromDate(dateOf(19789 - 761)), 19789 - 761);
}

// Leading blanks, a sign and an exponent are accepted, but nothing may follow the number. Hex,
// "nan", "inf" and a value too large for a double ("1e999") are refused although plain strtod()
// would take them.
TEST(HistoryHelpers, StrictNumbers) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"52.3", true, 52.3}, {"1e2", true, 100}, {"  7.5", true, 7.5}, {"-2", true, -2}, {"+.5", true, 0.5},
      {"", false, 0},       {"52,3", false, 0}, {"7.5 ", false, 0},  {"1.5x", false, 0}, {"nan", false, 0},
      {"inf", false, 0},    {"1e999", false, 0}, {"0x10", false, 0}, {" ", false, 0},
  };
  for (const Case& c : cases) {
    double v = -99;
    EXPECT_EQ(parseDoubleStrict(c.text, v), c.ok) << c.text;
    // The output is compared only on success; what it holds after a refusal is left open by this
    // test.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

TEST(HistoryHelpers, Rows) {
  struct Case {
    DayPoint p;
    const char* row;
  } cases[] = {
      {point("2024-03-07", 52.3, 58.0, 123, 0), "2024-03-07,52.30,58.000,123,0"},
      {point("2024-03-07", 52.3, 58.0, -1, -1), "2024-03-07,52.30,58.000,,"},
      {point("2024-03-07", 52.456, 58.1234, 0, 1), "2024-03-07,52.46,58.123,0,1"},
  };
  for (const Case& c : cases) EXPECT_EQ(History::formatRow(c.p), c.row);
  EXPECT_EQ(History::fileHeader(), kHeader);
}

// Rows are written and read with a decimal point whatever the user's locale.
TEST(HistoryHelpers, NumbersIgnoreTheLocale) {
  LocaleGuard guard;
  // This locale writes a decimal comma. In a comma-separated row "52,30" would split into two
  // fields and shift everything after it, so both directions are checked. The guard restores the
  // old locale even when the test is skipped here.
  if (!std::setlocale(LC_ALL, "vi_VN.UTF-8")) GTEST_SKIP() << "vi_VN.UTF-8 locale not available";
  EXPECT_EQ(History::formatRow(point("2024-03-07", 52.3, 58.0)), "2024-03-07,52.30,58.000,123,0");
  EXPECT_EQ(formatFixed(1, 61.5), "61.5");
  double v = 0;
  EXPECT_TRUE(parseDoubleStrict("52.3", v));
  EXPECT_DOUBLE_EQ(v, 52.3);
  EXPECT_FALSE(parseDoubleStrict("52,3", v));
  HistoryData d = History::parseData(fixture("pin_good.csv"));
  ASSERT_EQ(d.points.size(), 3u);
  EXPECT_DOUBLE_EQ(d.points[0].fullWh, 52.3);

  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  // Two points cover both ways of writing under this locale: the first creates the file with its
  // header, the second adds a row to it.
  ASSERT_TRUE(h.addPoint(point("2024-03-07", 52.3, 58.0), 730));
  ASSERT_TRUE(h.addPoint(point("2024-03-08", 51.25, 57.5), 730));
  EXPECT_EQ(slurp(h.path), kHeader + "2024-03-07,52.30,58.000,123,0\n2024-03-08,51.25,57.500,123,0\n");
}

// Both files must meet the very same expectations, so carriage returns may neither count as bad
// lines nor stick to the last field. The last row has no cycle count and no estimate flag, which
// load as -1.
TEST(HistoryLoad, GoodFixtureAndItsCrlfTwinAgree) {
  for (const char* name : {"pin_good.csv", "pin_crlf.csv"}) {
    SCOPED_TRACE(name);
    HistoryData d = History::parseData(fixture(name));
    EXPECT_EQ(d.version, 2);
    EXPECT_FALSE(d.newer);
    EXPECT_FALSE(d.damagedTail);
    EXPECT_EQ(d.badLines, 0);
    EXPECT_EQ(datesOf(d), (std::vector<std::string>{"2024-03-07", "2024-03-08", "2024-03-09"}));
    EXPECT_EQ(d.points[0].cycles, 123);
    EXPECT_EQ(d.points[0].estimated, 0);
    EXPECT_DOUBLE_EQ(d.points[1].fullWh, 51.9);
    EXPECT_EQ(d.points[2].cycles, -1);
    EXPECT_EQ(d.points[2].estimated, -1);
  }
}

// The later row replaces the earlier one as a whole, with its capacity, cycles and flag, not field
// by field.
TEST(HistoryLoad, DuplicateDatesKeepTheLastRow) {
  HistoryData d = History::parseData(fixture("pin_dup_dates.csv"));
  EXPECT_EQ(datesOf(d), (std::vector<std::string>{"2024-03-07", "2024-03-08"}));
  EXPECT_DOUBLE_EQ(d.points[0].fullWh, 50.0);
  EXPECT_EQ(d.points[0].cycles, 125);
  EXPECT_EQ(d.points[0].estimated, 1);
}

TEST(HistoryLoad, DamagedRowsAreDroppedAndCounted) {
  HistoryData d = History::parseData(fixture("pin_damaged.csv"));
  EXPECT_EQ(d.badLines, 8);
  ASSERT_EQ(d.points.size(), 1u);
  EXPECT_EQ(d.points[0].date, "2024-03-07");
  EXPECT_DOUBLE_EQ(d.points[0].fullWh, 100.0);  // "1e2"
  EXPECT_EQ(d.points[0].cycles, 123);
  EXPECT_EQ(d.points[0].estimated, -1);  // four fields only

  // Each row stands alone in a file, so it is either one point or one bad line. Four fields are
  // the least, and a sixth is ignored. Cycles must be a whole number or empty, a leading plus
  // being allowed; the estimate flag may be empty but takes neither a blank nor a word; a design
  // capacity of zero or an empty one loses the row.
  struct Case {
    const char* row;
    bool good;
  } cases[] = {
      {"2024-03-07,52.3,58,1000000,1,extra", true},
      {"2024-03-07,52.3,58,0,", true},
      {"2024-03-07,52.3,58,+5,0", true},
      {"2024-03-07,52.3,58,5x,0", false},
      {"2024-03-07,52.3,58,5.0,0", false},
      {"2024-03-07,-1,58,5,0", false},
      {"2024-03-07,52.3,0,5,0", false},
      {"2024-03-07,52.3,,5,0", false},
      {"2024-03-07,52.3,58,5,yes", false},
      {"2024-03-07,52.3,58,5, 1", false},
      {"2024-03-07,52.3,58", false},
  };
  for (const Case& c : cases) {
    HistoryData one = History::parseData(kHeader + c.row + "\n");
    EXPECT_EQ(one.badLines, c.good ? 0 : 1) << c.row;
    EXPECT_EQ(one.points.size(), c.good ? 1u : 0u) << c.row;
  }
}

// Text without a header, or with version 0, counts as version 1. A last line without a line feed
// is dropped and reported as torn, not as a bad line: "2024-03-07,52.3,58,," gives one point with
// the line feed and none without it.
TEST(HistoryLoad, VersionsAndTornTail) {
  struct Case {
    std::string text;
    std::int32_t version;
    bool newer;
    bool torn;
    std::size_t points;
  } cases[] = {
      {"", 1, false, false, 0},
      {"2024-03-07,52.3,58,,\n", 1, false, false, 1},
      {fixture("pin_newer.csv"), 3, true, false, 1},
      {"# vl-pin 0\n", 1, false, false, 0},
      {"# vl-pin 1\n", 1, false, false, 0},
      {fixture("pin_torn_prefix.csv"), 2, false, true, 1},
      {"2024-03-07,52.3,58,,", 1, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    HistoryData d = History::parseData(c.text);
    EXPECT_EQ(d.version, c.version);
    EXPECT_EQ(d.newer, c.newer);
    EXPECT_EQ(d.damagedTail, c.torn);
    EXPECT_EQ(d.points.size(), c.points);
    EXPECT_EQ(d.badLines, 0);
  }
}

TEST(HistoryFile, MissingFileLoadsEmpty) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  HistoryData d = h.loadData();
  // Version 0 marks a file that is not there, whereas an empty one parses as version 1. Clearing a
  // missing file counts as success.
  EXPECT_EQ(d.version, 0);
  EXPECT_TRUE(d.points.empty());
  EXPECT_FALSE(d.readFailed);
  EXPECT_TRUE(h.clear());
}

TEST(HistoryFile, FirstPointWritesTheHeaderAndTheSameDayIsRefused) {
  test::TempDir dir;
  History h;
  // The "data" folder does not exist yet, so the first point has to create it as well as the file.
  h.path = dir.file("data/pin.csv");
  ASSERT_TRUE(h.addPoint(point("2024-03-07"), 730));
  const std::string once = kHeader + "2024-03-07,52.30,58.000,123,0\n";
  EXPECT_EQ(slurp(h.path), once);
  EXPECT_EQ(modeOf(h.path), 0600u);
  // A different capacity for the same day is still refused: the first reading of a day stays. This
  // is the opposite of loading, where the last row of a repeated date wins.
  EXPECT_FALSE(h.addPoint(point("2024-03-07", 40.0), 730));
  EXPECT_EQ(slurp(h.path), once);

  ASSERT_TRUE(h.addPoint(point("2024-03-06", 53.0, 58.0, -1, -1), 730));
  EXPECT_EQ(slurp(h.path), once + "2024-03-06,53.00,58.000,,\n");  // appended, not sorted
  EXPECT_EQ(datesOf(h.loadData()), (std::vector<std::string>{"2024-03-06", "2024-03-07"}));

  EXPECT_TRUE(h.clear());
  EXPECT_FALSE(fsx::exists(h.path));
}

TEST(HistoryFile, InvalidPointsAreNotWritten) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  const DayPoint bad[] = {
      point("2024-13-07"), point("2024-03-07", 0), point("2024-03-07", 52, -1),
      point("2024-03-07", std::nan("")), point("2024-03-07", 52, 1.0 / 0.0),
  };
  // Each value is one the loader would count as a bad line or that cannot be measured: an
  // impossible month, a zero or negative capacity, not-a-number and infinity. The refusal comes
  // before anything is created, as the check after the loop shows.
  for (const DayPoint& p : bad) EXPECT_FALSE(h.addPoint(p, 730)) << History::formatRow(p);
  EXPECT_FALSE(fsx::exists(h.path));

  // A cycle count the loader would reject is dropped, not the whole day.
  ASSERT_TRUE(h.addPoint(point("2024-03-07", 52.3, 58.0, 2000000, 0), 730));
  HistoryData d = h.loadData();
  EXPECT_EQ(d.badLines, 0);
  ASSERT_EQ(d.points.size(), 1u);
  // The count 2000000 was written as an empty field, which loads as unknown; the capacities of
  // that day survive.
  EXPECT_EQ(d.points[0].cycles, -1);
}

// A file with a higher version number can still be read, but both addPoint() and compact() refuse
// it, because rewriting it in this format could lose what the newer one holds. The bytes must stay
// identical.
TEST(HistoryFile, NewerFileIsNeverChanged) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  const std::string before = fixture("pin_newer.csv");
  ASSERT_TRUE(fsx::writeAll(h.path, before));
  EXPECT_TRUE(h.loadData().newer);
  EXPECT_FALSE(h.addPoint(point("2024-03-08"), 730));
  EXPECT_FALSE(h.compact("2024-03-08", 730));
  EXPECT_EQ(slurp(h.path), before);
}

// Two years of history must not be replaced by one new day because the file
// could not be read this once; the page is told, and the writer logs it.
TEST(HistoryFile, UnreadableFileIsNeverRewritten) {
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    RecordingLogger logger;
    History h;
    h.path = dir.file("pin.csv");
    h.logger = &logger;
    std::string skip;
    // A case that cannot be set up here gives its reason and is passed over with `continue`;
    // GTEST_SKIP() would leave the test and drop the remaining cases.
    if (!test::placeUnreadable(c.kind, h.path, kHeader + "2024-03-07,52.30,58.000,123,0\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    const std::string before = test::kindAt(h.path);
    HistoryData d = h.loadData();
    EXPECT_TRUE(d.readFailed);
    EXPECT_FALSE(d.tooLarge);
    EXPECT_TRUE(d.points.empty());
    EXPECT_FALSE(h.addPoint(point("2024-03-08"), 730));
    EXPECT_FALSE(h.compact("2024-03-08", 730));
    EXPECT_EQ(test::kindAt(h.path), before);
    // A file that cannot be read is not moved aside either, unlike a damaged or an oversized one.
    EXPECT_FALSE(fsx::exists(h.path + ".bad"));
    ASSERT_FALSE(logger.lines.empty());
    EXPECT_STREQ(logger.lines.back().component, "pin.csv");
    test::restoreAccess(h.path);
  }
}

// Over the limit: the window shows nothing and leaves the file to the
// writer, which sets it aside and starts afresh with the day.
TEST(HistoryFile, OversizedFileIsSetAsideByTheWriter) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  ASSERT_TRUE(fsx::writeAll(h.path, kHeader + "2024-03-07,52.30,58.000,123,0\n"));
  // Growing the file with truncate() puts it one byte over the limit without writing that much
  // data. Its first row is still valid, yet size alone decides, so that row does not reach the new
  // file.
  ASSERT_EQ(::truncate(h.path.c_str(), static_cast<off_t>(kHistoryMaxBytes) + 1), 0);
  HistoryData d = h.loadData();
  EXPECT_TRUE(d.tooLarge);
  EXPECT_FALSE(d.readFailed);
  EXPECT_FALSE(fsx::exists(h.path + ".bad"));
  ASSERT_TRUE(h.addPoint(point("2024-03-08"), 730));
  EXPECT_EQ(fsx::fileSize(h.path + ".bad"), static_cast<std::int64_t>(kHistoryMaxBytes) + 1);
  EXPECT_EQ(slurp(h.path), kHeader + "2024-03-08,52.30,58.000,123,0\n");
}

// The day is already there, yet the file had to be set aside: its good rows
// still get their fresh file.
TEST(HistoryFile, SetAsideFileIsRewrittenEvenWhenTheDayIsThere) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  const std::string before = kHeader + "2024-03-07,52.30,58.000,123,0\nrubbish\n";
  ASSERT_TRUE(fsx::writeAll(h.path, before));
  // The return value says whether the point was added, not whether the file changed: here it is
  // false although "pin.csv" has been replaced.
  EXPECT_FALSE(h.addPoint(point("2024-03-07"), 730));
  EXPECT_EQ(slurp(h.path + ".bad"), before);
  EXPECT_EQ(slurp(h.path), kHeader + "2024-03-07,52.30,58.000,123,0\n");
}

// A file set aside whose fresh copy cannot be written leaves "pin.csv"
// missing; its good rows are held and written at the next chance (a retry,
// or the next day's point) with no day twice, unless the history was
// cleared meanwhile.
TEST(HistoryFile, RowsAFailedRewriteLeftAreWrittenAtTheNextChance) {
  const std::string damaged = kHeader + "2024-03-05,52.30,58.000,123,0\n2024-03-06,52.20,58.000,124,0\nrubbish\n";
  // The same rows as `damaged` without the rubbish line: what a rewrite has to save.
  const std::string kept = kHeader + "2024-03-05,52.30,58.000,123,0\n2024-03-06,52.20,58.000,124,0\n";
  struct Case {
    const char* name;
    const char* firstDay;  // the point that meets the damaged file
    const char* nextStep;  // "retry", a date for addPoint, or "clear"
    std::string after;     // "pin.csv" once the way is clear again
  };
  const Case cases[] = {
      {"the day is new, then a retry", "2024-03-07", "retry", kept + "2024-03-07,52.30,58.000,123,0\n"},
      {"the day was there, then a retry", "2024-03-06", "retry", kept},
      {"the next day's point", "2024-03-07", "2024-03-08",
       kept + "2024-03-07,52.30,58.000,123,0\n2024-03-08,52.30,58.000,123,0\n"},
      {"a held day comes again", "2024-03-07", "2024-03-07", kept + "2024-03-07,52.30,58.000,123,0\n"},
      {"cleared meanwhile", "2024-03-07", "clear", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    History h;
    h.path = dir.file("pin.csv");
    ASSERT_TRUE(fsx::writeAll(h.path, damaged));
    // A folder named like the temporary file makes the atomic write fail.
    ASSERT_TRUE(fsx::makeDirs(h.path + ".tmp/x"));
    // The result is not checked because it is not the same question in every case: 2024-03-06 is
    // already in the damaged file, 2024-03-07 is new. What counts is the state left behind, with
    // the old bytes in ".bad", no "pin.csv" and the good rows only in memory.
    h.addPoint(point(c.firstDay), 730);
    EXPECT_EQ(slurp(h.path + ".bad"), damaged);
    EXPECT_FALSE(fsx::exists(h.path));
    EXPECT_TRUE(h.hasUnsaved());
    EXPECT_FALSE(h.saveUnsaved());  // still in the way
    EXPECT_TRUE(h.hasUnsaved());

    ASSERT_TRUE(fsx::removeDir(h.path + ".tmp/x"));
    ASSERT_TRUE(fsx::removeDir(h.path + ".tmp"));
    const std::string step = c.nextStep;
    if (step == "retry") {
      EXPECT_TRUE(h.saveUnsaved());
    } else if (step == "clear") {
      History window;  // the window's own object removes the file
      window.path = h.path;
      ASSERT_TRUE(window.clear());
      // "pin.csv" was already missing before the clear, so its absence alone cannot tell the
      // holder that the rows are no longer wanted. The save must still succeed by dropping them;
      // writing them would bring back a history the user had cleared.
      EXPECT_TRUE(h.saveUnsaved());
    } else {
      // One call has to write the held rows and deal with the new point. For 2024-03-08 the file
      // ends with four rows; for 2024-03-07, itself among the held rows, it ends with three.
      h.addPoint(point(step), 730);
    }
    EXPECT_FALSE(h.hasUnsaved());
    // A missing file reads as empty text here, which matches the cleared case.
    EXPECT_EQ(fsx::exists(h.path) ? slurp(h.path) : std::string(), c.after);
    EXPECT_EQ(slurp(h.path + ".bad"), damaged);
  }
}

// A folder that cannot be made at all: the point is held, the failure
// counted on every attempt, and nothing is held once the way is clear.
TEST(HistoryFile, HeldRowsFollowTheirFileOnly) {
  test::TempDir dir;
  // A regular file where a folder is needed makes creating the folder fail for every user, root
  // included, which permission bits would not.
  ASSERT_TRUE(fsx::writeAll(dir.file("blocker"), "x"));
  std::int32_t counters[2] = {0, 0};
  History h;
  h.path = dir.file("blocker/pin.csv");
  h.failures = counters;
  EXPECT_FALSE(h.addPoint(point("2024-03-07"), 730));
  EXPECT_FALSE(h.saveUnsaved());
  // One failure from addPoint() and one from the retry.
  EXPECT_EQ(counters[0], 2);
  // Rows held for one file never land in another.
  h.path = dir.file("other/pin.csv");
  // Success here means that nothing is left to save: the rows belonged to the old path, so they
  // are dropped and no file appears at the new one.
  EXPECT_TRUE(h.saveUnsaved());
  EXPECT_FALSE(h.hasUnsaved());
  EXPECT_FALSE(fsx::exists(h.path));
}

// A file removed just before the writer reads it is simply missing.
TEST(HistoryFile, FileGoneBeforeTheReadIsMissing) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  ASSERT_TRUE(fsx::writeAll(h.path, kHeader));
  ASSERT_TRUE(h.clear());
  EXPECT_FALSE(h.loadData().readFailed);
  ASSERT_TRUE(h.addPoint(point("2024-03-08"), 730));
  EXPECT_EQ(slurp(h.path), kHeader + "2024-03-08,52.30,58.000,123,0\n");
}

// Every case adds 2024-03-10, but the route differs. An old version or a torn tail after whole
// rows is rewritten without a copy, since no complete row is lost; a bad line or text that is no
// history at all is first kept as ".bad"; a clean file only grows by one row, even with a date in
// it twice.
TEST(HistoryFile, DamagedOrOldFormatFilesAreRewrittenClean) {
  struct Case {
    const char* name;
    std::string before;
    std::string after;
    bool keptAside;  // the rewrite drops what was there, so it is kept beside
  } cases[] = {
      {"older version", "# vl-pin 1\n2024-03-07,52.3,58,123,0\n",
       kHeader + "2024-03-07,52.30,58.000,123,0\n2024-03-10,50.00,58.000,130,0\n", false},
      {"bad line", kHeader + "2024-03-07,52.30,58.000,123,0\nrubbish\n",
       kHeader + "2024-03-07,52.30,58.000,123,0\n2024-03-10,50.00,58.000,130,0\n", true},
      // The torn "...,12" of "...,124,0" must not come back as a row with 12 cycles.
      {"torn prefix", fixture("pin_torn_prefix.csv"),
       kHeader + "2024-03-07,52.30,58.000,123,0\n2024-03-10,50.00,58.000,130,0\n", false},
      // Text without a line feed is all torn tail, never a crash's leftover.
      {"no line feed", std::string("\x1f\x8b\x08 compressed?", 15),
       kHeader + "2024-03-10,50.00,58.000,130,0\n", true},
      // A clean current file is appended to; equal dates merge on reading.
      {"duplicate dates", fixture("pin_dup_dates.csv"),
       kHeader + "2024-03-07,52.30,58.000,123,0\n2024-03-08,51.00,58.000,124,0\n"
                 "2024-03-07,50.00,57.000,125,1\n2024-03-10,50.00,58.000,130,0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    History h;
    h.path = dir.file("pin.csv");
    ASSERT_TRUE(fsx::writeAll(h.path, c.before));
    ASSERT_TRUE(h.addPoint(point("2024-03-10", 50.0, 58.0, 130, 0), 730));
    EXPECT_EQ(slurp(h.path), c.after);
    EXPECT_EQ(modeOf(h.path), 0600u);
    EXPECT_EQ(h.loadData().badLines, 0);
    if (c.keptAside) {
      EXPECT_EQ(slurp(h.path + ".bad"), c.before);
    } else {
      EXPECT_FALSE(fsx::exists(h.path + ".bad"));
    }
  }
}

// Rows older than the 730 days asked for may stay until the oldest is more than 30 days past that,
// which saves rewriting the file every day. At 760 days the new row is simply appended and even
// the 731-day row stays; at 761 the file is rewritten, and then the 731-day row goes too while the
// 730-day row, exactly on the limit, is kept.
TEST(HistoryFile, RetentionRewritesOnlyPastTheSlack) {
  const std::int64_t today = daysFromDate("2024-03-07");
  struct Case {
    std::int64_t oldest;  // days before today
    bool rewritten;
  } cases[] = {{760, false}, {761, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldest);
    test::TempDir dir;
    History h;
    h.path = dir.file("pin.csv");
    std::string text = kHeader;
    // The explicit std::int64_t values are needed because a braced list in a range-for must have
    // one element type. Today is left out, so that addPoint() has a day to add.
    for (std::int64_t back : {c.oldest, std::int64_t{731}, std::int64_t{730}, std::int64_t{1}}) {
      text += History::formatRow(point(dateOf(today - back))) + "\n";
    }
    text += History::formatRow(point("2024-03-09")) + "\n";  // a later day stays
    ASSERT_TRUE(fsx::writeAll(h.path, text));
    ASSERT_TRUE(h.addPoint(point("2024-03-07"), 730));
    HistoryData d = h.loadData();
    if (c.rewritten) {
      EXPECT_EQ(datesOf(d), (std::vector<std::string>{dateOf(today - 730), dateOf(today - 1), "2024-03-07",
                                                      "2024-03-09"}));
    } else {
      EXPECT_EQ(slurp(h.path), text + "2024-03-07,52.30,58.000,123,0\n");
    }
  }
}

TEST(HistoryFile, CompactKeepsTheLastDays) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  ASSERT_TRUE(fsx::writeAll(h.path, kHeader + "2024-01-01,52.30,58.000,123,0\n2024-03-01,52.00,58.000,,\n"));
  // Counted from 2024-03-07, January 1 lies 66 days back and is dropped, while March 1 lies 6 days
  // back and stays. Its empty fields must come out empty again, not as 0 or -1.
  ASSERT_TRUE(h.compact("2024-03-07", 30));
  EXPECT_EQ(slurp(h.path), kHeader + "2024-03-01,52.00,58.000,,\n");
}

TEST(HistoryFile, AddDayFromTheBatteryReadings) {
  test::TempDir dir;
  History h;
  h.path = dir.file("pin.csv");
  Battery none;
  EXPECT_FALSE(h.addDay("2024-03-07", none, 730));
  Battery onlyFull;
  onlyFull.fullWh.set(52.3, Source::BatteryGauge);
  // Both capacities are needed for a day; with only one there is no row and no file.
  EXPECT_FALSE(h.addDay("2024-03-07", onlyFull, 730));
  EXPECT_FALSE(fsx::exists(h.path));

  Battery b;
  b.fullWh.set(52.3, Source::BatteryGauge);
  // The last argument marks the reading as an estimate and ends up in the last column, 1 here and
  // 0 for the next day. Cycles are not set yet, so the first row leaves that field empty.
  b.designWh.set(58.0, Source::BatteryGauge, true);
  ASSERT_TRUE(h.addDay("2024-03-07", b, 730));
  b.designWh.set(58.0, Source::BatteryGauge, false);
  b.cycles.set(321, Source::BatteryGauge);
  ASSERT_TRUE(h.addDay("2024-03-08", b, 730));
  EXPECT_EQ(slurp(h.path), kHeader + "2024-03-07,52.30,58.000,,1\n2024-03-08,52.30,58.000,321,0\n");
}

TEST(HistoryFile, FailedWritesAreCountedAndLogged) {
  test::TempDir dir;
  ASSERT_TRUE(fsx::writeAll(dir.file("blocker"), "x"));
  // The first counter is the run of failures since the last success, the second the total. They go
  // from 1 and 1, through a second failure, to 0 and 2 once a write succeeds.
  std::int32_t counters[2] = {0, 0};
  RecordingLogger logger;
  History h;
  h.path = dir.file("blocker/sub/pin.csv");  // its folder cannot be made
  h.failures = counters;
  h.logger = &logger;
  // Taken before the failing call, so the time in the log line can be compared without a fixed
  // clock.
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  EXPECT_FALSE(h.addPoint(point("2024-03-07"), 730));
  EXPECT_EQ(counters[0], 1);
  EXPECT_EQ(counters[1], 1);
  ASSERT_EQ(logger.lines.size(), 1u);
  EXPECT_EQ(logger.lines[0].level, LogLevel::Warn);
  EXPECT_EQ(logger.lines[0].code, ErrCode::WriteFailed);
  EXPECT_STREQ(logger.lines[0].component, "history");
  EXPECT_EQ(logger.lines[0].detail, "mkdir");
  EXPECT_GE(logger.lines[0].time, before);

  // Something exists at the folder's path this time, so the folder step passes and the failure
  // comes later, when the file is written; the logged detail changes from "mkdir" to "compact".
  h.path = dir.file("blocker/pin.csv");  // the folder "exists" but is a file
  EXPECT_FALSE(h.addPoint(point("2024-03-07"), 730));
  EXPECT_EQ(logger.lines.back().detail, "compact");
  EXPECT_EQ(counters[0], 2);

  h.path = dir.file("ok/pin.csv");
  ASSERT_TRUE(h.addPoint(point("2024-03-07"), 730));
  ASSERT_TRUE(h.addPoint(point("2024-03-08"), 730));
  EXPECT_EQ(counters[0], 0);
  EXPECT_EQ(counters[1], 2);
  // The folder loses its write permission as well as the file, so neither adding to the file nor
  // creating another beside it can succeed.
  ASSERT_TRUE(::chmod(dir.file("ok").c_str(), 0500) == 0);
  ASSERT_TRUE(::chmod(h.path.c_str(), 0400) == 0);
  // Root ignores these permission bits and the write would go through, so the check runs for
  // ordinary users only.
  if (::geteuid() != 0) {
    EXPECT_FALSE(h.addPoint(point("2024-03-09"), 730));
    EXPECT_EQ(logger.lines.back().detail, "append");
  }
}

TEST(HistoryFile, DefaultPathIsInTheDataFolder) {
  // Built from dataDir() instead of a fixed path, so the test does not depend on the account it
  // runs under.
  EXPECT_EQ(History::defaultPath(), dataDir() + "/pin.csv");
}

}  // namespace
}  // namespace vl
