#pragma once
// Per-app load over a sliding window of process lists, the app table's sort
// order and the path helpers behind the app icons.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/readings.h"

namespace vl {

// One app: the processes that share a name.
struct AppLoad {
  std::string name;
  std::int32_t count = 0;      // processes (window row: largest count in one sample)
  double cpuPercent = 0;       // of the whole machine
  double gpuPercent = 0;
  double ioBytesPerSec = 0;    // disk read plus write
  std::uint64_t memBytes = 0;  // window row: the peak
  double score = 0;            // window rows only
  bool sustained = false;      // window rows only
  std::vector<std::uint32_t> pids;
  // Start time of each pid (same index), so a later end request can tell
  // that a pid still names the process that was seen; 0 = unknown.
  std::vector<std::uint64_t> startTimes;
};

// One sort key of the app table.
struct SortSpec {
  static constexpr std::int32_t kScore = 0;
  static constexpr std::int32_t kCpu = 1;
  static constexpr std::int32_t kGpu = 2;
  static constexpr std::int32_t kMemory = 3;
  static constexpr std::int32_t kIo = 4;
  static constexpr std::int32_t kName = 5;

  std::int32_t key = kScore;
  bool ascending = false;
};

// Start time of a process in the system's own unit (on Linux field 22 of
// /proc/PID/stat, clock ticks since boot); 0 when it cannot be read.
std::uint64_t processStartTime(std::int32_t pid);

class TopTracker {
 public:
  using StartTimeFn = std::function<std::uint64_t(std::int32_t pid)>;

  // A process's start time comes from its sample; startTimeOf is asked only
  // for a sample without one (startTime 0). The default asks nothing, so the
  // engine reads no files: such a process keeps start time 0 (unknown), and
  // an end request for it is refused.
  explicit TopTracker(std::int32_t windowSeconds = 600, StartTimeFn startTimeOf = {});

  // Adds one sample's process list and ages the window.
  void add(std::int64_t unixTime, const std::vector<ProcSample>& processes, bool hot);
  // Window rows, highest score first (equal scores by name).
  std::vector<AppLoad> computeAll() const;
  // The first min(n, rows) rows; the order is recomputed only after an add.
  std::vector<AppLoad> top(std::size_t n) const;

  std::size_t tickCount() const { return ticks_.size(); }

 private:
  // The window is kept as running figures per app, updated as ticks come
  // and go, so a full sample costs one name look-up per process instead of
  // a walk over every tick.

  // A queue on one vector: apps come and go all the time, and a std::deque
  // per app would cost a block allocation each.
  template <typename T>
  class Fifo {
   public:
    bool empty() const { return head_ == buf_.size(); }
    const T* begin() const { return buf_.data() + head_; }
    const T* end() const { return buf_.data() + buf_.size(); }
    T& front() { return buf_[head_]; }
    const T& front() const { return buf_[head_]; }
    T& back() { return buf_.back(); }
    void push_back(const T& v) { buf_.push_back(v); }
    void pop_back() {
      buf_.pop_back();
      if (empty()) clear();
    }
    void pop_front() {
      ++head_;
      if (empty()) {
        clear();
      } else if (head_ >= 16 && 2 * head_ >= buf_.size()) {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
      }
    }
    void clear() {
      buf_.clear();
      head_ = 0;
    }

   private:
    std::vector<T> buf_;
    std::size_t head_ = 0;
  };

  // One app's sums in one tick.
  struct Entry {
    std::uint64_t seq = 0;  // of its tick
    double cpu = 0;
    double gpu = 0;
    double io = 0;
    std::uint64_t mem = 0;
    std::int32_t count = 0;
    bool hotBusy = false;  // a hot tick with at least 20 % CPU
  };

  // Candidates for the window's largest value, oldest first, values falling.
  template <typename T>
  struct Peak {
    std::uint64_t seq;
    T value;
  };

  // A sum that is added to and subtracted from, with a bound on the rounding
  // gathered since it was last summed afresh from the entries.
  struct RunningSum {
    double sum = 0;
    double drift = 0;
    void add(double v);
    bool closeEnough() const;
  };

  struct App {
    std::string name;
    Fifo<Entry> entries;  // one per tick holding the app, oldest first
    Fifo<Peak<std::int32_t>> countPeaks;
    Fifo<Peak<std::uint64_t>> memPeaks;
    RunningSum cpu, gpu, io;
    std::size_t hotTicks = 0;
    // Of the newest tick holding the app.
    std::vector<std::uint32_t> pids;
    std::vector<std::uint64_t> startTimes;
  };

  struct Tick {
    std::int64_t t = 0;
    std::uint64_t seq = 0;
    bool hot = false;
    std::vector<std::uint32_t> apps;  // ids of the apps it holds
  };

  struct Ranked {
    double score;
    std::uint32_t id;
  };

  std::uint32_t idOf(const std::string& name);
  void evictFront();
  static void resum(App& a);
  std::vector<Ranked> rank() const;
  AppLoad rowOf(const Ranked& r) const;

  std::int32_t windowSeconds_;
  std::deque<Tick> ticks_;
  mutable std::vector<Ranked> cache_;
  mutable bool cacheValid_ = false;
  StartTimeFn startTimeOf_;
  std::uint64_t nextSeq_ = 0;
  std::vector<App> apps_;  // by id; an app without entries is free
  std::vector<std::uint32_t> freeIds_;
  std::unordered_map<std::string, std::uint32_t> ids_;
};

// Stable sort by the specs in order, then by name; unknown keys are skipped.
void sortAppLoads(std::vector<AppLoad>& rows, const std::vector<SortSpec>& specs);

// Path of the process's executable (/proc/PID/exe); empty for pid 0 or on
// failure.
std::string executablePath(std::uint32_t pid);
// The path up to and including the ".app" of the first ".app/Contents/";
// else the path unchanged.
std::string appBundleOf(const std::string& path);

}  // namespace vl
