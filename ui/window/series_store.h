#pragma once
// The recent history the charts draw, kept in memory only: battery charge and
// charging state, and one performance sample at most every 30 seconds with
// the monitor's own CPU and memory cost, each for the last 24 hours; also the
// last values of the four sparkline figures. It records every view whatever
// page is shown, and feeds the charts it is handed when something new is
// there or their time range changed. It outlives the interface's rebuilds;
// the charts do not.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "core/readings.h"
#include "engine/self_monitor.h"
#include "engine/trace.h"
#include "ui/common/perf_chart.h"
#include "ui/window/window_deps.h"

class QString;

namespace vl {

class BatteryChart;
class Sparkline;

class SeriesStore {
 public:
  // The machine's own by default, as in WindowDeps.
  struct Deps {
    std::function<std::int64_t()> wallMs = wallClockMs;  // ms since 1970
    std::function<bool(SelfUsage&)> selfReader = [](SelfUsage& u) { return readSelfUsage(u); };
  };
  struct SelfTick {
    std::int64_t ms;
    double cpuSeconds;
  };

  explicit SeriesStore(Deps deps);

  // Appends what the snapshot of a new view holds.
  void record(const Snapshot& snap);
  // Hands the series to the charts that exist (null: not built or not
  // shown); `tempSource` is where the shown temperature comes from.
  void updateGraphs(BatteryChart* battery, PerfChart* perf, const QString& tempSource);
  // New charts were built: the next feed gives them everything.
  void forgetFed();
  // A range chip: 1 or 24 hours for the battery chart, 1, 6 or 24 for the
  // performance chart; the next feed follows it.
  void setBatteryHours(std::int32_t hours) { batteryHours_ = hours; }
  void setPerfHours(std::int32_t hours) { perfHours_ = hours; }
  // A sparkline for list i (battery, temperature, memory, disk); none is
  // attached in this program.
  void attachSparkline(std::size_t i, Sparkline* line);

  std::int32_t batteryHours() const { return batteryHours_; }
  std::int32_t perfHours() const { return perfHours_; }
  // Own CPU percent between the last two readings, over the last 5 minutes
  // (once 2 minutes of readings exist), and own memory in MB; -1 unknown.
  double selfCpu() const { return selfCpu_; }
  double selfCpuAvg() const { return selfCpuAvg_; }
  double selfMb() const { return selfMb_; }

  const std::deque<TracePoint>& batterySeries() const { return batterySeries_; }
  const std::deque<TracePoint>& chargingSeries() const { return chargingSeries_; }
  const std::deque<PerfSample>& perfSeries() const { return perfSeries_; }
  const std::deque<SelfTick>& selfWindow() const { return selfWindow_; }
  // Battery percent, temperature, memory percent, disk percent.
  const std::array<std::deque<double>, 4>& sparkValues() const { return sparkValues_; }
  // Newest point time handed to each chart; -1 before the first feed.
  std::int64_t batteryFedAt() const { return batteryFedAt_; }
  std::int64_t perfFedAt() const { return perfFedAt_; }

 private:
  Deps deps_;
  std::deque<TracePoint> batterySeries_;
  std::deque<TracePoint> chargingSeries_;
  std::deque<PerfSample> perfSeries_;
  std::int32_t batteryHours_ = 24;
  std::int32_t perfHours_ = 24;
  std::int64_t batteryFedAt_ = -1;
  std::int64_t perfFedAt_ = -1;
  std::int32_t batteryHoursFed_ = -1;
  std::int32_t perfHoursFed_ = -1;
  std::optional<SelfUsage> selfPrev_;
  std::int64_t selfPrevAtMs_ = 0;
  double selfCpu_ = -1;
  double selfMb_ = -1;
  double selfCpuAvg_ = -1;
  std::deque<SelfTick> selfWindow_;
  std::array<std::deque<double>, 4> sparkValues_;
  std::array<Sparkline*, 4> sparklines_{};
};

}  // namespace vl
