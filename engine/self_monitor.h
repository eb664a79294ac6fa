#pragma once
// The program's own cost: CPU time and memory read once a minute by the
// sampling thread, a line on standard error when VL_SELFMON asks for it, and
// a warning at most every ten minutes when over budget. The free functions
// hold no state and are also called from the GUI thread.

#include <cstdint>
#include <functional>
#include <string>

#include "core/log.h"

namespace vl {

struct SelfUsage {
  double cpuSeconds = 0;       // user + system CPU time since the process started
  std::uint64_t memBytes = 0;  // private footprint: anonymous memory in RAM and swap
};

// Fills out; false when the CPU time or the memory cannot be read (out is
// then left as it was for the part that failed). The memory is counted as the
// process table counts every process (RssAnon + VmSwap), so both agree.
bool readSelfUsage(SelfUsage& out);
// The same with the memory read from root + "/proc/self" (a fixture tree in
// tests); the CPU time is always this process's own.
bool readSelfUsage(SelfUsage& out, const std::string& root);

// CPU use between two readings in percent of one core; 0 for a span <= 0 or
// CPU time that went backwards.
double selfCpuPercent(const SelfUsage& before, const SelfUsage& after, double seconds);

// Over 200 MiB, or over 2 % CPU shown / 1 % hidden.
bool selfOverBudget(double cpuPercent, std::uint64_t memBytes, bool visible);

// "selfmon: cpu=%.2f%% rss=%.1fMB interval=%dms visible=%d\n" with a decimal
// point whatever the locale.
std::string selfMonLine(double cpuPercent, std::uint64_t memBytes, int intervalMs, bool visible);

// "cpu=<cpu x 100, truncated>e-2% rssMB=<MiB, rounded down>".
std::string selfBudgetDetail(double cpuPercent, std::uint64_t memBytes);

// Whether VL_SELFMON is set, to any value (even empty).
bool selfMonRequested();

// The once-a-minute step of the sampling thread, on monotonic milliseconds.
class SelfMonitor {
 public:
  static constexpr std::int64_t kStepMs = 60000;
  static constexpr std::int64_t kLogGapMs = 600000;

  using ReadFn = std::function<bool(SelfUsage&)>;
  using PrintFn = std::function<void(const std::string&)>;

  // printLines: VL_SELFMON was set when the thread started. read defaults to
  // readSelfUsage, print to writing on standard error.
  explicit SelfMonitor(bool printLines, ReadFn read = {}, PrintFn print = {});

  // Takes the first reading; the first step is due a minute later.
  void start(std::int64_t nowMs);
  bool due(std::int64_t nowMs) const { return nowMs >= nextDueMs_; }
  std::int64_t nextDueMs() const { return nextDueMs_; }

  // Runs the step when due (does nothing otherwise). intervalMs and visible
  // describe the sampling in force; logger may be null (records dropped);
  // unixNow stamps the record.
  void step(std::int64_t nowMs, int intervalMs, bool visible, Logger* logger, std::int64_t unixNow);

 private:
  bool printLines_;
  ReadFn read_;
  PrintFn print_;
  bool havePrev_ = false;
  SelfUsage prev_;
  std::int64_t prevMs_ = 0;
  std::int64_t nextDueMs_ = kStepMs;
  std::int64_t lastLogMs_ = -1000000000;
};

}  // namespace vl
