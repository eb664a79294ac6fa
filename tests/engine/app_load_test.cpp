/*
 * Checks the rolling per-app load window, the row sort, and the path and start-time readers,
 * mostly with figures worked out by hand. Samples built in memory go through add, one call per
 * tick, and the rows read back are compared by name or by position. The hand-made cases fix single
 * rules such as averaging, ageing and scoring. A long random run then feeds the same ticks to the
 * tracker and to a slow model that keeps whole ticks and recomputes from them. Only the last tests
 * read real process data, and they use the test process itself for it.
 */
#include "engine/app_load.h"

#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vl {
namespace {

using ::testing::ElementsAre;

// startTime is left at its default, which the tracker treats as missing. Tests that need a carried
// start time set it on the returned sample.
ProcSample proc(std::int32_t pid, const std::string& name, double cpu, std::uint64_t mem = 0,
                double gpu = 0, double io = 0) {
  ProcSample p;
  p.pid = pid;
  p.name = name;
  p.cpuPercent = cpu;
  p.memBytes = mem;
  p.gpuPercent = gpu;
  p.ioBytesPerSec = io;
  return p;
}

// Start times made up from the pid, so tests never read the machine.
TopTracker fakeTracker() {
  // The window is 600 seconds and pid 9 gets start time 90, so an expected start time can be read
  // off the pid. The cast comes before the multiplication so the product is formed in 64 bits.
  return TopTracker(600, [](std::int32_t pid) { return static_cast<std::uint64_t>(pid) * 10; });
}

// Returns a pointer into rows, or null when no row has the name. The pointer is valid only while
// that vector lives, so a temporary may be passed only if the result is used within the same
// expression.
const AppLoad* find(const std::vector<AppLoad>& rows, const std::string& name) {
  for (const AppLoad& r : rows)
    if (r.name == name) return &r;
  return nullptr;
}

std::vector<std::string> names(const std::vector<AppLoad>& rows) {
  std::vector<std::string> out;
  for (const AppLoad& r : rows) out.push_back(r.name);
  return out;
}

TEST(TopTracker, EmptyWindowGivesNoRows) {
  TopTracker t = fakeTracker();
  EXPECT_TRUE(t.computeAll().empty());
  EXPECT_TRUE(t.top(1).empty());
  t.add(100, {}, false);  // a tick with no processes still gives no rows
  EXPECT_TRUE(t.top(30).empty());
}

// The sum is divided by the ticks in the window, not by the ticks that held the app: 3 ticks at 30
// give 90, and 90 / 10 is 9.0, not 30.
TEST(TopTracker, AbsentTicksCountAsZeroInTheAverage) {
  TopTracker t = fakeTracker();
  for (int i = 0; i < 10; ++i) {
    std::vector<ProcSample> ps = {proc(50, "base", 1)};
    if (i < 3) ps.push_back(proc(100, "Editor", 30));
    t.add(1000 + i * 6, ps, false);
  }
  const auto rows = t.computeAll();
  const AppLoad* e = find(rows, "Editor");
  ASSERT_NE(e, nullptr);
  EXPECT_DOUBLE_EQ(e->cpuPercent, 9.0);
}

// Within a tick the processes of one name are added up. Across ticks the load figures are averaged
// while count and memory keep their peak: CPU is (30 + 6) / 2 = 18, and memory is the larger of
// 300 + 500 and 200.
TEST(TopTracker, SameNameProcessesFormOneAppWithPeakCountAndMemory) {
  TopTracker t = fakeTracker();
  t.add(10, {proc(7, "Web", 10, 300, 4, 2e6), proc(9, "Web", 20, 500, 2, 1e6), proc(3, "", 90)}, false);
  t.add(16, {proc(9, "Web", 6, 200)}, false);
  const auto rows = t.computeAll();
  ASSERT_EQ(rows.size(), 1u) << "a process without a name is skipped";
  const AppLoad& w = rows[0];
  EXPECT_EQ(w.count, 2);
  EXPECT_EQ(w.memBytes, 800u);
  EXPECT_DOUBLE_EQ(w.cpuPercent, 18.0);
  EXPECT_DOUBLE_EQ(w.gpuPercent, 3.0);
  EXPECT_DOUBLE_EQ(w.ioBytesPerSec, 1.5e6);
  // Pids and their start times come from the newest tick holding the app.
  EXPECT_THAT(w.pids, ElementsAre(9u));
  EXPECT_THAT(w.startTimes, ElementsAre(90u));
}

// Each app has one non-zero figure, so its score shows that figure's weight alone: 2e8 / 1e7 = 20
// for I/O, 0.5 * 30 = 15 for GPU, 10 for CPU and 2 * 4 = 8 for 4e9 bytes of memory.
TEST(TopTracker, ScoreWeighsEveryFigureAndOrdersRows) {
  TopTracker t = fakeTracker();
  t.add(10,
        {proc(1, "cpu", 10), proc(2, "gpu", 0, 0, 30), proc(3, "mem", 0, 4'000'000'000ull),
         proc(4, "io", 0, 0, 0, 2e8)},
        false);
  const auto rows = t.computeAll();
  EXPECT_THAT(names(rows), ElementsAre("io", "gpu", "cpu", "mem"));
  EXPECT_DOUBLE_EQ(find(rows, "io")->score, 20.0);
  EXPECT_DOUBLE_EQ(find(rows, "gpu")->score, 15.0);
  EXPECT_DOUBLE_EQ(find(rows, "mem")->score, 8.0);
}

// Both limits are inclusive: 5 hot ticks of 10 are enough and 4 are not, and exactly 20.0 percent
// counts as busy where 19.9 does not.
TEST(TopTracker, SustainedNeedsHalfTheWindowHotAndBusy) {
  struct Case {
    double cpu;
    int hotTicks;
    bool sustained;
  } cases[] = {{25, 5, true}, {25, 4, false}, {19.9, 5, false}, {20.0, 5, true}, {25, 0, false}};
  for (const Case& c : cases) {
    TopTracker t = fakeTracker();
    for (int i = 0; i < 10; ++i) t.add(100 + i, {proc(5, "app", c.cpu)}, i < c.hotTicks);
    const auto rows = t.computeAll();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sustained, c.sustained) << "cpu " << c.cpu << " hot ticks " << c.hotTicks;
  }
}

TEST(TopTracker, TicksAgeOnlyWhenATickIsAdded) {
  TopTracker t = fakeTracker();
  t.add(1000, {proc(1, "old", 50)}, false);
  t.add(1600, {proc(2, "new", 10)}, false);  // exactly 600 s later: the first stays
  EXPECT_EQ(t.tickCount(), 2u);
  EXPECT_NE(find(t.computeAll(), "old"), nullptr);
  t.add(1601, {proc(2, "new", 10)}, false);  // now 601 s old: dropped
  EXPECT_EQ(t.tickCount(), 2u);
  EXPECT_EQ(find(t.computeAll(), "old"), nullptr);
}

TEST(TopTracker, TopFollowsTheNewestTickAndCutsToN) {
  TopTracker t = fakeTracker();
  t.add(10, {proc(1, "a", 10), proc(2, "b", 5), proc(3, "c", 1)}, false);
  EXPECT_THAT(names(t.top(2)), ElementsAre("a", "b"));
  EXPECT_EQ(t.top(30).size(), 3u);
  EXPECT_THAT(names(t.top(1)), ElementsAre("a"));  // cached answer, same content
  // After this tick the averages are 101 / 2 = 50.5 for c, 5 for a and 2.5 for b, so c has to move
  // from last to first. Rows kept from the earlier top call would still lead with a.
  t.add(16, {proc(3, "c", 100)}, false);
  EXPECT_THAT(names(t.top(1)), ElementsAre("c")) << "an add must invalidate the cached rows";
  EXPECT_EQ(names(t.top(30)), names(t.computeAll()));
}

// A non-finite figure counts as zero while its process still belongs to the app, so CPU is 0 + 4
// over one tick. The pid -5 keeps its place in startTimes with 0, which keeps that list in step
// with pids.
TEST(TopTracker, BrokenFiguresAndNegativePidsAreHarmless) {
  // Declared before the tracker because the look-up captures it by reference and must not outlive
  // it.
  std::vector<std::int32_t> asked;
  TopTracker t(600, [&asked](std::int32_t pid) {
    asked.push_back(pid);
    return std::uint64_t{77};
  });
  const double nan = std::numeric_limits<double>::quiet_NaN();
  t.add(10, {proc(-5, "x", nan, 0, std::numeric_limits<double>::infinity(), nan), proc(8, "x", 4)}, false);
  const auto rows = t.computeAll();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].cpuPercent, 4.0);
  EXPECT_DOUBLE_EQ(rows[0].gpuPercent, 0.0);
  EXPECT_TRUE(std::isfinite(rows[0].score));
  EXPECT_THAT(asked, ElementsAre(8)) << "no start time is looked up for a negative pid";
  EXPECT_THAT(rows[0].startTimes, ElementsAre(0u, 77u));
}

TEST(TopTracker, StartTimesComeFromTheSampleAndTheLookUpOnlyFillsGaps) {
  std::vector<std::int32_t> asked;
  TopTracker t(600, [&asked](std::int32_t pid) {
    asked.push_back(pid);
    return std::uint64_t{500};
  });
  ProcSample carried = proc(11, "app", 1);
  carried.startTime = 4242;
  t.add(10, {carried, proc(12, "app", 1)}, false);
  const auto rows = t.computeAll();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_THAT(rows[0].startTimes, ElementsAre(4242u, 500u));
  EXPECT_THAT(asked, ElementsAre(12)) << "a sample with a start time needs no look-up";
}

// Both samples carry the same pid under different names, and grouping goes by name, so two rows
// come out.
TEST(TopTracker, DefaultTrackerLooksNothingUp) {
  // The own process exists, so a look-up on /proc would find a start time.
  TopTracker t;
  ProcSample carried = proc(::getpid(), "self", 1);
  carried.startTime = 99;
  t.add(10, {carried, proc(::getpid(), "bare", 1)}, false);
  const auto rows = t.computeAll();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_THAT(find(rows, "self")->startTimes, ElementsAre(99u));
  EXPECT_THAT(find(rows, "bare")->startTimes, ElementsAre(0u)) << "unknown, never read from /proc";
}

// The window walked afresh on every question: each tick's per-app sums in a
// map by name, every row rebuilt from every tick, stable-sorted by score.
class ReferenceWindow {
 public:
  explicit ReferenceWindow(std::int32_t window) : window_(window) {}

  // Sums one tick per app. Start times are taken from the sample as they are, so a 0 stays 0 and
  // the tracker compared with this model must not fill it in.
  void add(std::int64_t now, const std::vector<ProcSample>& ps, bool hot) {
    Tick tick{now, hot, {}};
    for (const ProcSample& p : ps) {
      if (p.name.empty()) continue;
      // The first process of a name creates the entry, and the sums below rely on it starting at
      // zero.
      AppLoad& a = tick.apps[p.name];
      a.name = p.name;
      a.count += 1;
      a.cpuPercent += std::isfinite(p.cpuPercent) ? p.cpuPercent : 0;
      a.gpuPercent += std::isfinite(p.gpuPercent) ? p.gpuPercent : 0;
      a.ioBytesPerSec += std::isfinite(p.ioBytesPerSec) ? p.ioBytesPerSec : 0;
      a.memBytes += p.memBytes;
      a.pids.push_back(static_cast<std::uint32_t>(p.pid));
      a.startTimes.push_back(p.startTime);
    }
    // The new tick goes in before old ones are dropped, and its own time is never below now -
    // window_, so the window is not empty after an add. Dropping works from the front and stops at
    // the first tick young enough, which matters once time has run backwards: a later-added tick
    // with an older time can stay behind it.
    ticks_.push_back(std::move(tick));
    while (!ticks_.empty() && ticks_.front().t < now - window_) ticks_.erase(ticks_.begin());
  }

  // Rebuilds the rows from the stored ticks: sums and peaks first, then averages, score and the
  // sustained flag. With no ticks acc is empty, so the division by n is never reached.
  std::vector<AppLoad> rows() const {
    std::map<std::string, AppLoad> acc;
    std::map<std::string, std::size_t> hotTicks;
    for (const Tick& tick : ticks_) {
      for (const auto& [name, a] : tick.apps) {
        AppLoad& r = acc[name];
        r.name = name;
        // Count and memory peak independently, so the two values in one row may come from
        // different ticks.
        r.count = std::max(r.count, a.count);
        r.memBytes = std::max(r.memBytes, a.memBytes);
        r.cpuPercent += a.cpuPercent;
        r.gpuPercent += a.gpuPercent;
        r.ioBytesPerSec += a.ioBytesPerSec;
        // Ticks are walked in the order they were added, so the last overwrite leaves the pids and
        // start times of the newest tick that held the app.
        r.pids = a.pids;
        r.startTimes = a.startTimes;
        // The limit applies to the app's summed CPU within this tick, not to one process or to the
        // average. Two processes at 12 percent each make a busy tick.
        if (tick.hot && a.cpuPercent >= 20.0) ++hotTicks[name];
      }
    }
    std::vector<AppLoad> out;
    const double n = static_cast<double>(ticks_.size());
    for (auto& [name, r] : acc) {
      r.cpuPercent /= n;
      r.gpuPercent /= n;
      r.ioBytesPerSec /= n;
      r.score = r.cpuPercent + 0.5 * r.gpuPercent + 2.0 * static_cast<double>(r.memBytes) / 1e9 +
                r.ioBytesPerSec / 1e7;
      const std::size_t hot = hotTicks[name];
      // Doubling hot avoids rounding half of an odd tick count down: with 5 ticks, 3 hot ones pass
      // (6 >= 5) and 2 do not (4 < 5).
      r.sustained = hot > 0 && 2 * hot >= ticks_.size();
      out.push_back(r);
    }
    // acc hands out names in ascending order and the sort is stable, so equal scores stay ordered
    // by name.
    std::stable_sort(out.begin(), out.end(),
                     [](const AppLoad& a, const AppLoad& b) { return a.score > b.score; });
    return out;
  }

  std::size_t tickCount() const { return ticks_.size(); }

 private:
  struct Tick {
    std::int64_t t;
    bool hot;
    std::map<std::string, AppLoad> apps;
  };
  std::int32_t window_;
  std::vector<Tick> ticks_;
};

// The tolerance is relative, so near zero it gives no slack: 0 against 1e-12 fails. A running sum
// must therefore return to exactly zero when the fresh walk gives zero, with no rounding residue
// left by large figures that have gone.
bool near(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

// Figures spread over many orders of magnitude, apps that come and go, time
// that jumps forward past the whole window and back: the running figures
// must keep agreeing with a fresh walk over the window.
TEST(TopTracker, AgreesWithAFreshWalkOverALongRandomRun) {
  for (const std::int32_t window : {600, 30}) {
    // The seed is the window length, so a failing step can be reproduced.
    std::mt19937_64 rng(window);
    auto uniform = [&rng](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto pick = [&rng](int below) { return static_cast<int>(rng() % static_cast<std::uint64_t>(below)); };
    auto figure = [&]() {
      switch (pick(5)) {
        // Written as 0.0 because the lambda's return type is deduced and each return has to be a
        // double.
        case 0: return 0.0;
        case 1: return std::pow(10.0, uniform(-8, 7));  // tiny next to huge
        case 2: return std::numeric_limits<double>::quiet_NaN();
        default: return uniform(0, 100);
      }
    };
    TopTracker tracker(window);
    ReferenceWindow ref(window);
    std::int64_t now = 1'000'000;
    for (int step = 0; step < 3000; ++step) {
      const int jump = pick(100);
      // Of 100 draws, 85 step 6 s, 8 step 1 s, 4 step two thirds of the window, 2 step one second
      // past it and 1 goes back by half. For the 600 s window the last three are 400, 601 and
      // -300.
      now += jump < 85 ? 6 : jump < 93 ? 1 : jump < 97 ? 2 * window / 3 : jump < 99 ? window + 1 : -window / 2;
      std::vector<ProcSample> ps;
      const int count = pick(40);
      for (int i = 0; i < count; ++i) {
        // Low names are common, high ones rare, so some apps live long and
        // some appear once.
        const int app = std::min(pick(8), pick(60));
        // Number 7 becomes the empty name, so skipped processes are mixed into the run.
        ProcSample p = proc(pick(100000), app == 7 ? "" : "app" + std::to_string(app), figure(),
                            rng() % 5'000'000'000ull, figure(), figure() * 1e4);
        p.startTime = rng() % 4 == 0 ? 0 : rng();
        ps.push_back(p);
      }
      const bool hot = pick(3) == 0;
      tracker.add(now, ps, hot);
      ref.add(now, ps, hot);

      // Only app0 to app6 have names, so top(1000) cuts nothing and has to equal computeAll.
      // Alternating the two also mixes top calls in between adds.
      const std::vector<AppLoad> got = step % 7 == 0 ? tracker.top(1000) : tracker.computeAll();
      const std::vector<AppLoad> want = ref.rows();
      ASSERT_EQ(got.size(), want.size()) << "step " << step;
      for (std::size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE("window " + std::to_string(window) + " step " + std::to_string(step) + " row " +
                     std::to_string(i));
        // Rows whose scores differ only by rounding may swap places.
        ASSERT_TRUE(near(got[i].score, want[i].score)) << got[i].score << " vs " << want[i].score;
        // The tracker's own order is checked strictly, on its own scores: descending, and
        // ascending by name where two scores are exactly equal.
        if (i > 0) {
          ASSERT_TRUE(got[i - 1].score > got[i].score ||
                      (got[i - 1].score == got[i].score && got[i - 1].name < got[i].name));
        }
        // The model's row is looked up by name because position i may hold a neighbour with almost
        // the same score.
        const auto match = std::find_if(want.begin(), want.end(),
                                        [&](const AppLoad& w) { return w.name == got[i].name; });
        ASSERT_NE(match, want.end()) << got[i].name;
        const AppLoad& w = *match;
        EXPECT_TRUE(near(got[i].cpuPercent, w.cpuPercent)) << got[i].cpuPercent << " vs " << w.cpuPercent;
        EXPECT_TRUE(near(got[i].gpuPercent, w.gpuPercent)) << got[i].gpuPercent << " vs " << w.gpuPercent;
        EXPECT_TRUE(near(got[i].ioBytesPerSec, w.ioBytesPerSec));
        EXPECT_TRUE(near(got[i].score, w.score));
        EXPECT_EQ(got[i].count, w.count);
        EXPECT_EQ(got[i].memBytes, w.memBytes);
        EXPECT_EQ(got[i].sustained, w.sustained);
        EXPECT_EQ(got[i].pids, w.pids);
        EXPECT_EQ(got[i].startTimes, w.startTimes);
      }
      ASSERT_EQ(tracker.tickCount(), ref.tickCount());
    }
  }
}

AppLoad row(const std::string& name, double cpu, std::uint64_t mem = 0, double score = 0) {
  AppLoad a;
  a.name = name;
  a.cpuPercent = cpu;
  a.memBytes = mem;
  a.score = score;
  return a;
}

// Specs apply in turn, true meaning ascending, and names ascending settle what is left. In the
// first case M leads with 1, then the tie at 5 falls to the descending name, giving Z before A. In
// the bytes case 0xC3 is above the byte for z, so zed comes first.
TEST(SortAppLoads, KeysThenNameThenInputOrder) {
  struct Case {
    const char* what;
    std::vector<AppLoad> rows;
    std::vector<SortSpec> specs;
    std::vector<std::string> want;
  } cases[] = {
      {"cpu ascending, then name descending",
       {row("A", 5), row("Z", 5), row("M", 1)},
       {{SortSpec::kCpu, true}, {SortSpec::kName, false}},
       {"M", "Z", "A"}},
      {"no specs: names ascending", {row("b", 9), row("a", 1), row("c", 5)}, {}, {"a", "b", "c"}},
      {"unknown key skipped", {row("b", 1), row("a", 2)}, {{9, true}, {SortSpec::kCpu, false}}, {"a", "b"}},
      {"prefix is the smaller name", {row("abc", 0), row("ab", 0)}, {{SortSpec::kName, true}}, {"ab", "abc"}},
      {"bytes, not letters", {row("\xC3\xA9t", 0), row("zed", 0)}, {{SortSpec::kName, true}}, {"zed", "\xC3\xA9t"}},
      {"memory descending", {row("a", 0, 10), row("b", 0, 30)}, {{SortSpec::kMemory, false}}, {"b", "a"}},
      {"score descending", {row("a", 0, 0, 1), row("b", 0, 0, 2)}, {{SortSpec::kScore, false}}, {"b", "a"}},
  };
  // The reference is not const because sortAppLoads reorders the rows in place.
  for (Case& c : cases) {
    sortAppLoads(c.rows, c.specs);
    EXPECT_EQ(names(c.rows), c.want) << c.what;
  }
}

TEST(SortAppLoads, FullTiesKeepTheirOrderAndNanDoesNotBreakTheSort) {
  std::vector<AppLoad> rows = {row("same", 1), row("same", 1), row("same", 1)};
  rows[0].pids = {1};
  rows[1].pids = {2};
  rows[2].pids = {3};
  sortAppLoads(rows, {{SortSpec::kCpu, false}});
  EXPECT_THAT(rows[0].pids, ElementsAre(1u));
  EXPECT_THAT(rows[2].pids, ElementsAre(3u));

  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<AppLoad> mixed;
  // Every third row from 0 is NaN, 17 of 50. NaN compares false with any number, so a plain
  // comparison would give the sort no consistent order. The checks want 49 first and a NaN last.
  for (int i = 0; i < 50; ++i) mixed.push_back(row("r" + std::to_string(i), i % 3 == 0 ? nan : i));
  sortAppLoads(mixed, {{SortSpec::kCpu, false}});
  EXPECT_EQ(mixed.size(), 50u);
  EXPECT_DOUBLE_EQ(mixed[0].cpuPercent, 49.0);
  EXPECT_TRUE(std::isnan(mixed.back().cpuPercent));
}

// The path is cut after the outermost .app directory that is followed by Contents. Tool.app is
// followed by bin instead, so that path comes back whole, as does one with no bundle in it.
TEST(AppPaths, BundleOfPath) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"/Applications/Editor.app/Contents/MacOS/Editor", "/Applications/Editor.app"},
      {"/usr/bin/editor", "/usr/bin/editor"},
      {"/A.app/Contents/B.app/Contents/MacOS/B", "/A.app"},
      {"/opt/Tool.app/bin/tool", "/opt/Tool.app/bin/tool"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(appBundleOf(c.in), c.want) << c.in;
}

TEST(AppPaths, ExecutablePathOfLiveAndMissingProcesses) {
  EXPECT_EQ(executablePath(0), "");
  EXPECT_EQ(executablePath(0xFFFFFFFFu), "");
  char buf[4096];
  // readlink does not end the text with a zero byte, so the expected string is built from the
  // returned length.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(executablePath(static_cast<std::uint32_t>(::getpid())), std::string(buf, static_cast<std::size_t>(n)));
}

TEST(ProcessStartTime, ReadsPastANameWithBlanksAndParentheses) {
  const std::uint64_t before = processStartTime(::getpid());
  ASSERT_GT(before, 0u);
  // PR_GET_NAME writes up to 16 bytes including the ending zero, so 17 leave room.
  char old[17] = {};
  ASSERT_EQ(::prctl(PR_GET_NAME, old), 0);
  // The stat line in /proc holds the name in parentheses without escaping it. Splitting on blanks,
  // or stopping at the first closing parenthesis, would pick the wrong field for this name.
  ASSERT_EQ(::prctl(PR_SET_NAME, "a) 1 2 (b c"), 0);
  // The result is kept and compared only after the old name is restored, so a mismatch does not
  // leave the process renamed.
  const std::uint64_t renamed = processStartTime(::getpid());
  ::prctl(PR_SET_NAME, old);
  EXPECT_EQ(renamed, before);
  EXPECT_EQ(processStartTime(0), 0u);
  EXPECT_EQ(processStartTime(-1), 0u);
  EXPECT_EQ(processStartTime(std::numeric_limits<std::int32_t>::max()), 0u);
}

}  // namespace
}  // namespace vl
