#pragma once
// Per-app load over a sliding window of process lists, the app table's sort
// order and the path helpers behind the app icons.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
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

  struct Tick {
    std::int64_t t = 0;
    std::map<std::string, AppLoad> apps;  // per-sample sums, by name
    bool hot = false;
  };

  // A process's start time comes from its sample; startTimeOf is asked only
  // for a sample without one (startTime 0). The default asks nothing, so the
  // engine reads no files: such a process keeps start time 0 (unknown), and
  // an end request for it is refused.
  explicit TopTracker(std::int32_t windowSeconds = 600, StartTimeFn startTimeOf = {});

  // Adds one sample's process list and ages the window.
  void add(std::int64_t unixTime, const std::vector<ProcSample>& processes, bool hot);
  // Window rows, highest score first.
  std::vector<AppLoad> computeAll() const;
  // The first min(n, rows) rows; recomputed only after an add.
  std::vector<AppLoad> top(std::size_t n) const;

  std::size_t tickCount() const { return ticks_.size(); }

 private:
  std::int32_t windowSeconds_;
  std::deque<Tick> ticks_;
  mutable std::vector<AppLoad> cache_;
  mutable bool cacheValid_ = false;
  StartTimeFn startTimeOf_;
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
