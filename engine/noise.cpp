/*
 * Reduces microphone samples to decibel figures, keeps a live window of them and stores finished
 * measurements as text lines. LevelMeter gathers samples into blocks, reports each block's level
 * through onLevel and sums the blocks up in result. LiveLevels takes levels one at a time and
 * hands out copies under its lock. NoiseStore holds no rows between calls: reading parses the
 * whole file, and add reads it, appends, trims and rewrites it.
 */
#include "engine/noise.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <limits>
#include <system_error>

#include "core/data_file.h"
#include "core/fsx.h"
#include "core/numfmt.h"

namespace vl {

// Tested from the top down, so the first match is the highest level; NaN fails every test and
// gives 0.
int noiseLevelOf(double db) {
  if (db >= 70.0) return 3;
  if (db >= 55.0) return 2;
  if (db >= 40.0) return 1;
  return 0;
}

double estimateDb(double dbfs) { return std::clamp(dbfs + 120.0, 20.0, 110.0); }

double meanSquareDb(double meanSquare) {
  // The floor keeps log10 away from zero: pure silence gives -120 + 120 = 0, which the clamp lifts
  // to 20. A mean square of 0.0001 gives -40 + 120 = 80.
  const double m = std::max(meanSquare, 1e-12);
  return std::clamp(20.0 * std::log10(std::sqrt(m)) + 120.0, 20.0, 110.0);
}

// ---------------------------------------------------------------- meter

LevelMeter::LevelMeter(int sampleRate)
    : rate_(sampleRate > 0 ? sampleRate : 16000), blockSize_(std::max(1, rate_ / 10)) {}

// The open block carries over between calls, so buffers may have any length. At 16000 Hz a block
// closes after 1600 samples; a rest that never fills one is left out of the averages.
void LevelMeter::feed(const std::int16_t* samples, std::size_t count) {
  if (!samples) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::int16_t s = samples[i];
    // Set per sample, so even a sound in an unfinished block keeps the result from being silent.
    if (s != 0) nonZero_ = true;
    const double x = s / 32768.0;
    blockSumSq_ += x * x;
    ++inBlock_;
    if (inBlock_ == blockSize_) {
      const double ms = blockSumSq_ / blockSize_;
      sumMeanSq_ += ms;
      maxMeanSq_ = std::max(maxMeanSq_, ms);
      ++blocks_;
      inBlock_ = 0;
      blockSumSq_ = 0;
      if (onLevel) onLevel(meanSquareDb(ms));
    }
  }
}

bool LevelMeter::result(NoiseResult& r) const {
  if (blocks_ <= 0) return false;
  // Averages power, not decibels: blocks of 80 and 60 dB have mean squares 0.0001 and 0.000001,
  // which average to about 77 dB, not 70.
  r.avgDb = meanSquareDb(sumMeanSq_ / blocks_);
  r.peakDb = meanSquareDb(maxMeanSq_);
  // Whole seconds only: 25 blocks give 2.
  r.seconds = blocks_ / 10;
  r.silent = !nonZero_;
  return true;
}

// ---------------------------------------------------------------- live window

void LiveLevels::push(double db) {
  // A double beyond float's range does not convert defined; keep it finite.
  const float f = std::isfinite(db) ? static_cast<float>(std::clamp(db, -double(FLT_MAX), double(FLT_MAX)))
                                    : static_cast<float>(db);
  std::lock_guard<std::mutex> lock(mu_);
  values_.push_back(f);
  while (values_.size() > kMaxValues) values_.pop_front();
  energy_ += std::pow(10.0, db / 10.0);
  // The first value replaces the initial 0, which would otherwise win over negative levels.
  max_ = count_ == 0 ? db : std::max(max_, db);
  last_ = db;
  ++count_;
}

LiveStats LiveLevels::snapshot() const {
  // One lock around all the copies, so the values and figures belong to the same moment.
  std::lock_guard<std::mutex> lock(mu_);
  LiveStats s;
  s.values.assign(values_.begin(), values_.end());
  s.last = last_;
  s.maxDb = max_;
  s.count = count_;
  s.avgDb = count_ > 0 ? 10.0 * std::log10(energy_ / count_) : 0.0;
  return s;
}

void LiveLevels::reset() {
  std::lock_guard<std::mutex> lock(mu_);
  values_.clear();
  energy_ = 0;
  max_ = 0;
  last_ = 0;
  count_ = 0;
}

// ---------------------------------------------------------------- store

namespace {

// A small, locale-free reading of "%lld,%lf,%lf,%d": each number may follow
// blanks and carry a sign; a number that does not fit its type fails the
// line instead of wrapping.
class Scan {
 public:
  explicit Scan(const std::string& s) : p_(s.data()), end_(s.data() + s.size()) {}

  template <typename Int>
  bool integer(Int& out) {
    skipBlanks();
    const char* start = p_;
    if (p_ < end_ && *p_ == '+') {
      // from_chars takes a minus but no plus, so the plus is stepped over here; "+-5" must then be
      // refused by hand.
      ++start;
      if (start < end_ && *start == '-') return false;
    }
    Int v{};
    auto res = std::from_chars(start, end_, v);
    if (res.ec != std::errc()) return false;
    out = v;
    p_ = res.ptr;
    return true;
  }

  bool real(double& out) {
    skipBlanks();
    const char* start = p_;
    if (p_ < end_ && *p_ == '+') {
      ++start;
      if (start < end_ && *start == '-') return false;
    }
    double v = 0;
    auto res = std::from_chars(start, end_, v, std::chars_format::general);
    if (res.ec != std::errc()) return false;
    out = v;
    p_ = res.ptr;
    return true;
  }

  // Skips no blanks, so "5 ,40" fails at the comma while "5, 40" parses.
  bool literal(char c) {
    if (p_ < end_ && *p_ == c) {
      ++p_;
      return true;
    }
    return false;
  }

 private:
  void skipBlanks() {
    while (p_ < end_ && (*p_ == ' ' || (*p_ >= '\t' && *p_ <= '\r'))) ++p_;
  }
  const char* p_;
  const char* end_;
};

bool dbInRange(double v) { return v >= 0.0 && v <= 200.0; }  // false for NaN

}  // namespace

NoiseStore::NoiseStore(std::string path) : path_(std::move(path)) {}

std::string NoiseStore::defaultPath() { return fsx::join(dataDir(), "noise.csv"); }

bool NoiseStore::parseLine(const std::string& line, NoiseResult& out) {
  Scan sc(line);
  long long t = 0;
  double avg = 0, peak = 0;
  std::int32_t secs = 0;
  // Text after the fourth number is ignored, so a line ending in a carriage return still counts.
  if (!sc.integer(t) || !sc.literal(',') || !sc.real(avg) || !sc.literal(',') || !sc.real(peak) ||
      !sc.literal(',') || !sc.integer(secs)) {
    return false;
  }
  // real() also accepts "nan" and "inf"; the range test rejects them.
  if (t < 1 || !dbInRange(avg) || !dbInRange(peak)) return false;
  out = NoiseResult{};
  out.t = t;
  out.avgDb = avg;
  out.peakDb = peak;
  out.seconds = secs;
  out.silent = false;
  return true;
}

std::string NoiseStore::formatLine(const NoiseResult& r) {
  std::string s = fmtInt(r.t);
  s += ',';
  s += formatFixed(1, r.avgDb);
  s += ',';
  s += formatFixed(1, r.peakDb);
  s += ',';
  s += fmtInt(r.seconds);
  s += '\n';
  return s;
}

namespace {

NoiseRead parseAll(const std::string& text) {
  NoiseRead read;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    // A last line without a line feed runs to the end of the text; pos then passes the size and
    // the loop ends.
    if (nl == std::string::npos) nl = text.size();
    NoiseResult r;
    if (NoiseStore::parseLine(text.substr(pos, nl - pos), r)) {
      read.rows.push_back(r);
    } else if (nl > pos && !(nl == pos + 1 && text[pos] == '\r')) {
      // Empty lines and a lone carriage return are not counted, so they never cause the file to be
      // set aside.
      ++read.skipped;
    }
    pos = nl + 1;
  }
  return read;
}

}  // namespace

NoiseRead NoiseStore::read() const {
  DataFile file = loadDataFile(path_, kMaxBytes, nullptr);
  if (file.state == DataFile::Read) return parseAll(file.bytes);
  NoiseRead none;
  none.unreadable = file.state == DataFile::Unreadable;
  return none;
}

std::vector<NoiseResult> NoiseStore::load() const { return read().rows; }

bool NoiseStore::add(const NoiseResult& r) {
  NoiseRead old = read();
  if (old.unreadable) return false;  // there but unreadable: rewriting would lose the history
  // Must come before the rewrite; if the damaged file cannot be set aside, nothing is written.
  if (old.skipped > 0 && !setAsideDataFile(path_, ErrCode::FormatBad, nullptr)) return false;
  std::vector<NoiseResult> rows = std::move(old.rows);
  rows.push_back(r);

  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  // The test avoids signed overflow for a very low time. With r.t = 2592100 the cutoff is 100: a
  // row at 100 stays, one at 99 goes.
  const std::int64_t cutoff = r.t < lowest + kKeepSeconds ? lowest : r.t - kKeepSeconds;
  rows.erase(std::remove_if(rows.begin(), rows.end(), [cutoff](const NoiseResult& x) { return x.t < cutoff; }),
             rows.end());
  // Drops from the front, so the new row, added last, stays.
  if (rows.size() > kMaxRows) rows.erase(rows.begin(), rows.end() - kMaxRows);

  std::string out;
  // A line such as "1700000000,54.3,71.9,30" takes 24 bytes with its line feed; 28 a row is only a
  // size estimate.
  out.reserve(rows.size() * 28);
  for (const NoiseResult& x : rows) out += formatLine(x);
  const std::string folder = fsx::parent(path_);
  if (!folder.empty()) fsx::makeDirs(folder);
  return fsx::writeAtomic(path_, out, 0600);
}

bool NoiseStore::clear() {
  if (!fsx::exists(path_)) return true;
  return fsx::removeFile(path_);
}

}  // namespace vl
