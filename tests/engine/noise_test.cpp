/*
 * Checks noise measurement from raw samples to the saved history. The decibel helpers turn a mean
 * square into a clamped level and a class; LevelMeter cuts fed samples into blocks, reports each
 * level through onLevel and combines the blocks into a NoiseResult; LiveLevels keeps a bounded
 * window beside statistics over everything pushed. NoiseStore saves results as CSV lines. Its
 * tests look at the raw file as well as the loaded rows, because add rewrites the file and so
 * decides which rows live on. Tests that touch a file use a temporary folder of their own.
 */
#include "engine/noise.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/fsx.h"
#include "support/bad_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

// Each class includes its lower bound: 39.9 is still class 0, while 40 is already class 1. The
// pairs sit on both sides of 40, 55 and 70.
TEST(NoiseLevel, ClassBoundaries) {
  struct Case {
    double db;
    int level;
  } cases[] = {{0, 0}, {39.9, 0}, {40, 1}, {54.9, 1}, {55, 2}, {69.99, 2}, {70, 3}, {110, 3}};
  for (const Case& c : cases) EXPECT_EQ(noiseLevelOf(c.db), c.level) << c.db;
}

TEST(NoiseLevel, DecibelsAreClampedToTheShownRange) {
  EXPECT_DOUBLE_EQ(estimateDb(-100), 20);
  // This value lies inside the range and shows the offset: -50 + 120 = 70. With the same offset
  // -100 gives 20, the floor itself, and 5 gives 125, which is cut to 110.
  EXPECT_DOUBLE_EQ(estimateDb(-50), 70);
  EXPECT_DOUBLE_EQ(estimateDb(5), 110);
  EXPECT_DOUBLE_EQ(meanSquareDb(0), 20);      // the 1e-12 floor is 0 dB before the clamp
  EXPECT_DOUBLE_EQ(meanSquareDb(1.0), 110);   // full scale is 120 before the clamp
  // 10 * log10(0.01) is -20, and adding 120 gives 100. The input is already a square, so amplitude
  // 0.1 is passed as 0.01.
  EXPECT_NEAR(meanSquareDb(0.01), 100.0, 1e-9);  // amplitude 0.1
}

std::vector<std::int16_t> constant(std::size_t n, std::int16_t v) { return std::vector<std::int16_t>(n, v); }

TEST(LevelMeter, BlocksAreATenthOfASecondAndCarryOverBetweenBuffers) {
  LevelMeter m(16000);
  EXPECT_EQ(m.blockSize(), 1600);
  std::vector<double> levels;
  m.onLevel = [&](double db) { levels.push_back(db); };

  NoiseResult r;
  // A marker no real result can hold, since levels start at 20; it shows whether the failed call
  // below wrote to r.
  r.avgDb = -1;
  // One sample short of a 1600-sample block, so there is neither a level nor a result yet.
  auto part = constant(1599, 100);
  m.feed(part.data(), part.size());
  EXPECT_FALSE(m.result(r));
  EXPECT_EQ(r.avgDb, -1) << "a failed result leaves the target untouched";
  EXPECT_TRUE(levels.empty());

  auto one = constant(1, 100);
  m.feed(one.data(), one.size());
  ASSERT_EQ(levels.size(), 1u) << "the sample that completes a block finishes it";

  // The remaining 14400 samples make nine more blocks in a single feed. Ten blocks of a tenth of a
  // second are the one whole second checked below.
  auto rest = constant(16000 - 1600, 100);
  m.feed(rest.data(), rest.size());
  EXPECT_EQ(levels.size(), 10u);
  ASSERT_TRUE(m.result(r));
  EXPECT_EQ(r.seconds, 1);
  EXPECT_FALSE(r.silent);
}

TEST(LevelMeter, NonPositiveRateMeans16k) {
  EXPECT_EQ(LevelMeter(0).sampleRate(), 16000);
  EXPECT_EQ(LevelMeter(-5).blockSize(), 1600);
  EXPECT_EQ(LevelMeter(44100).blockSize(), 4410);
}

TEST(LevelMeter, SilenceSitsAtTheFloorAndFullScaleAtTheTop) {
  struct Case {
    std::int16_t sample;
    double db;
    bool silent;
  } cases[] = {{0, 20.0, true}, {-32768, 110.0, false}, {32767, 110.0, false}};
  for (const Case& c : cases) {
    LevelMeter m(16000);
    // 3200 samples are exactly two blocks at 16 kHz. As both are equal, average and peak must
    // agree.
    auto s = constant(3200, c.sample);
    m.feed(s.data(), s.size());
    NoiseResult r;
    ASSERT_TRUE(m.result(r));
    EXPECT_DOUBLE_EQ(r.avgDb, c.db) << c.sample;
    EXPECT_DOUBLE_EQ(r.peakDb, c.db) << c.sample;
    EXPECT_EQ(r.silent, c.silent) << c.sample;
    EXPECT_EQ(r.seconds, 0) << "two blocks are not a whole second";
  }
}

TEST(LevelMeter, AverageIsThePowerAverageOfTheBlocks) {
  // One block at amplitude 0.1 (100 dB) and one silent block: the power
  // average is half the mean square (97 dB), not the mean of the dB values.
  LevelMeter m(16000);
  // 3277 / 32768 is about 0.1, the nearest a 16-bit sample comes to that amplitude; loudMs below
  // uses the exact quotient.
  auto loud = constant(1600, 3277);
  auto quiet = constant(1600, 0);
  m.feed(loud.data(), loud.size());
  m.feed(quiet.data(), quiet.size());
  NoiseResult r;
  ASSERT_TRUE(m.result(r));
  const double loudMs = (3277 / 32768.0) * (3277 / 32768.0);
  EXPECT_NEAR(r.peakDb, meanSquareDb(loudMs), 1e-9);
  EXPECT_NEAR(r.avgDb, meanSquareDb(loudMs / 2), 1e-9);
  // Halving the power lowers the level by 10 * log10(2), about 3.0103 dB.
  EXPECT_NEAR(r.avgDb, r.peakDb - 3.0103, 1e-3);
  EXPECT_FALSE(r.silent);
}

TEST(LiveLevels, WindowKeeps300ButStatsCoverEverything) {
  LiveLevels live;
  // Fills the window exactly, so the next push must drop the oldest value while the count goes on
  // to 301.
  for (int i = 0; i < 300; ++i) live.push(50.0);
  live.push(80.0);
  LiveStats s = live.snapshot();
  ASSERT_EQ(s.values.size(), 300u);
  EXPECT_EQ(s.values.back(), 80.0f);
  EXPECT_EQ(s.count, 301);
  EXPECT_DOUBLE_EQ(s.last, 80.0);
  EXPECT_DOUBLE_EQ(s.maxDb, 80.0);
  // The average is taken over powers, not decibels: (300 * 10^5 + 10^8) / 301 is about 431894, or
  // 56.4 dB. A plain mean of the values would be only 50.1.
  const double energy = 300 * std::pow(10.0, 5.0) + std::pow(10.0, 8.0);
  EXPECT_NEAR(s.avgDb, 10 * std::log10(energy / 301), 1e-9);
}

TEST(LiveLevels, ResetEmptiesAndTheNextValueSetsTheMaximum) {
  LiveLevels live;
  live.push(90);
  live.reset();
  LiveStats s = live.snapshot();
  EXPECT_TRUE(s.values.empty());
  EXPECT_EQ(s.count, 0);
  EXPECT_EQ(s.avgDb, 0);
  EXPECT_EQ(s.maxDb, 0);
  EXPECT_EQ(s.last, 0);

  live.push(-3);  // below the reset maximum of 0: still becomes the maximum
  EXPECT_DOUBLE_EQ(live.snapshot().maxDb, -3);
}

// ---------------------------------------------------------------- store

NoiseResult row(std::int64_t t, double avg = 50.0, double peak = 60.0, int secs = 10) {
  NoiseResult r;
  r.t = t;
  r.avgDb = avg;
  r.peakDb = peak;
  r.seconds = secs;
  return r;
}

using test::slurp;

TEST(NoiseStore, LineFormatAndParseTable) {
  struct Case {
    const char* line;
    bool counts;
    std::int64_t t;
    double avg;
    double peak;
    int secs;
  } cases[] = {
      {"1700000000,45.5,61.2,30", true, 1700000000, 45.5, 61.2, 30},
      {"1700000000,45.5,61.2,30\r", true, 1700000000, 45.5, 61.2, 30},
      {"1700000000,45.5,61.2,30 trailing", true, 1700000000, 45.5, 61.2, 30},
      {" 5, 0,200,+7", true, 5, 0, 200, 7},
      {"1,1e1,2E1,0", true, 1, 10, 20, 0},
      {"1,50,60,-3", true, 1, 50, 60, -3},
      {"1700000000,45.5,300.0,30", false, 0, 0, 0, 0},   // peak out of range
      {"1700000000,-0.5,60,30", false, 0, 0, 0, 0},      // average out of range
      {"1700000000,45.5,61.2", false, 0, 0, 0, 0},       // three fields
      {"0,45.5,61.2,30", false, 0, 0, 0, 0},             // time below 1
      {"-5,45.5,61.2,30", false, 0, 0, 0, 0},
      {"99999999999999999999,45,60,1", false, 0, 0, 0, 0},  // time beyond int64
      {"1,45,60,99999999999", false, 0, 0, 0, 0},           // seconds beyond int32
      {"1,45,1e400,1", false, 0, 0, 0, 0},                  // beyond double
      {"1,nan,60,1", false, 0, 0, 0, 0},
      {"1,inf,60,1", false, 0, 0, 0, 0},
      {"1,45 ,60,1", false, 0, 0, 0, 0},  // blank before a separator
      {"1,45,5,0,60,1", true, 1, 45, 5, 0},  // a comma decimal reads as more fields
      {"1,+-4,60,1", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
      {"garbage", false, 0, 0, 0, 0},
  };
  // Spaces before a number, a plus sign and exponents are accepted, and whatever follows the
  // fourth number is ignored. The ranges are checked per field, so a peak below the average still
  // counts.
  for (const Case& c : cases) {
    NoiseResult r;
    // Set beforehand so that the check at the end of the loop proves a parsed line clears the
    // flag.
    r.silent = true;
    ASSERT_EQ(NoiseStore::parseLine(c.line, r), c.counts) << c.line;
    if (!c.counts) continue;
    EXPECT_EQ(r.t, c.t) << c.line;
    EXPECT_DOUBLE_EQ(r.avgDb, c.avg) << c.line;
    EXPECT_DOUBLE_EQ(r.peakDb, c.peak) << c.line;
    EXPECT_EQ(r.seconds, c.secs) << c.line;
    EXPECT_FALSE(r.silent) << c.line;
  }
  // One decimal is kept. 61.25 is exact in binary and thus a true tie, which goes to the even
  // digit: 61.2, not 61.3.
  EXPECT_EQ(NoiseStore::formatLine(row(1700000000, 45.54, 61.25, 30)), "1700000000,45.5,61.2,30\n");
}

TEST(NoiseStore, DefaultPathIsInTheDataFolder) {
  EXPECT_EQ(NoiseStore::defaultPath(), dataDir() + "/noise.csv");
}

TEST(NoiseStore, AddCreatesFoldersWritesPrivatelyAndLoadsBack) {
  test::TempDir dir;
  // Neither a nor b exists yet. Loading must cope with that and give no rows; the first add has to
  // create both.
  NoiseStore store(dir.file("a/b/noise.csv"));
  EXPECT_TRUE(store.load().empty());
  NoiseResult r = row(1000, 41.25, 72.0, 5);
  r.silent = true;
  ASSERT_TRUE(store.add(r));
  ASSERT_TRUE(store.add(row(1001)));
  EXPECT_EQ(slurp(store.path()), "1000,41.2,72.0,5\n1001,50.0,60.0,10\n");
  struct stat st {};
  ASSERT_EQ(::stat(store.path().c_str(), &st), 0);
  // Only the owner may read or write the file; the mask strips the file type bits from st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto rows = store.load();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].t, 1000);
  EXPECT_FALSE(rows[0].silent) << "the silent flag is not stored";
  EXPECT_EQ(rows[1].seconds, 10);
}

TEST(NoiseStore, DamagedLinesAreSkippedAndDroppedByTheNextAdd) {
  test::TempDir dir;
  NoiseStore store(dir.file("noise.csv"));
  ASSERT_TRUE(fsx::writeAll(store.path(),
                            "100,40.0,50.0,3\n"
                            "101,40.0,300.0,3\n"
                            "102,40.0,50.0\n"
                            "103,41.0,51.0,4\r\n"
                            "99999999999999999999999,1,1,1\n"
                            "104,42.0,52.0,5"));  // no final line feed: still a full line
  auto rows = store.load();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].t, 100);
  EXPECT_EQ(rows[1].t, 103);
  EXPECT_EQ(rows[2].t, 104);

  ASSERT_TRUE(store.add(row(105)));
  // The rewrite also normalises the rows it keeps: the carriage return after 103 is gone, and 104
  // has gained its line feed, without which 105 would run into it.
  EXPECT_EQ(slurp(store.path()),
            "100,40.0,50.0,3\n103,41.0,51.0,4\n104,42.0,52.0,5\n105,50.0,60.0,10\n");
}

TEST(NoiseStore, AddKeepsThirtyDaysAndAtMost2000Rows) {
  test::TempDir dir;
  NoiseStore store(dir.file("noise.csv"));
  const std::int64_t T = 1700000000;
  std::string text;
  // 2592000 is 30 * 86400 seconds. The cutoff counts back from the time of the row being added,
  // not from the system clock, so a fixed T works.
  text += NoiseStore::formatLine(row(T - 2592000 - 1));  // one second too old
  text += NoiseStore::formatLine(row(T - 2592000));      // exactly 30 days: kept
  text += NoiseStore::formatLine(row(T + 50));           // from a clock that went back: kept
  ASSERT_TRUE(fsx::writeAll(store.path(), text));
  ASSERT_TRUE(store.add(row(T)));
  auto rows = store.load();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].t, T - 2592000);
  EXPECT_EQ(rows[1].t, T + 50);
  EXPECT_EQ(rows[2].t, T) << "order of addition is kept";

  text.clear();
  for (int i = 0; i < 2000; ++i) text += NoiseStore::formatLine(row(T + i));
  ASSERT_TRUE(fsx::writeAll(store.path(), text));
  // This would be row 2001. All rows are well inside the 30 days, so only the row limit can remove
  // the first one.
  ASSERT_TRUE(store.add(row(T + 2000)));
  rows = store.load();
  ASSERT_EQ(rows.size(), 2000u);
  EXPECT_EQ(rows.front().t, T + 1) << "the oldest row gives way";
  EXPECT_EQ(rows.back().t, T + 2000);
}

// Taking 30 days from a time this close to the smallest int64 would overflow, which is undefined
// for signed integers.
TEST(NoiseStore, ExtremeTimeDoesNotOverflowTheCutoff) {
  test::TempDir dir;
  NoiseStore store(dir.file("noise.csv"));
  ASSERT_TRUE(store.add(row(5)));
  // A caller's time near the bottom of int64 keeps everything instead of
  // wrapping around to a cutoff in the far future.
  ASSERT_TRUE(store.add(row(std::numeric_limits<std::int64_t>::min() + 10)));
  auto rows = store.load();
  ASSERT_EQ(rows.size(), 1u) << "the stored row stays; the new one has no valid time";
  EXPECT_EQ(rows[0].t, 5);
}

TEST(NoiseStore, UnreadableFileIsNotRewritten) {
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    NoiseStore store(dir.file("noise.csv"));
    std::string skip;
    // Some cases cannot be set up everywhere. The helper then has to give a reason, which is
    // printed so the gap does not pass unnoticed.
    if (!test::placeUnreadable(c.kind, store.path(), "100,50.0,60.0,10\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    const std::string before = test::kindAt(store.path());
    EXPECT_TRUE(store.read().unreadable);
    EXPECT_TRUE(store.load().empty());
    // Adding must fail here: a rewrite based on rows that could not be read would replace the
    // history with a single line.
    EXPECT_FALSE(store.add(row(101)));
    EXPECT_EQ(test::kindAt(store.path()), before);
    EXPECT_FALSE(fsx::exists(store.path() + ".bad"));
    // Access is given back while the temporary folder still exists; dir is destroyed at the end of
    // each round.
    test::restoreAccess(store.path());
  }
}

// Lines the rewrite would drop, or a file over the limit, are kept beside the
// fresh file; the good rows carry on.
TEST(NoiseStore, BadContentIsSetAside) {
  const std::string good = "100,50.0,60.0,10\n";
  std::string big;
  while (big.size() <= NoiseStore::kMaxBytes) big += good;
  const struct Case {
    const char* name;
    std::string text;
    std::size_t keptRows;
    bool asideOnRead;  // set aside as soon as it is read
  } cases[] = {
      {"a peak out of range", good + "101,50.0,300.0,10\n", 1, false},
      {"garbage", "\x01\x02\x03 noise\n\xff\n", 0, false},
      {"over the limit", big, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    NoiseStore store(dir.file("noise.csv"));
    ASSERT_TRUE(fsx::writeAll(store.path(), c.text));
    // Reading alone leaves a file with bad lines in place and returns its good rows. A file over
    // the limit yields no rows, though each of its lines is valid, and is moved at once.
    EXPECT_EQ(store.load().size(), c.asideOnRead ? 0u : c.keptRows);
    EXPECT_EQ(fsx::exists(store.path() + ".bad"), c.asideOnRead);
    ASSERT_TRUE(store.add(row(200)));
    // The copy holds the original text byte for byte, including the good lines that also live on
    // in the new file.
    EXPECT_EQ(slurp(store.path() + ".bad"), c.text);
    EXPECT_EQ(store.load().size(), c.keptRows + 1);
    EXPECT_EQ(store.read().skipped, 0);
  }
  // A clean file is rewritten without a copy aside.
  test::TempDir dir;
  NoiseStore store(dir.file("noise.csv"));
  // A stray carriage return and an empty line do not count as damage, so they cause no copy.
  ASSERT_TRUE(fsx::writeAll(store.path(), good + "\r\n\n"));
  ASSERT_TRUE(store.add(row(200)));
  EXPECT_FALSE(fsx::exists(store.path() + ".bad"));
}

TEST(NoiseStore, ClearRemovesTheFile) {
  test::TempDir dir;
  NoiseStore store(dir.file("noise.csv"));
  EXPECT_TRUE(store.clear()) << "nothing to remove";
  ASSERT_TRUE(store.add(row(100)));
  EXPECT_TRUE(store.clear());
  EXPECT_FALSE(fsx::exists(store.path()));
  EXPECT_TRUE(store.load().empty());
}

TEST(NoiseStore, NumbersIgnoreADecimalCommaLocale) {
  if (!std::setlocale(LC_ALL, "vi_VN.UTF-8")) GTEST_SKIP() << "vi_VN.UTF-8 is not available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Confirms that this locale really prints a decimal comma; otherwise the rest would pass without
  // testing anything.
  EXPECT_STREQ(probe, "1,5");
  test::TempDir dir;
  NoiseStore store(dir.file("noise.csv"));
  bool added = store.add(row(1700000000, 45.5, 61.25, 30));
  std::string text = slurp(store.path());
  auto rows = store.load();
  // The locale belongs to the whole process. Results are collected first and asserted only after
  // this reset, because a failed ASSERT returns early and would leave the comma locale to later
  // tests.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(added);
  EXPECT_EQ(text, "1700000000,45.5,61.2,30\n");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_DOUBLE_EQ(rows[0].avgDb, 45.5);
  EXPECT_DOUBLE_EQ(rows[0].peakDb, 61.2);
}

}  // namespace
}  // namespace vl
