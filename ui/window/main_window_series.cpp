// The recent history the charts draw, kept in memory only: battery charge and
// charging state, one performance sample at most every 30 seconds with the
// monitor's own cost, and the chart feed.

#include <QDateTime>
#include <QLabel>
#include <QTime>

#include <vector>

#include "ui/common/battery_chart.h"
#include "ui/common/perf_chart.h"
#include "ui/common/sparkline.h"
#include "ui/common/texts.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {
// Snapshots become the in-memory series behind the charts. Each record() call feeds the sparklines
// first, then passes a 30-second gate, behind which the battery, charging, performance and
// self-usage samples are taken with one shared timestamp. feedGraphs() later copies the series to
// the charts, but only when the newest sample or the chosen span differs from what was last fed.
// The series must stay in time order, because trimming looks only at their ends; points left ahead
// by a clock set back are therefore dropped before new ones are appended.
constexpr std::int64_t kPerfGapS = 30;
constexpr std::int64_t kKeepS = 86400;
constexpr std::int64_t kSelfWindowMs = 300000;
constexpr double kSelfAvgMinS = 120;
constexpr size_t kSparkMax = 60;
constexpr double kMiB = 1048576.0;

// Stops at the first point that is not newer, which is enough for a series in time order. A point
// stamped exactly now stays.
template <typename Point>
void dropNewerThan(std::deque<Point>& series, std::int64_t now) {
  while (!series.empty() && series.back().t > now) series.pop_back();
}

// A point exactly 86400 seconds old is kept; one second more and it goes.
template <typename Point>
void dropOlderThan(std::deque<Point>& series, std::int64_t now) {
  while (!series.empty() && now - series.front().t > kKeepS) series.pop_front();
}

template <typename Point>
std::vector<Point> toVector(const std::deque<Point>& series) {
  return std::vector<Point>(series.begin(), series.end());
}
}  // namespace

std::int64_t MainWindow::wallMs() const {
  return deps_.wallMs();
}

void MainWindow::record() {
  double ramPct = -1;
  if (snap.load.ramUsed.has() && snap.load.ramTotal.has() && *snap.load.ramTotal.value != 0)
    ramPct = static_cast<double>(*snap.load.ramUsed.value) * 100.0 /
             static_cast<double>(*snap.load.ramTotal.value);
  double diskPct = -1;
  // Only free space is reported, so the used share is derived: 25 free of 100 gives 75. A zero
  // total leaves -1, the mark for unknown.
  if (snap.load.diskFree.has() && snap.load.diskTotal.has() && *snap.load.diskTotal.value != 0)
    diskPct = (1.0 - static_cast<double>(*snap.load.diskFree.value) /
                         static_cast<double>(*snap.load.diskTotal.value)) *
              100.0;
  double temp = -1;
  // The first finite reading wins, in the order processor, zone, battery, so the source can change
  // from one sample to the next.
  if (auto c = finiteValue(snap.thermal.cpuC))
    temp = *c;
  else if (auto z = finiteValue(snap.thermal.zoneC))
    temp = *z;
  else if (auto b = finiteValue(snap.battery.tempC))
    temp = *b;
  const std::optional<double> batteryPct = finiteValue(snap.battery.percent);

  // The order must match the indexes of sparkValues and sparklines. Negative entries are skipped
  // below, so an unknown reading adds no point.
  const double spark[4] = {batteryPct ? *batteryPct : -1, temp, ramPct, diskPct};
  for (size_t i = 0; i < sparkValues.size(); ++i) {
    if (spark[i] < 0) continue;
    std::deque<double>& list = sparkValues[i];
    list.push_back(spark[i]);
    while (list.size() > kSparkMax) list.pop_front();
    if (sparklines[i]) sparklines[i]->push(spark[i]);
  }

  const std::int64_t nowMs = wallMs();
  const std::int64_t now = nowMs / 1000;
  if (!perfSeries.empty()) {
    // With the last sample at 1000, a call at 1029 returns here and one at 1030 goes on. A call at
    // 990 also goes on, and the point at 1000 is then removed.
    const std::int64_t age = now - perfSeries.back().t;
    // A clock set back makes the age negative: the points "from the future"
    // go, so the series stays in time order and the new point is taken.
    if (age >= 0 && age < kPerfGapS) return;
  }
  dropNewerThan(batterySeries, now);
  dropNewerThan(chargingSeries, now);
  dropNewerThan(perfSeries, now);

  if (batteryPct) {
    // Charge and charging state are appended together or not at all, so the two series keep
    // matching timestamps. An unknown charging state is stored as not charging.
    batterySeries.push_back(TracePoint{now, *batteryPct});
    const bool charging = snap.battery.charging.valueOr(false);
    chargingSeries.push_back(TracePoint{now, charging ? 1.0 : 0.0});
  }
  const double cpu = finiteValue(snap.load.cpuPercent).value_or(-1);

  SelfUsage u;
  const bool read = deps_.selfReader(u);
  if (read) {
    // The rate needs an earlier reading and a positive span; otherwise the previous selfCpu
    // stands. A failed read likewise leaves the earlier figures, which the sample below reuses.
    if (selfPrev && selfPrevAtMs < nowMs)
      selfCpu = selfCpuPercent(*selfPrev, u, static_cast<double>(nowMs - selfPrevAtMs) / 1000.0);
    selfPrev = u;
    selfPrevAtMs = nowMs;
    // After a clock set back the kept readings would give a negative span:
    // start the window again.
    if (!selfWindow.empty() && selfWindow.back().ms > nowMs) selfWindow.clear();
    selfWindow.push_back(SelfTick{nowMs, u.cpuSeconds});
    // The reading just added has age 0, so the window is never emptied and front() stays valid.
    while (selfWindow.size() >= 2 && nowMs - selfWindow.front().ms > kSelfWindowMs)
      selfWindow.pop_front();
    const double span = static_cast<double>(nowMs - selfWindow.front().ms) / 1000.0;
    // An average over a short span would be jumpy. With readings exactly 30 seconds apart, the
    // fifth is the first to span 120 seconds; until then the value is -1.
    if (span >= kSelfAvgMinS) {
      SelfUsage oldest;
      oldest.cpuSeconds = selfWindow.front().cpuSeconds;
      selfCpuAvg = selfCpuPercent(oldest, u, span);
    } else {
      selfCpuAvg = -1;
    }
    selfMb = static_cast<double>(u.memBytes) / kMiB;
  }

  perfSeries.push_back(PerfSample{now, cpu, ramPct, temp, diskPct, selfCpu, selfMb});

  dropOlderThan(batterySeries, now);
  dropOlderThan(chargingSeries, now);
  dropOlderThan(perfSeries, now);
}

void MainWindow::updateGraphs() {
  feedGraphs(batteryChart, perfChart, tileValues[1]);
}

void MainWindow::feedGraphs(BatteryChart* battery, PerfChart* perf, const QLabel* tempValue) {
  const std::int64_t now = wallMs() / 1000;
  const std::int64_t newestPerf = perfSeries.empty() ? 0 : perfSeries.back().t;
  const std::int64_t newestBattery = batterySeries.empty() ? 0 : batterySeries.back().t;
  // The fed markers belong to the window, not to a chart, so a chart that replaces another gets
  // its data only once a marker differs. A null chart leaves its markers untouched.
  const bool perfDue = perf && (newestPerf != perfFedAt || perfHours != perfHoursFed);

  if (battery && (newestBattery != batteryFedAt || batteryHours != batteryHoursFed)) {
    batteryFedAt = newestBattery;
    batteryHoursFed = batteryHours;
    // The left edge is counted back from now, not from the newest point: 6 hours starts the axis
    // 21600 seconds ago, even if the samples stop earlier.
    battery->setData(toVector(batterySeries), toVector(chargingSeries),
                     now - static_cast<std::int64_t>(batteryHours) * 3600, now);
  }
  if (perfDue) {
    perfFedAt = newestPerf;
    perfHoursFed = perfHours;
    perf->setLabels(T("perf.self"), T("perf.cpusub"), T("perf.temp"), T("ov.disk"),
                    tempValue ? tempValue->toolTip() : QString(), T("perf.limitcpu"),
                    T("perf.limitram"));
    perf->caption = T("perf.updated").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")));
    perf->update();
    perf->setData(toVector(perfSeries), now - static_cast<std::int64_t>(perfHours) * 3600, now);
  }
}

}  // namespace vl
