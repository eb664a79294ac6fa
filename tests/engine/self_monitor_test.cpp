/*
 * Checks how the process measures its own CPU and memory use, judges it against a budget and
 * reports it. The first tests cover the calculations, the reading of process files and the exact
 * text of the output. The SelfMonitor tests then replace the reading function with a scripted
 * queue and pass the time in by hand, so minutes go by without waiting. There, start takes the
 * first reading as a baseline, and each due step compares a new reading with the last good one,
 * then prints or logs the result.
 */
#include "engine/self_monitor.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fsx.h"

namespace vl {
namespace {

constexpr std::uint64_t MiB = 1048576;

// The percentage is CPU seconds gained over elapsed seconds, with one core as 100: 0.6 s in 60 s
// is 1 %, and 3 s in 1 s is 300 %. A span or a gain that is not positive gives zero, so there is
// no division by zero and no negative figure.
TEST(SelfUsage, CpuPercentBetweenReadings) {
  struct Case {
    double before, after, seconds, expect;
  } cases[] = {
      {10.0, 10.6, 60.0, 1.0},
      {10.0, 10.0, 60.0, 0.0},
      {10.0, 11.0, 0.0, 0.0},   // no span
      {10.0, 11.0, -5.0, 0.0},  // negative span
      {10.0, 9.0, 60.0, 0.0},   // CPU time went backwards
      {0.0, 3.0, 1.0, 300.0},   // several cores
  };
  for (const Case& c : cases) {
    SelfUsage a{c.before, 0}, b{c.after, 0};
    EXPECT_NEAR(selfCpuPercent(a, b, c.seconds), c.expect, 1e-9) << c.before << "->" << c.after << " in " << c.seconds;
  }
}

// The limits themselves are still within budget: 2.0 % passes while shown and 2.01 % does not, and
// 200 MiB passes but one byte more does not. The CPU limit is tighter while hidden, where 1.5 % is
// already over.
TEST(SelfUsage, Budget) {
  struct Case {
    double cpu;
    std::uint64_t mem;
    bool visible;
    bool over;
  } cases[] = {
      {1.5, 100 * MiB, true, false},  {1.5, 100 * MiB, false, true},
      {2.0, 100 * MiB, true, false},  {2.01, 100 * MiB, true, true},
      {1.0, 100 * MiB, false, false}, {0.0, 200 * MiB, true, false},
      {0.0, 200 * MiB + 1, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(selfOverBudget(c.cpu, c.mem, c.visible), c.over) << c.cpu << " " << c.mem << " " << c.visible;
}

// RssAnon + VmSwap of this process's status file, read here on its own.
std::uint64_t privateKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  std::uint64_t kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long v = 0;
    // A space in the format matches any run of blanks, tabs included. A line can match only one of
    // the two names, so the sum takes each figure once, and a missing line adds nothing.
    if (std::sscanf(line, "RssAnon: %llu kB", &v) == 1 || std::sscanf(line, "VmSwap: %llu kB", &v) == 1) kb += v;
  }
  std::fclose(f);
  return kb;
}

TEST(SelfUsage, ReadsThisProcess) {
  SelfUsage u;
  ASSERT_TRUE(readSelfUsage(u));
  const std::uint64_t around = privateKb() * 1024;
  EXPECT_GE(u.cpuSeconds, 0.0);
  EXPECT_GT(u.memBytes, 0u);
  // The private footprint, as the process table counts it (taken a moment
  // apart, so within a few MB).
  EXPECT_NEAR(static_cast<double>(u.memBytes), static_cast<double>(around), 4.0 * MiB);
  // Burns some CPU time between the two readings; volatile keeps the loop from being optimised
  // away.
  volatile double sink = 0;
  for (int i = 0; i < 2000000; ++i) sink = sink + i * 0.5;
  SelfUsage later;
  ASSERT_TRUE(readSelfUsage(later));
  // Equality is allowed because the CPU counter may be too coarse to show so short a loop.
  EXPECT_GE(later.cpuSeconds, u.cpuSeconds);
}

// Runs the reader on a made-up proc tree. Status figures are in kB: 20480 + 3072 = 23552 kB, which
// is 23 MiB. The statm figures are in pages, so the fallback expects resident less shared times
// the page size: 300 - 100 = 200 pages, plus 8 kB of swap.
TEST(SelfUsage, MemoryIsThePrivateFootprint) {
  const long page = ::sysconf(_SC_PAGESIZE);
  struct Case {
    const char* what;
    const char* status;  // null: no such file
    const char* statm;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"anonymous plus swap, the shared libraries left out",
       "Name:\tx\nVmRSS:\t 102400 kB\nRssAnon:\t  20480 kB\nRssFile:\t  81920 kB\nVmSwap:\t   3072 kB\n",
       "60000 25600 20480 1 0 1 0\n", 23 * MiB},
      {"no swap line", "VmRSS:\t 9000 kB\nRssAnon:\t 4000 kB\n", nullptr, 4000 * 1024},
      {"no RssAnon: statm's resident less shared, plus swap", "VmRSS:\t 9000 kB\nVmSwap:\t 8 kB\n",
       "60000 300 100 1 0 1 0\n", 200 * static_cast<std::uint64_t>(page) + 8 * 1024},
      {"RssAnon of 0 is not believed", "RssAnon:\t 0 kB\n", "10 7 2 0 0 0 0\n",
       5 * static_cast<std::uint64_t>(page)},
      {"statm alone", nullptr, "10 7 2 0 0 0 0\n", 5 * static_cast<std::uint64_t>(page)},
      {"nothing readable", nullptr, nullptr, std::nullopt},
      {"a cut-short statm", nullptr, "10 7\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string root = ::testing::TempDir() + "vl_self_tree";
    ASSERT_TRUE(fsx::makeDirs(root + "/proc/self"));
    // The cases share one folder, so files left by the case before must go, or a null entry would
    // not mean a missing file.
    fsx::removeFile(root + "/proc/self/status");
    fsx::removeFile(root + "/proc/self/statm");
    if (c.status) {
      ASSERT_TRUE(fsx::writeAll(root + "/proc/self/status", c.status));
    }
    if (c.statm) {
      ASSERT_TRUE(fsx::writeAll(root + "/proc/self/statm", c.statm));
    }
    // 777 is a marker that no successful case yields, so it shows whether a failed read left the
    // field alone.
    SelfUsage u{0, 777};
    EXPECT_EQ(readSelfUsage(u, root), c.want.has_value());
    EXPECT_EQ(u.memBytes, c.want.value_or(777)) << "a failed read keeps the old figure";
  }
  SelfUsage u;
  ASSERT_TRUE(readSelfUsage(u, std::string(VL_FIXTURES) + "/sysroot/self_memory"));
  EXPECT_EQ(u.memBytes, 23 * MiB);
}

TEST(SelfMonLine, ExactFormat) {
  EXPECT_EQ(selfMonLine(1.234, 50 * MiB + MiB / 2, 2000, true),
            "selfmon: cpu=1.23% rss=50.5MB interval=2000ms visible=1\n");
  EXPECT_EQ(selfMonLine(0, 0, 120000, false), "selfmon: cpu=0.00% rss=0.0MB interval=120000ms visible=0\n");
  // The log detail holds whole numbers and cuts off rather than rounds: 2.567 % becomes 256
  // hundredths, and one byte short of 101 MiB is still 100.
  EXPECT_EQ(selfBudgetDetail(2.567, 100 * MiB + MiB - 1), "cpu=256e-2% rssMB=100");
  EXPECT_EQ(selfBudgetDetail(0.009, 0), "cpu=0e-2% rssMB=0");
  EXPECT_EQ(selfBudgetDetail(1e300, 0), "cpu=9223372036854775807e-2% rssMB=0") << "held in range, no overflow";
}

TEST(SelfMonLine, KeepsThePointUnderADecimalCommaLocale) {
  if (!std::setlocale(LC_ALL, "vi_VN.UTF-8")) GTEST_SKIP() << "vi_VN.UTF-8 is not available";
  char probe[16];
  // Formatted while the locale is in force, to prove that it really writes a decimal comma;
  // otherwise the test would show nothing.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::string line = selfMonLine(1.234, 50 * MiB + MiB / 2, 2000, true);
  // The locale belongs to the whole process, so it is put back before any check and later tests do
  // not inherit it.
  std::setlocale(LC_ALL, "C");
  EXPECT_STREQ(probe, "1,5");
  EXPECT_EQ(line, "selfmon: cpu=1.23% rss=50.5MB interval=2000ms visible=1\n");
}

TEST(SelfMonLine, RequestedByAnyValueEvenEmpty) {
  ::setenv("VL_SELFMON", "", 1);
  EXPECT_TRUE(selfMonRequested());
  ::setenv("VL_SELFMON", "0", 1);
  EXPECT_TRUE(selfMonRequested());
  ::unsetenv("VL_SELFMON");
  EXPECT_FALSE(selfMonRequested());
}

struct Recorder : Logger {
  std::vector<LogLine> lines;
  void log(const LogLine& line) override { lines.push_back(line); }
};

// Readings handed out one per call; an empty optional is a failed reading.
struct Script {
  std::deque<std::optional<SelfUsage>> readings;
  // The returned function points back to this object, so the script must outlive the monitor that
  // calls it. The tests declare it first for that reason.
  SelfMonitor::ReadFn fn() {
    return [this](SelfUsage& u) {
      // A script that has run out acts like a failed reading.
      if (readings.empty()) return false;
      auto r = readings.front();
      readings.pop_front();
      if (!r) return false;
      u = *r;
      return true;
    };
  }
};

TEST(SelfMonitor, PrintsEveryMinuteAndLogsAtMostEveryTenMinutes) {
  Script script;
  // 1.2 s of CPU per minute = 2 %: over budget while hidden.
  for (int i = 0; i <= 12; ++i) script.readings.push_back(SelfUsage{i * 1.2, 100 * MiB});
  std::vector<std::string> printed;
  SelfMonitor mon(true, script.fn(), [&](const std::string& s) { printed.push_back(s); });
  Recorder log;

  const std::int64_t t0 = 5000;
  mon.start(t0);
  EXPECT_EQ(mon.nextDueMs(), t0 + 60000);
  mon.step(t0 + 59999, 30000, false, &log, 1000);
  EXPECT_TRUE(printed.empty()) << "not due yet";

  // The log time moves 60 s with each step. Minute 1 logs at 1060, and the next line is allowed
  // exactly 600 s later, at 1660, although every minute in between is over budget and printed.
  for (int m = 1; m <= 11; ++m) mon.step(t0 + m * 60000, 30000, false, &log, 1000 + m * 60);
  ASSERT_EQ(printed.size(), 11u);
  EXPECT_EQ(printed[0], "selfmon: cpu=2.00% rss=100.0MB interval=30000ms visible=0\n");
  ASSERT_EQ(log.lines.size(), 2u) << "minute 1, then minute 11";
  EXPECT_EQ(log.lines[0].time, 1060);
  EXPECT_EQ(log.lines[1].time, 1660);
  EXPECT_EQ(log.lines[0].level, LogLevel::Warn);
  EXPECT_EQ(log.lines[0].code, ErrCode::Internal);
  EXPECT_STREQ(log.lines[0].component, "self");
  EXPECT_EQ(log.lines[0].detail, "cpu=200e-2% rssMB=100");
}

// The second step gains 9.4 s in 60 s, about 15.7 %, which is over the limit even while shown.
// Only the null logger keeps it from being logged, and the print function fails the test if it is
// called at all.
TEST(SelfMonitor, WithinBudgetAndWithoutLoggerNothingIsLogged) {
  Script script;
  script.readings = {SelfUsage{0, 10 * MiB}, SelfUsage{0.6, 10 * MiB}, SelfUsage{10, 10 * MiB}};
  SelfMonitor quiet(false, script.fn(), [](const std::string&) { ADD_FAILURE() << "printed without VL_SELFMON"; });
  Recorder log;
  quiet.start(0);
  quiet.step(60000, 2000, true, &log, 1);  // 1 % shown: fine
  EXPECT_TRUE(log.lines.empty());
  quiet.step(120000, 2000, true, nullptr, 2);  // over budget but no logger
  EXPECT_TRUE(log.lines.empty());
}

TEST(SelfMonitor, FailedReadingSkipsAMinuteAndKeepsThePreviousReading) {
  Script script;
  script.readings = {SelfUsage{0, MiB}, std::nullopt, SelfUsage{1.2, MiB}};
  std::vector<std::string> printed;
  SelfMonitor mon(true, script.fn(), [&](const std::string& s) { printed.push_back(s); });
  mon.start(0);
  mon.step(60000, 2000, true, nullptr, 0);
  EXPECT_TRUE(printed.empty());
  // A failed reading still moves the due time on, so the next try comes a full minute later.
  EXPECT_EQ(mon.nextDueMs(), 120000);
  mon.step(120000, 2000, true, nullptr, 0);
  ASSERT_EQ(printed.size(), 1u);
  // The gain of 1.2 s is spread over 120 s, giving 1 %. Had the failed step moved the start of the
  // span, it would read 2 %.
  EXPECT_EQ(printed[0], "selfmon: cpu=1.00% rss=1.0MB interval=2000ms visible=1\n") << "covers both minutes";
}

// With no baseline from start, the first good reading only becomes one. Measured from zero, its 5
// s would have shown as about 8 %; the next step compares 5.6 with 5 over 60 s and gives 1 %.
TEST(SelfMonitor, FailedFirstReadingOnlyRecordsAtTheFirstStep) {
  Script script;
  script.readings = {std::nullopt, SelfUsage{5, MiB}, SelfUsage{5.6, MiB}};
  std::vector<std::string> printed;
  SelfMonitor mon(true, script.fn(), [&](const std::string& s) { printed.push_back(s); });
  mon.start(0);
  mon.step(60000, 2000, true, nullptr, 0);
  EXPECT_TRUE(printed.empty()) << "no previous reading to compare with";
  mon.step(120000, 2000, true, nullptr, 0);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "selfmon: cpu=1.00% rss=1.0MB interval=2000ms visible=1\n");
}

}  // namespace
}  // namespace vl
