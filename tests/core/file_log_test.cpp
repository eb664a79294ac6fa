/*
 * Drives FileLogger with hand-made records and compares the exact text of the file it writes. A
 * first record goes out at once, repeats of the same code and component are counted, and the count
 * comes out as a summary line when the window ends, on a flush or at destruction. Time comes from
 * the records themselves, so windows pass without waiting. Further tests check the scrubbing of
 * details on its own and the process-wide logger pointer, which outlives a test and therefore has
 * to be null again when one ends.
 */
#include "core/file_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/fsx.h"
#include "support/bad_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using vl::ErrCode;
using vl::FileLogger;
using vl::LogLevel;
using vl::LogLine;

using vl::test::slurp;

// Builds a record with a chosen time, so a test decides which records share a window. The
// component may be null, which one test below relies on.
LogLine rec(std::int64_t t, ErrCode code, const char* component, const std::string& detail = "",
            LogLevel level = LogLevel::Warn) {
  LogLine l;
  l.time = t;
  l.level = level;
  l.code = code;
  l.component = component;
  l.detail = detail;
  return l;
}

struct LogFixture : ::testing::Test {
  vl::test::TempDir dir;
  vl::FileLoggerOptions opts() const {
    vl::FileLoggerOptions o;
    o.folder = dir.file("logs");
    o.homeDir = "/Users/bob";
    o.dataDir = "/Users/bob/Library/Application Support/x";
    // Large enough that the short logs here do not rotate; the rotation test lowers it.
    o.maxBytes = 1 << 20;
    o.repeatWindowSec = 60;
    o.keepInfo = false;
    return o;
  }
  std::string logText() const { return slurp(dir.file("logs/chan-doan.log")); }
};

// The log itself is never waited on: a pipe or device in its place takes
// no line and is left as it is.
TEST_F(LogFixture, PipeOrDeviceInPlaceOfTheLogIsLeftAlone) {
  for (const vl::test::UnreadableCase& c : vl::test::unreadableCases()) {
    if (c.kind != vl::test::Unreadable::Fifo && c.kind != vl::test::Unreadable::DevZero) continue;
    SCOPED_TRACE(c.name);
    FileLogger log(opts());
    std::string skip;
    ASSERT_TRUE(vl::test::placeUnreadable(c.kind, log.path(), "", skip));
    const std::string before = vl::test::kindAt(log.path());
    // The records are 100 seconds apart, beyond the 60-second window, so none is folded as a
    // repeat and each one has to deal with what stands at the path.
    for (int i = 0; i < 3; ++i) log.log(rec(1709802000 + 100 * i, ErrCode::WriteFailed, "history", "disk"));
    EXPECT_EQ(vl::test::kindAt(log.path()), before);
    // The next case places its own object at the same path, so this one has to go first.
    vl::test::removePlaced(log.path());
  }
}

TEST_F(LogFixture, FoldsRepeatsWithinTheWindow) {
  FileLogger log(opts());
  EXPECT_EQ(log.path(), dir.file("logs/chan-doan.log"));
  EXPECT_EQ(log.backupPath(), dir.file("logs/chan-doan.1.log"));
  for (int t : {0, 10, 20}) log.log(rec(1709802000 + t, ErrCode::WriteFailed, "history", "disk"));
  EXPECT_EQ(logText(), "2024-03-07T09:00:00Z W WriteFailed history disk\n");
  // This is 70 seconds after the first record but only 50 after the last repeat. A new line is
  // expected, so the window runs from its first record and repeats do not extend it. The summary
  // carries the time of the last repeat, 09:00:20, and counts the two repeats without the first
  // record.
  log.log(rec(1709802070, ErrCode::WriteFailed, "history", "disk"));
  EXPECT_EQ(logText(),
            "2024-03-07T09:00:00Z W WriteFailed history disk\n"
            "2024-03-07T09:00:20Z W WriteFailed history x2\n"
            "2024-03-07T09:01:10Z W WriteFailed history disk\n");
}

// The level is not part of what makes a repeat: the Warn at 110 folds into the Error from 100, and
// the summary says E. The record at 200 opens a new window and shows its own W.
TEST_F(LogFixture, SummaryUsesTheLevelOfTheWindowsFirstRecord) {
  FileLogger log(opts());
  log.log(rec(100, ErrCode::ReadFailed, "state", "", LogLevel::Error));
  log.log(rec(110, ErrCode::ReadFailed, "state", "", LogLevel::Warn));
  log.log(rec(200, ErrCode::ReadFailed, "state", "", LogLevel::Warn));
  EXPECT_EQ(logText(),
            "1970-01-01T00:01:40Z E ReadFailed state\n"
            "1970-01-01T00:01:50Z E ReadFailed state x1\n"
            "1970-01-01T00:03:20Z W ReadFailed state\n");
}

// All four records fall within three seconds, so only a differing code or component keeps them
// apart. A null component is written as empty text, which leaves a blank before the line end.
TEST_F(LogFixture, DifferentKindsNeverFold) {
  FileLogger log(opts());
  log.log(rec(0, ErrCode::WriteFailed, "history"));
  log.log(rec(1, ErrCode::ReadFailed, "history"));
  log.log(rec(2, ErrCode::WriteFailed, "state"));
  log.log(rec(3, ErrCode::WriteFailed, nullptr));
  EXPECT_EQ(logText(),
            "1970-01-01T00:00:00Z W WriteFailed history\n"
            "1970-01-01T00:00:01Z W ReadFailed history\n"
            "1970-01-01T00:00:02Z W WriteFailed state\n"
            "1970-01-01T00:00:03Z W WriteFailed \n");
}

TEST_F(LogFixture, ClockSetBackStartsANewWindow) {
  FileLogger log(opts());
  log.log(rec(1000, ErrCode::WriteFailed, "history"));
  log.log(rec(1010, ErrCode::WriteFailed, "history"));
  // A time before the window's start closes it just as a late one does. The pending count is
  // written first, so the times in the file go 1000, 1010, 900.
  log.log(rec(900, ErrCode::WriteFailed, "history"));
  EXPECT_EQ(logText(),
            "1970-01-01T00:16:40Z W WriteFailed history\n"
            "1970-01-01T00:16:50Z W WriteFailed history x1\n"
            "1970-01-01T00:15:00Z W WriteFailed history\n");
}

TEST_F(LogFixture, InfoRecordsOnlyWhenKept) {
  {
    FileLogger log(opts());
    log.log(rec(0, ErrCode::Ok, "self", "cpu", LogLevel::Info));
  }
  // Checked after the inner logger is destroyed, so its final flush is covered too: a dropped
  // record leaves no file behind.
  EXPECT_FALSE(vl::fsx::exists(dir.file("logs/chan-doan.log")));
  vl::FileLoggerOptions o = opts();
  o.keepInfo = true;
  FileLogger log(o);
  log.log(rec(0, ErrCode::Ok, "self", "cpu", LogLevel::Info));
  EXPECT_EQ(logText(), "1970-01-01T00:00:00Z I Ok self cpu\n");
}

TEST_F(LogFixture, FlushAndDestructorWritePendingSummaries) {
  {
    FileLogger log(opts());
    log.log(rec(0, ErrCode::WriteFailed, "history"));
    log.log(rec(5, ErrCode::WriteFailed, "history"));
    log.flush();
    EXPECT_EQ(logText(),
              "1970-01-01T00:00:00Z W WriteFailed history\n"
              "1970-01-01T00:00:05Z W WriteFailed history x1\n");
    log.flush();  // nothing new to summarise
    // The flush wrote the count and reset it but did not end the window that began at 0. This
    // record is therefore counted again, not written in full, and the destructor puts it out as a
    // second x1 line.
    log.log(rec(7, ErrCode::WriteFailed, "history"));
  }
  EXPECT_EQ(logText(),
            "1970-01-01T00:00:00Z W WriteFailed history\n"
            "1970-01-01T00:00:05Z W WriteFailed history x1\n"
            "1970-01-01T00:00:07Z W WriteFailed history x1\n");
}

TEST_F(LogFixture, RotatesAtTheSizeLimit) {
  vl::FileLoggerOptions o = opts();
  // The size is checked before a line is added, not after. The first line is 59 bytes, one short
  // of 60, so the second still joins it and the file grows to 108; only the third record causes a
  // rotation. The components differ so that records with the same time do not fold.
  o.maxBytes = 60;
  FileLogger log(o);
  log.log(rec(0, ErrCode::WriteFailed, "a", "first line of the log"));
  log.log(rec(0, ErrCode::WriteFailed, "b", "second line"));
  const std::string before = logText();
  ASSERT_GE(static_cast<std::int64_t>(before.size()), o.maxBytes);
  log.log(rec(0, ErrCode::WriteFailed, "c", "third"));
  EXPECT_EQ(slurp(log.backupPath()), before);
  EXPECT_EQ(logText(), "1970-01-01T00:00:00Z W WriteFailed c third\n");
}

// The data folder lies inside the home folder, so it has to be replaced first; with the home done
// first, the result would start with ~/Library and the longer match would be lost.
TEST_F(LogFixture, DetailIsScrubbedBeforeWriting) {
  FileLogger log(opts());
  log.log(rec(0, ErrCode::WriteFailed, "history",
              "/Users/bob/Library/Application Support/x/pin.csv for bob@example.org"));
  EXPECT_EQ(logText(), "1970-01-01T00:00:00Z W WriteFailed history %DATA%/pin.csv for <redacted>\n");
}

TEST(ScrubDetail, ByTable) {
  const std::string home = "/Users/bob";
  const std::string data = "/Users/bob/Library/Application Support/x";
  struct C {
    const char* name;
    std::string in;
    std::string out;
  };
  // Two rules meet here: the given folders match only up to a separator, blank or end of text, and
  // any name below a users or home folder becomes ~. So bobby is not taken for bob yet is still
  // hidden by the second rule, and data followed by "y" falls back to the home match. Without a
  // name after it, /home/ stays.
  const C cases[] = {
      {"data folder, words, address",
       "/Users/bob/Library/Application Support/x failed for me@host", "%DATA% failed for <redacted>"},
      {"home folder", "open /Users/bob/notes.txt", "open ~/notes.txt"},
      {"folder match ignores ASCII case and separator kind", "\\users\\BOB\\x", "~\\x"},
      {"other user", "/Users/alice/Library", "~/Library"},
      {"linux home", "cannot read /home/carol/.config/a", "cannot read ~/.config/a"},
      {"windows drive", "C:\\Users\\dan\\x", "~\\x"},
      {"home alone", "/home/", "/home/"},
      {"home without trailing separator", "/home", "/home"},
      {"users inside a longer word", "/myusers/bob/x", "/myusers/bob/x"},
      {"homes is not home", "/homes/bob", "/homes/bob"},
      {"prefix of a longer folder", "/Users/bobby/x", "~/x"},
      {"data folder not at a boundary", data + "y/z", "~/Library/Application Support/xy/z"},
      {"at start without separator", "Users/dan/x", "~/x"},
      {"tab becomes blank", "a\tb", "a b"},
      {"non-ASCII bytes", "caf\xC3\xA9", "caf??"},
      {"DEL", "a\x7F", "a?"},
      {"cut to 120", std::string(200, 'x'), std::string(120, 'x')},
      {"blanks kept", "a  b ", "a  b "},
      {"empty", "", ""},
  };
  for (const C& c : cases) EXPECT_EQ(vl::scrubDetail(c.in, home, data), c.out) << c.name;
}

TEST(ReplacePathToken, ByTable) {
  struct C {
    std::string text, folder, token, out;
  };
  // Only the end of a match needs a boundary: /a/bc is kept, while x/A/B turns into xT. Trailing
  // separators on the folder are ignored, and a folder that is empty or just a separator matches
  // nothing.
  const C cases[] = {
      {"/a/bc /a/b", "/a/b", "T", "/a/bc T"},
      {"/a/b/c", "/a/b///", "T", "T/c"},
      {"/a/b", "/", "T", "/a/b"},
      {"/a/b", "", "T", "/a/b"},
      {"x/A/B y", "/a/b", "T", "xT y"},
      {"/a/b\\c", "\\a\\b", "T", "T\\c"},
      {"/a/", "/a/b", "T", "/a/"},
  };
  for (const C& c : cases) {
    EXPECT_EQ(vl::replacePathToken(c.text, c.folder, c.token), c.out) << c.text << " / " << c.folder;
  }
}

// Stores copies of the records in memory. The tests register local objects by plain pointer, so
// one must be unregistered before it goes out of scope.
class Collect : public vl::Logger {
 public:
  std::vector<LogLine> lines;
  void log(const LogLine& l) override { lines.push_back(l); }
};

class FixedClock : public vl::Clock {
 public:
  // Differs from the 0 that a record gets without a clock, so the test can tell the two apart.
  std::int64_t nowUnix() const override { return 1709802000; }
  std::int64_t steadyMs() const override { return 0; }
};

TEST(CheckFailed, GoesToTheProcessLogger) {
  ASSERT_EQ(vl::globalLogger(), nullptr);
  vl::logCheckFailed("/src/core/x.cpp", 12);  // no logger: dropped
  Collect c;
  vl::setGlobalLogger(&c);
  vl::logCheckFailed("/src/core/kv_file.cpp", 42);
  FixedClock clock;
  vl::logCheckFailed("C:\\src\\engine.cpp", 7, &clock);
  vl::logCheckFailed("plain.cpp", 1);
  // Cleared before the checks below, because a failing ASSERT returns at once and would leave the
  // global pointer aimed at a dead local.
  vl::setGlobalLogger(nullptr);
  ASSERT_EQ(c.lines.size(), 3u);
  EXPECT_EQ(c.lines[0].time, 0);
  EXPECT_EQ(c.lines[0].level, LogLevel::Error);
  EXPECT_EQ(c.lines[0].code, ErrCode::Internal);
  EXPECT_STREQ(c.lines[0].component, "check");
  // Only the last part of the source path is kept, whether it is split by slashes or backslashes.
  EXPECT_EQ(c.lines[0].detail, "kv_file.cpp:42");
  EXPECT_EQ(c.lines[1].time, 1709802000);  // the real time when a clock is at hand
  EXPECT_EQ(c.lines[1].detail, "engine.cpp:7");
  EXPECT_EQ(c.lines[2].detail, "plain.cpp:1");
}

TEST(SharedLogger, SharingSetsThePlainPointerAndNullClearsBoth) {
  ASSERT_EQ(vl::globalLogger(), nullptr);
  auto c = std::make_shared<Collect>();
  vl::shareGlobalLogger(c);
  EXPECT_EQ(vl::globalLogger(), c.get());
  EXPECT_EQ(vl::sharedGlobalLogger(), c);
  // Set some other way, there is no owner to hand out.
  Collect other;
  vl::setGlobalLogger(&other);
  EXPECT_EQ(vl::sharedGlobalLogger(), nullptr);
  vl::shareGlobalLogger(nullptr);
  EXPECT_EQ(vl::globalLogger(), nullptr);
  EXPECT_EQ(vl::sharedGlobalLogger(), nullptr);
  // Only the local pointer is left, which shows that the global side dropped its share when
  // another logger was set or null was shared.
  EXPECT_EQ(c.use_count(), 1);
}

}  // namespace
