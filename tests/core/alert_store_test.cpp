/*
 * Exercises the alert store at two levels: the first tests parse text in memory and look at the
 * resulting list, next id and damage flags, while the later ones go through real files in a
 * temporary folder. The file is an event log, so an alert's state is the outcome of replaying its
 * open, raise, close and seen lines in order. Load comes before writing in most file tests,
 * because it decides whether the store may write and which id comes next. Several tests then load
 * the same path into a second store, which shows that memory and disk agree.
 */
#include "core/alert_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/clock.h"
#include "core/fsx.h"
#include "core/log.h"
#include "support/bad_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

// Spelled out by hand instead of taken from alertFileHeader(), so a change to the on-disk header
// fails the tests rather than changing both sides of each comparison.
const std::string kHeader = "# vl-canh-bao 1\n# t,sk,id,loai,cap,bang_chung\n";

using test::modeOf;
using test::slurp;

std::string fixture(const std::string& name) { return test::fixture("history/" + name); }

// No path is set here: the text goes straight to parse, so these tests depend on neither the disk
// nor the checks made by load().
AlertStore parsed(const std::string& bytes) {
  AlertStore s;
  s.parse(bytes);
  return s;
}

// Keeps a copy of each line in call order, so a test can check how many messages there were as
// well as what the first or last one said.
struct RecordingLogger : Logger {
  std::vector<LogLine> lines;
  void log(const LogLine& line) override { lines.push_back(line); }
};

// A constant wall time lets a test compare a logged time exactly; 1700000000 is the value expected
// in the failed-write test.
struct FixedClock : Clock {
  std::int64_t nowUnix() const override { return 1700000000; }
  std::int64_t steadyMs() const override { return 0; }
};

// The defaults serve close and seen events, whose lines leave the kind, severity and evidence
// fields empty, so what is passed for them does not show in the output.
AlertEvent event(std::uint8_t type, std::int64_t t, std::uint32_t id, AlertKind kind = AlertKind::CpuHot,
                 Severity sev = Severity::Info, std::string evidence = {}) {
  AlertEvent e;
  e.type = type;
  e.t = t;
  e.id = id;
  e.kind = kind;
  e.severity = sev;
  e.evidence = std::move(evidence);
  return e;
}

TEST(AlertFileFormat, HeaderIsExactBytes) {
  EXPECT_EQ(alertFileHeader(), kHeader);
  EXPECT_EQ(alertFileHeader().size(), 46u);
}

// Commas separate fields, so evidence loses its commas and spaces before it is written: "free=1.5;
// total, 9" becomes "free=1.5;total9", while the semicolon stays. Close and seen lines still carry
// their empty fields to keep six columns. The last case has type 4, which is no known event, and
// gives an empty string rather than a partial line.
TEST(AlertFileFormat, EventLines) {
  struct Case {
    AlertEvent e;
    std::string line;
  } cases[] = {
      {event(AlertEvent::kOpen, 100, 3, AlertKind::BatteryWorn, Severity::Check, "pct=80"),
       "100,mo,3,pin-chai,can-xem,pct=80"},
      {event(AlertEvent::kSeverityChange, 150, 3, AlertKind::DiskFull, Severity::Serious, "free=1.5; total, 9"),
       "150,nang,3,o-day,nghiem-trong,free=1.5;total9"},
      {event(AlertEvent::kClose, 200, 3), "200,dong,3,,,"},
      {event(AlertEvent::kSeen, 5, 12), "5,doc,12,,,"},
      {event(4, 5, 12), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(alertEventLine(c.e), c.line);
}

TEST(AlertStoreLoad, HeaderOnly) {
  AlertStore s = parsed(kHeader);
  EXPECT_TRUE(s.alerts.empty());
  EXPECT_EQ(s.version, 1);
  EXPECT_EQ(s.nextId, 1u);
  EXPECT_FALSE(s.newer);
  EXPECT_FALSE(s.damagedTail);
  EXPECT_EQ(s.badLines, 0);
}

// The two lines fold into one alert: the close sets closedAt and moves updatedAt from 100 to 200,
// but leaves the severity and evidence of the open. The next id is the highest one seen plus one,
// here 3 + 1 = 4.
TEST(AlertStoreLoad, OpenThenClose) {
  AlertStore s = parsed(kHeader + "100,mo,3,pin-chai,can-xem,pct=80\n200,dong,3,,,\n");
  ASSERT_EQ(s.alerts.size(), 1u);
  const Alert& a = s.alerts[0];
  EXPECT_EQ(a.id, 3u);
  EXPECT_EQ(a.kind, AlertKind::BatteryWorn);
  EXPECT_EQ(a.severity, Severity::Check);
  EXPECT_EQ(a.openedAt, 100);
  EXPECT_EQ(a.closedAt, 200);
  EXPECT_EQ(a.updatedAt, 200);
  EXPECT_EQ(a.evidence, "pct=80");
  EXPECT_FALSE(a.seen);
  EXPECT_EQ(s.nextId, 4u);
}

// Both line endings must give identical results. The exact evidence comparisons matter most, since
// evidence is the last field and would be the one to pick up a stray carriage return.
TEST(AlertStoreLoad, GoodFixtureAndItsCrlfTwinAgree) {
  for (const char* name : {"alerts_good.csv", "alerts_crlf.csv"}) {
    SCOPED_TRACE(name);
    AlertStore s = parsed(fixture(name));
    EXPECT_EQ(s.badLines, 0);
    EXPECT_FALSE(s.damagedTail);
    ASSERT_EQ(s.alerts.size(), 2u);
    EXPECT_EQ(s.alerts[0].severity, Severity::Serious);
    EXPECT_EQ(s.alerts[0].evidence, "pct=70");
    EXPECT_TRUE(s.alerts[0].seen);
    EXPECT_EQ(s.alerts[0].updatedAt, 250);
    EXPECT_EQ(s.alerts[1].id, 4u);
    EXPECT_EQ(s.alerts[1].evidence, "free=9.5;total=500.0");
    EXPECT_TRUE(s.alerts[1].isOpen());
    EXPECT_EQ(s.nextId, 5u);
  }
}

// The base holds a closed alert 3 and an open alert 4, so each appended line meets a known state.
// A rejected line must count once and change nothing.
TEST(AlertStoreLoad, EachContradictoryOrMalformedLineIsOneBadLine) {
  const std::string base = kHeader + "100,mo,3,pin-chai,can-xem,pct=80\n200,dong,3,,,\n300,mo,4,o-day,can-xem,f=1\n";
  const char* bad[] = {
      "310,mo,3,pin-chai,can-xem,again=1",  // id already in the list
      "310,dong,3,,,",                      // already closed
      "310,nang,3,pin-chai,nghiem-trong,x=1",  // raise of a closed alert
      "310,nang,9,pin-chai,nghiem-trong,x=1",  // raise of a missing alert
      "310,doc,9,,,",                          // seen of a missing alert
      "310,nang,4,o-day,rat-cao,x=1",          // unknown severity
      "310,mo,5,pin-hong,can-xem,x=1",         // unknown kind
      "310,mo,5,o-day,Can-xem,x=1",            // codes are exact
      "-5,mo,5,o-day,can-xem,x=1",
      "+5,mo,5,o-day,can-xem,x=1",
      "1234567890123456789,mo,5,o-day,can-xem,x=1",  // 19 digits
      ",mo,5,o-day,can-xem,x=1",
      "310,mo,0,o-day,can-xem,x=1",
      "310,mo,2000000001,o-day,can-xem,x=1",
      "310,mo,5x,o-day,can-xem,x=1",
      "310,mo,5,o-day,can-xem",  // five fields
      "310,xoa,4,,,",
      "garbage",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    AlertStore s = parsed(base + line + "\n");
    EXPECT_EQ(s.badLines, 1);
    ASSERT_EQ(s.alerts.size(), 2u);
    EXPECT_EQ(s.alerts[0].closedAt, 200);
    EXPECT_EQ(s.alerts[0].severity, Severity::Check);
    EXPECT_EQ(s.alerts[1].severity, Severity::Check);
    EXPECT_FALSE(s.alerts[1].seen);
    // Guards against a rejected open using up its id: had one of the lines with id 5 been
    // accepted, this would be 6.
    EXPECT_EQ(s.nextId, 5u);
  }
}

// The accepting side of the limits rejected above: time 0, an 18-digit time and id 2000000000 all
// pass. Fields after the sixth are ignored, so the evidence is "x=1" without ",extra,fields". The
// seen event also moves updatedAt.
TEST(AlertStoreLoad, LimitsOfTheFieldsThatPass) {
  AlertStore s = parsed(kHeader + "0,mo,2000000000,o-day,can-xem,x=1,extra,fields\n" +
                        "123456789012345678,doc,2000000000,,,\n");
  EXPECT_EQ(s.badLines, 0);
  ASSERT_EQ(s.alerts.size(), 1u);
  EXPECT_EQ(s.alerts[0].updatedAt, 123456789012345678);
  EXPECT_TRUE(s.alerts[0].seen);
  EXPECT_EQ(s.alerts[0].evidence, "x=1");
}

// Damage in the middle of a file costs just the affected lines; the sound ones around them still
// apply, and the next id follows the highest accepted id, 8 + 1 = 9.
TEST(AlertStoreLoad, DamagedFixtureKeepsWhatIsSound) {
  AlertStore s = parsed(fixture("alerts_damaged.csv"));
  EXPECT_EQ(s.badLines, 12);
  ASSERT_EQ(s.alerts.size(), 2u);
  EXPECT_EQ(s.alerts[0].id, 3u);
  EXPECT_EQ(s.alerts[0].kind, AlertKind::BatteryWorn);  // the duplicate open did not replace it
  EXPECT_EQ(s.alerts[0].closedAt, 120);
  EXPECT_EQ(s.alerts[1].id, 8u);
  EXPECT_EQ(s.nextId, 9u);
}

// The hint can raise the next id but not lower it. With id 3 in the list, a hint of 10 beats 3 +
// 1; with id 7, a hint of 2 loses to 8. A zero or unreadable hint counts as no hint.
TEST(AlertStoreLoad, NextIdHint) {
  struct Case {
    std::string extra;
    std::uint32_t next;
  } cases[] = {
      {"# next=10\n100,mo,3,o-day,can-xem,x=1\n", 10},
      {"# next=2\n100,mo,7,o-day,can-xem,x=1\n", 8},
      {"# next=0\n100,mo,3,o-day,can-xem,x=1\n", 4},
      {"# next=abc\n", 1},
      // A hint no id can reach is ignored rather than handing out ids the
      // loader would reject.
      {"# next=3000000000\n100,mo,3,o-day,can-xem,x=1\n", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    EXPECT_EQ(parsed(kHeader + c.extra).nextId, c.next);
  }
}

// Zero, negative and absent versions fall back to 1, and a number is read up to its first
// non-digit, so "3beta" is 3. Anything above 1 sets newer, which blocks writing but not reading.
TEST(AlertStoreLoad, VersionLines) {
  struct Case {
    std::string text;
    std::int32_t version;
    bool newer;
  } cases[] = {
      {"", 1, false},
      {"100,mo,3,o-day,can-xem,x=1\n", 1, false},  // no header: version 1
      {"# vl-canh-bao 2\n", 2, true},
      {"# vl-canh-bao 0\n", 1, false},
      {"# vl-canh-bao -4\n", 1, false},
      {"# vl-canh-bao 3beta\n", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AlertStore s = parsed(c.text);
    EXPECT_EQ(s.version, c.version);
    EXPECT_EQ(s.newer, c.newer);
  }
  AlertStore s = parsed(fixture("alerts_newer.csv"));
  EXPECT_TRUE(s.newer);
  EXPECT_EQ(s.alerts.size(), 2u);  // still read
}

// A missing final line feed is the sign of an interrupted write. It is reported through
// damagedTail and not counted in badLines, so the two kinds of damage can be told apart.
TEST(AlertStoreLoad, TornLastLineIsIgnored) {
  AlertStore s = parsed(fixture("alerts_torn_prefix.csv"));
  EXPECT_TRUE(s.damagedTail);
  EXPECT_EQ(s.badLines, 0);
  ASSERT_EQ(s.alerts.size(), 1u);
  EXPECT_EQ(s.nextId, 4u);

  // The text here is a complete record in every other respect. It is still dropped, because
  // without the line feed nothing shows that its last value is whole.
  AlertStore none = parsed("100,mo,3,o-day,can-xem,x=1");
  EXPECT_TRUE(none.damagedTail);
  EXPECT_TRUE(none.alerts.empty());
}

// Version 0 means that no file exists yet, unlike empty text given to parse, which yields version
// 1. An absent file is a normal first run, so writing stays allowed.
TEST(AlertStoreFile, MissingFileIsVersionZero) {
  test::TempDir dir;
  AlertStore s;
  s.path = dir.file("canh-bao.csv");
  s.load();
  EXPECT_EQ(s.version, 0);
  EXPECT_FALSE(s.readFailed);
  EXPECT_TRUE(s.writable());
}

// The second load finds no file and therefore has nothing to parse, yet it must still clear the
// two alerts and the next id left by the first.
TEST(AlertStoreFile, LoadResetsAnEarlierState) {
  test::TempDir dir;
  AlertStore s;
  s.path = dir.file("canh-bao.csv");
  ASSERT_TRUE(fsx::writeAll(s.path, fixture("alerts_good.csv")));
  s.load();
  ASSERT_EQ(s.alerts.size(), 2u);
  ASSERT_TRUE(fsx::removeFile(s.path));
  s.load();
  EXPECT_TRUE(s.alerts.empty());
  EXPECT_EQ(s.nextId, 1u);
  EXPECT_EQ(s.version, 0);
}

// A file that is there but cannot be read must not be mistaken for a fresh
// one: nothing may be written over or after it, and the reason is logged.
TEST(AlertStoreFile, UnreadableFileIsNeverWritten) {
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    RecordingLogger logger;
    AlertStore s;
    s.path = dir.file("canh-bao.csv");
    s.logger = &logger;
    std::string skip;
    // Not every case can be set up in every environment. A false return must come with a reason,
    // so a skipped case is printed instead of passing silently.
    if (!test::placeUnreadable(c.kind, s.path, kHeader + "100,mo,3,pin-chai,can-xem,pct=80\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    const std::string before = test::kindAt(s.path);
    s.load();
    EXPECT_TRUE(s.readFailed);
    EXPECT_FALSE(s.writable());
    // Zero is the refusal value of open(). It cannot be confused with a real alert, since the
    // loader rejects id 0 as well.
    EXPECT_EQ(s.open(10, AlertKind::DiskFull, Severity::Check, "x=1"), 0u);
    EXPECT_FALSE(s.compact(10, 90));
    EXPECT_EQ(test::kindAt(s.path), before);
    ASSERT_FALSE(logger.lines.empty());
    EXPECT_STREQ(logger.lines[0].component, "canh-bao.csv");
    EXPECT_NE(logger.lines[0].detail.find("not written this run"), std::string::npos) << logger.lines[0].detail;
    // Undoes the access change while the temporary folder still exists; dir is destroyed at the
    // end of this loop pass.
    test::restoreAccess(s.path);
  }
}

// An oversized file, or text without one line feed (all of it a torn tail
// that the next append would cut away), is kept beside a fresh start.
TEST(AlertStoreFile, OversizedOrLineFreeFileIsSetAside) {
  const struct Case {
    const char* name;
    std::size_t size;  // 0: the text as it is
    std::string text;
  } cases[] = {
      {"over the limit", kAlertFileMaxBytes + 1, kHeader},
      {"no line feed", 0, std::string("\x89PNG\x1a binary without a line end", 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    RecordingLogger logger;
    AlertStore s;
    s.path = dir.file("canh-bao.csv");
    s.logger = &logger;
    ASSERT_TRUE(fsx::writeAll(s.path, c.text));
    // Extends the short header file to one byte over the limit without building a text of that
    // size in memory. The added bytes read as zeros.
    if (c.size) {
      ASSERT_EQ(::truncate(s.path.c_str(), static_cast<off_t>(c.size)), 0);
    }
    s.load();
    EXPECT_FALSE(s.readFailed);
    EXPECT_TRUE(s.writable());
    EXPECT_EQ(s.version, 0);
    EXPECT_FALSE(fsx::exists(s.path));
    EXPECT_EQ(fsx::fileSize(s.path + ".bad"),
              static_cast<std::int64_t>(c.size ? c.size : c.text.size()));
    ASSERT_EQ(logger.lines.size(), 1u);
    // The two reasons for setting a file aside stay distinct in the log, one for its size and one
    // for its content.
    EXPECT_EQ(logger.lines[0].code, c.size ? ErrCode::FileTooLarge : ErrCode::FormatBad);
    // Writing starts a fresh file with its header.
    EXPECT_EQ(s.open(10, AlertKind::DiskFull, Severity::Check, "x=1"), 1u);
    // The new file starts from the header and id 1, with nothing carried over from the one set
    // aside.
    EXPECT_EQ(slurp(s.path), kHeader + "10,mo,1,o-day,can-xem,x=1\n");
  }
}

// Bad lines among good ones stay where they are: lines are only added.
TEST(AlertStoreFile, BadLinesAreSkippedAndKept) {
  test::TempDir dir;
  AlertStore s;
  s.path = dir.file("canh-bao.csv");
  const std::string text = kHeader + "garbage\n100,mo,3,pin-chai,can-xem,pct=80\n";
  ASSERT_TRUE(fsx::writeAll(s.path, text));
  s.load();
  EXPECT_EQ(s.badLines, 1);
  EXPECT_EQ(s.alerts.size(), 1u);
  EXPECT_TRUE(s.writable());
  EXPECT_EQ(slurp(s.path), text);
  EXPECT_FALSE(fsx::exists(s.path + ".bad"));
}

// The whole file must stay byte for byte as it was, because rewriting or appending in the older
// format could damage records this version does not understand.
TEST(AlertStoreFile, NewerFileRefusesEveryWrite) {
  test::TempDir dir;
  AlertStore s;
  s.path = dir.file("canh-bao.csv");
  const std::string before = fixture("alerts_newer.csv");
  ASSERT_TRUE(fsx::writeAll(s.path, before));
  std::int32_t counters[2] = {0, 0};
  s.failures = counters;
  s.load();
  ASSERT_TRUE(s.newer);
  EXPECT_EQ(s.open(500, AlertKind::DiskFull, Severity::Check, "x=1"), 0u);
  EXPECT_FALSE(s.raise(500, 3, Severity::Serious, "x=2"));
  EXPECT_FALSE(s.close(500, 3));
  EXPECT_FALSE(s.markAllSeen(500));
  EXPECT_FALSE(s.compact(1000000, 0));
  EXPECT_EQ(slurp(s.path), before);
  EXPECT_EQ(counters[0], 0);  // a refusal is not a failed write
  EXPECT_EQ(counters[1], 0);
}

TEST(AlertStoreFile, WritesRoundTripThroughTheFile) {
  test::TempDir dir;
  AlertStore s;
  // The subfolder does not exist yet, and load() on the absent file is no error; the first
  // successful open() has to create the folder as well as the file.
  s.path = dir.file("sub/canh-bao.csv");
  s.load();
  const std::uint32_t a = s.open(100, AlertKind::BatteryWorn, Severity::Check, "pct = 80, low");
  ASSERT_EQ(a, 1u);
  EXPECT_EQ(slurp(s.path), kHeader + "100,mo,1,pin-chai,can-xem,pct=80low\n");
  EXPECT_EQ(modeOf(s.path), 0600u);

  const std::uint32_t b = s.open(110, AlertKind::RamFull, Severity::Info, "used=91.0");
  ASSERT_EQ(b, 2u);
  EXPECT_TRUE(s.raise(120, b, Severity::Serious, "used=97.5"));
  EXPECT_TRUE(s.close(130, a));
  // These three calls break the event rules and must leave no trace: no line stamped 131 appears
  // in the file compared below. Such a line would be counted as bad on the next load.
  EXPECT_FALSE(s.close(131, a));            // already closed
  EXPECT_FALSE(s.raise(131, a, Severity::Info, ""));
  EXPECT_FALSE(s.raise(131, 77, Severity::Info, ""));
  EXPECT_TRUE(s.markAllSeen(140));
  // Marking as seen adds one line per alert, closed ones included, so alert 1 gets its line at 140
  // after its close at 130.
  EXPECT_EQ(slurp(s.path), kHeader +
                               "100,mo,1,pin-chai,can-xem,pct=80low\n"
                               "110,mo,2,ram-day,thong-tin,used=91.0\n"
                               "120,nang,2,ram-day,nghiem-trong,used=97.5\n"
                               "130,dong,1,,,\n"
                               "140,doc,1,,,\n"
                               "140,doc,2,,,\n");

  // Replaying the file must reproduce the state the live store reached call by call. Comparing
  // evidence also shows that memory holds the cleaned "pct=80low" and not the text passed in.
  AlertStore back;
  back.path = s.path;
  back.load();
  EXPECT_EQ(back.badLines, 0);
  ASSERT_EQ(back.alerts.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.alerts[i].id, s.alerts[i].id);
    EXPECT_EQ(back.alerts[i].severity, s.alerts[i].severity);
    EXPECT_EQ(back.alerts[i].evidence, s.alerts[i].evidence);
    EXPECT_EQ(back.alerts[i].closedAt, s.alerts[i].closedAt);
    EXPECT_EQ(back.alerts[i].updatedAt, s.alerts[i].updatedAt);
    EXPECT_EQ(back.alerts[i].seen, s.alerts[i].seen);
  }
  EXPECT_EQ(back.nextId, 3u);
}

// Id 2000000000 is the highest the loader accepts, so the next one would be written and then lost
// as a bad line. The refusal comes before any file work: parse() read from memory, and the path
// still has no file afterwards.
TEST(AlertStoreFile, OpenRefusesAnIdTheLoaderWouldReject) {
  test::TempDir dir;
  AlertStore s;
  s.path = dir.file("canh-bao.csv");
  s.parse(kHeader + "100,mo,2000000000,o-day,can-xem,x=1\n");
  ASSERT_EQ(s.nextId, 2000000001u);
  EXPECT_EQ(s.open(200, AlertKind::DiskFull, Severity::Check, "x=2"), 0u);
  EXPECT_FALSE(fsx::exists(s.path));
}

// The last record was torn after "used=9" of "used=95.5". Completing that
// fragment with a line feed would make it a record with a wrong figure and
// give its id twice.
TEST(AlertStoreFile, TornFragmentNeverBecomesARecord) {
  test::TempDir dir;
  const std::string torn = fixture("alerts_torn_prefix.csv");
  {
    SCOPED_TRACE("torn before the load");
    AlertStore s;
    s.path = dir.file("a.csv");
    ASSERT_TRUE(fsx::writeAll(s.path, torn));
    s.load();
    ASSERT_TRUE(s.damagedTail);
    const std::uint32_t id = s.open(400, AlertKind::RamFull, Severity::Check, "used=88.0");
    // The torn record did not take part in the numbering, so the new alert gets the id after the
    // one sound alert.
    ASSERT_EQ(id, 4u);
    EXPECT_FALSE(s.damagedTail);
    AlertStore back;
    back.path = s.path;
    back.load();
    EXPECT_FALSE(back.damagedTail);
    EXPECT_EQ(back.badLines, 0);
    ASSERT_EQ(back.alerts.size(), 2u);
    EXPECT_EQ(back.alerts[1].id, 4u);
    EXPECT_EQ(back.alerts[1].evidence, "used=88.0");
    EXPECT_EQ(slurp(s.path).find("used=9\n"), std::string::npos);
  }
  {
    SCOPED_TRACE("torn after the load");
    AlertStore s;
    s.path = dir.file("b.csv");
    // Cuts the text just after its last line feed, which leaves the sound records and makes this
    // load see an undamaged file.
    ASSERT_TRUE(fsx::writeAll(s.path, torn.substr(0, torn.rfind('\n') + 1)));
    s.load();
    ASSERT_FALSE(s.damagedTail);
    // Another writer left the fragment behind since.
    ASSERT_TRUE(fsx::writeAll(s.path, torn));
    ASSERT_EQ(s.nextId, 4u);
    // The store still believes the tail is whole, so open() has to look at the end of the file at
    // the time of the append. Relying on the flag from load() would join the new record to the
    // fragment.
    ASSERT_EQ(s.open(400, AlertKind::DiskFull, Severity::Check, "free=2.0"), 4u);
    AlertStore back;
    back.path = s.path;
    back.load();
    EXPECT_EQ(back.badLines, 0);
    ASSERT_EQ(back.alerts.size(), 2u);
    EXPECT_EQ(back.alerts[1].kind, AlertKind::DiskFull);
    EXPECT_EQ(back.alerts[1].evidence, "free=2.0");
  }
}

TEST(AlertStoreFile, CompactDropsOldClosedAlertsAndKeepsTheNextId) {
  test::TempDir dir;
  AlertStore s;
  s.path = dir.file("canh-bao.csv");
  // Event times are in seconds while the second argument of compact() is in days. Day multiples
  // place alert 5 clearly on one side of each cut-off.
  const std::int64_t day = 86400;
  ASSERT_TRUE(fsx::writeAll(s.path, kHeader +
                                        "100,mo,1,o-day,can-xem,old=1\n"
                                        "200,dong,1,,,\n"
                                        "300,mo,2,ram-day,can-xem,open=1\n"
                                        "400,nang,2,ram-day,nghiem-trong,open=2\n"
                                        "450,doc,2,,,\n" +
                                        std::to_string(10 * day) + ",mo,5,pin-chai,can-xem,recent=1\n" +
                                        std::to_string(11 * day) + ",dong,5,,,\n"));
  s.load();
  ASSERT_EQ(s.nextId, 6u);
  // Keeping 0 days puts the cut-off at 150, and alert 1 closed at 200, so there is nothing to drop
  // and the call returns false.
  EXPECT_FALSE(s.compact(150, 0)) << "nothing closed before the cut-off";
  ASSERT_TRUE(s.compact(12 * day, 5));
  // The cut-off is day 12 - 5 = 7: alert 1, closed at 200 seconds, goes, while alert 5, closed on
  // day 11, stays. Alert 2 is old but open, so it stays too. Its raise is folded into the open
  // line, which keeps time 300 but takes the latest severity and evidence.
  EXPECT_EQ(slurp(s.path), kHeader + "# next=6\n" +
                               "300,mo,2,ram-day,nghiem-trong,open=2\n"
                               "450,doc,2,,,\n" +
                               std::to_string(10 * day) + ",mo,5,pin-chai,can-xem,recent=1\n" +
                               std::to_string(11 * day) + ",dong,5,,,\n");
  EXPECT_EQ(modeOf(s.path), 0600u);
  ASSERT_EQ(s.alerts.size(), 2u);

  // The next id survives even when the alert that held it is gone.
  ASSERT_TRUE(s.compact(100 * day, 5));
  AlertStore back;
  back.path = s.path;
  back.load();
  ASSERT_EQ(back.alerts.size(), 1u);
  EXPECT_EQ(back.alerts[0].id, 2u);
  // Alert 2 alone would give 3. The "# next=6" line is what prevents ids 3 to 5 from being handed
  // out again after alert 5 was dropped by the day 95 cut-off.
  EXPECT_EQ(back.nextId, 6u);
}

TEST(AlertStoreFile, FailedWritesAreCountedAndLogged) {
  test::TempDir dir;
  ASSERT_TRUE(fsx::writeAll(dir.file("blocker"), "x"));
  std::int32_t counters[2] = {0, 0};
  RecordingLogger logger;
  FixedClock clock;
  AlertStore s;
  // A regular file stands where a folder is needed, which makes the write fail without relying on
  // permissions.
  s.path = dir.file("blocker/canh-bao.csv");  // its folder cannot be made
  s.failures = counters;
  s.logger = &logger;
  s.clock = &clock;
  EXPECT_EQ(s.open(10, AlertKind::DiskFull, Severity::Check, "x=1"), 0u);
  // A failed write must leave memory as it was; otherwise the list would show an alert that a
  // restart forgets, and its id would be used up.
  EXPECT_TRUE(s.alerts.empty());
  EXPECT_EQ(s.nextId, 1u);
  EXPECT_FALSE(s.appendEvent("10,doc,1,,,"));
  // The first counter is the current run of failures and the second the total. Both are 2 here,
  // one from open() and one from the direct append.
  EXPECT_EQ(counters[0], 2);
  EXPECT_EQ(counters[1], 2);
  ASSERT_EQ(logger.lines.size(), 2u);
  EXPECT_EQ(logger.lines[0].time, 1700000000);
  EXPECT_EQ(logger.lines[0].level, LogLevel::Warn);
  EXPECT_EQ(logger.lines[0].code, ErrCode::WriteFailed);
  EXPECT_STREQ(logger.lines[0].component, "alerts");
  EXPECT_EQ(logger.lines[0].detail, "append");

  // The clock is optional: without one the failure is still logged, with time 0.
  s.clock = nullptr;
  EXPECT_FALSE(s.appendEvent("10,doc,1,,,"));
  EXPECT_EQ(logger.lines.back().time, 0);

  s.path = dir.file("ok/canh-bao.csv");
  EXPECT_EQ(s.open(20, AlertKind::DiskFull, Severity::Check, "x=1"), 1u);
  // A success ends the run of failures but keeps the total of 3. The id returned just above is 1
  // because the failed attempt did not consume it.
  EXPECT_EQ(counters[0], 0);
  EXPECT_EQ(counters[1], 3);
}

}  // namespace
}  // namespace vl
