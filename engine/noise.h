#pragma once
// Noise measuring keeps only decibel figures, never sound: the level classes,
// the meter that reduces 16-bit mono samples to 100 ms loudness blocks, the
// thread-safe window of live levels, and the file of past measurements.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vl {

// 0 below 40 dB, 1 from 40, 2 from 55, 3 from 70.
int noiseLevelOf(double db);

// clamp(dbfs + 120, 20, 110).
double estimateDb(double dbfs);

// The shown level of a mean square m of samples scaled to -1..1:
// clamp(20 * log10(sqrt(max(m, 1e-12))) + 120, 20, 110).
double meanSquareDb(double meanSquare);

struct NoiseResult {
  std::int64_t t = 0;  // unix seconds, set by the caller
  double avgDb = 0;
  double peakDb = 0;
  std::int32_t seconds = 0;  // whole seconds measured
  bool silent = false;       // every sample was 0 (not stored)
};

// Fed on the audio thread, read by the measuring thread only after the
// measurement has returned; it has no lock of its own.
class LevelMeter {
 public:
  explicit LevelMeter(int sampleRate);  // <= 0 means 16000

  // Called with the dB of each finished block; may be empty.
  std::function<void(double)> onLevel;

  void feed(const std::int16_t* samples, std::size_t count);
  // Fills avgDb (power average of the blocks), peakDb, seconds and silent;
  // false, leaving r untouched, when no block finished.
  bool result(NoiseResult& r) const;

  int sampleRate() const { return rate_; }
  int blockSize() const { return blockSize_; }  // a tenth of a second

 private:
  std::int32_t rate_;
  std::int32_t blockSize_;
  std::int64_t inBlock_ = 0;
  double blockSumSq_ = 0;
  bool nonZero_ = false;
  std::int32_t blocks_ = 0;
  double sumMeanSq_ = 0;
  double maxMeanSq_ = 0;
};

struct LiveStats {
  std::vector<float> values;  // oldest first, at most the last 300
  double last = 0;
  double avgDb = 0;  // energy average of every value since the last reset
  double maxDb = 0;
  std::int32_t count = 0;
};

// The live window the noise page draws: pushed from the audio thread,
// snapshotted on the GUI thread.
class LiveLevels {
 public:
  static constexpr std::size_t kMaxValues = 300;

  void push(double db);
  LiveStats snapshot() const;
  void reset();

 private:
  mutable std::mutex mu_;
  std::deque<float> values_;
  double energy_ = 0;
  double max_ = 0;
  double last_ = 0;
  std::int32_t count_ = 0;
};

// "noise.csv": one "time,avg,peak,seconds" line per measurement, numbers in
// the C form whatever the locale, rewritten whole on every addition.
// What a read of the measurements file found.
struct NoiseRead {
  std::vector<NoiseResult> rows;  // valid lines in file order
  std::int32_t skipped = 0;       // non-empty lines that did not count
  bool unreadable = false;        // there but unread: kept, never rewritten
};

class NoiseStore {
 public:
  static constexpr std::int64_t kKeepSeconds = 2592000;  // 30 days
  static constexpr std::size_t kMaxRows = 2000;
  // Far above kMaxRows lines; a larger file is set aside unread.
  static constexpr std::size_t kMaxBytes = 1024u * 1024u;

  explicit NoiseStore(std::string path);
  // dataDir() + "/noise.csv".
  static std::string defaultPath();

  const std::string& path() const { return path_; }

  // Valid lines in file order, silent false; empty when missing or unreadable.
  std::vector<NoiseResult> load() const;
  // The same with what was skipped. A file over kMaxBytes is set aside to
  // "<path>.bad" and reads as empty.
  NoiseRead read() const;
  // Appends r, drops rows older than 30 days before r and all but the last
  // 2000, and rewrites the file (mode 0600). Refuses (false, file untouched)
  // when the file exists but cannot be read, so no history is lost to a
  // passing read error. A file with lines that did not count is set aside
  // first, since the rewrite drops them.
  bool add(const NoiseResult& r);
  // Removes the file; true when it is gone.
  bool clear();

  // One stored line parsed; false for a line that does not count.
  static bool parseLine(const std::string& line, NoiseResult& out);
  // One stored line, with its line feed.
  static std::string formatLine(const NoiseResult& r);

 private:
  std::string path_;
};

}  // namespace vl
