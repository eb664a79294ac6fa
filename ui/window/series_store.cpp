/*
 * Turns snapshots into time series and hands them to the charts. record() runs in two halves: the
 * sparkline values are taken on each call, the timed series after at least 30 seconds. Each timed
 * series stays in time order, which lets trimming work from the ends alone. updateGraphs()
 * compares the newest point and the chosen range with what each chart was last given, and copies
 * the series over when either differs.
 */
#include "ui/window/series_store.h"

#include <QTime>

#include <utility>
#include <vector>

#include "ui/common/battery_chart.h"
#include "ui/common/perf_chart.h"
#include "ui/common/sparkline.h"
#include "ui/common/texts.h"

namespace vl {

namespace {
constexpr std::int64_t kPerfGapS = 30;
constexpr std::int64_t kKeepS = 86400;
constexpr std::int64_t kSelfWindowMs = 300000;
constexpr double kSelfAvgMinS = 120;
constexpr size_t kSparkMax = 60;
constexpr double kMiB = 1048576.0;

// A point at exactly now stays; the loop may stop at the first one that fits because the series is
// in time order.
template <typename Point>
void dropNewerThan(std::deque<Point>& series, std::int64_t now) {
  while (!series.empty() && series.back().t > now) series.pop_back();
}

template <typename Point>
void dropOlderThan(std::deque<Point>& series, std::int64_t now) {
  while (!series.empty() && now - series.front().t > kKeepS) series.pop_front();
}

template <typename Point>
std::vector<Point> toVector(const std::deque<Point>& series) {
  return std::vector<Point>(series.begin(), series.end());
}
}  // namespace

SeriesStore::SeriesStore(Deps deps) : deps_(std::move(deps)) {}

void SeriesStore::attachSparkline(std::size_t i, Sparkline* line) {
  if (i < sparklines_.size()) sparklines_[i] = line;
}

// No newest time or range is ever -1 in normal use, and an empty series counts as 0, so even a
// chart without points is fed once.
void SeriesStore::forgetFed() {
  batteryFedAt_ = perfFedAt_ = -1;
  batteryHoursFed_ = perfHoursFed_ = -1;
}

void SeriesStore::record(const Snapshot& snap) {
  // Here and below, -1 stands for unknown.
  double ramPct = -1;
  if (snap.load.ramUsed.has() && snap.load.ramTotal.has() && *snap.load.ramTotal.value != 0)
    ramPct = static_cast<double>(*snap.load.ramUsed.value) * 100.0 /
             static_cast<double>(*snap.load.ramTotal.value);
  double diskPct = -1;
  // With 100 of 400 GB free this gives (1 - 0.25) * 100 = 75 percent used.
  if (snap.load.diskFree.has() && snap.load.diskTotal.has() && *snap.load.diskTotal.value != 0)
    diskPct = (1.0 - static_cast<double>(*snap.load.diskFree.value) /
                         static_cast<double>(*snap.load.diskTotal.value)) *
              100.0;
  // The processor's own reading is preferred, then the zone's, then the battery's.
  double temp = -1;
  if (auto c = finiteValue(snap.thermal.cpuC))
    temp = *c;
  else if (auto z = finiteValue(snap.thermal.zoneC))
    temp = *z;
  else if (auto b = finiteValue(snap.battery.tempC))
    temp = *b;
  const std::optional<double> batteryPct = finiteValue(snap.battery.percent);

  const double spark[4] = {batteryPct ? *batteryPct : -1, temp, ramPct, diskPct};
  for (size_t i = 0; i < sparkValues_.size(); ++i) {
    // Unknown values leave no gap in the list, and a temperature below zero is skipped in the same
    // way.
    if (spark[i] < 0) continue;
    std::deque<double>& list = sparkValues_[i];
    list.push_back(spark[i]);
    while (list.size() > kSparkMax) list.pop_front();
    if (sparklines_[i]) sparklines_[i]->push(spark[i]);
  }

  const std::int64_t nowMs = deps_.wallMs();
  const std::int64_t now = nowMs / 1000;
  if (!perfSeries_.empty()) {
    // After a point at second 100, a call at 129 ends here and one at 130 goes on. The battery
    // series and the self readings wait on this too.
    const std::int64_t age = now - perfSeries_.back().t;
    // A clock set back makes the age negative: the points "from the future"
    // go, so the series stays in time order and the new point is taken.
    if (age >= 0 && age < kPerfGapS) return;
  }
  dropNewerThan(batterySeries_, now);
  dropNewerThan(chargingSeries_, now);
  dropNewerThan(perfSeries_, now);

  // Charge and charging state are added as a pair with the same time, or not at all; an unknown
  // charging state counts as not charging.
  if (batteryPct) {
    batterySeries_.push_back(TracePoint{now, *batteryPct});
    const bool charging = snap.battery.charging.valueOr(false);
    chargingSeries_.push_back(TracePoint{now, charging ? 1.0 : 0.0});
  }
  const double cpu = finiteValue(snap.load.cpuPercent).value_or(-1);

  SelfUsage u;
  const bool read = deps_.selfReader(u);
  // If the reading fails, the earlier figures stay and go into the new sample.
  if (read) {
    // Needs an earlier reading and a clock that has moved on, so the span is never zero or
    // negative.
    if (selfPrev_ && selfPrevAtMs_ < nowMs)
      selfCpu_ = selfCpuPercent(*selfPrev_, u, static_cast<double>(nowMs - selfPrevAtMs_) / 1000.0);
    selfPrev_ = u;
    selfPrevAtMs_ = nowMs;
    // After a clock set back the kept readings would give a negative span:
    // start the window again.
    if (!selfWindow_.empty() && selfWindow_.back().ms > nowMs) selfWindow_.clear();
    selfWindow_.push_back(SelfTick{nowMs, u.cpuSeconds});
    while (selfWindow_.size() >= 2 && nowMs - selfWindow_.front().ms > kSelfWindowMs)
      selfWindow_.pop_front();
    const double span = static_cast<double>(nowMs - selfWindow_.front().ms) / 1000.0;
    // With readings 30 seconds apart the fifth is the first to span 120 seconds; until then the
    // average is unknown.
    if (span >= kSelfAvgMinS) {
      SelfUsage oldest;
      oldest.cpuSeconds = selfWindow_.front().cpuSeconds;
      selfCpuAvg_ = selfCpuPercent(oldest, u, span);
    } else {
      selfCpuAvg_ = -1;
    }
    selfMb_ = static_cast<double>(u.memBytes) / kMiB;
  }

  perfSeries_.push_back(PerfSample{now, cpu, ramPct, temp, diskPct, selfCpu_, selfMb_});

  dropOlderThan(batterySeries_, now);
  dropOlderThan(chargingSeries_, now);
  dropOlderThan(perfSeries_, now);
}

void SeriesStore::updateGraphs(BatteryChart* battery, PerfChart* perf, const QString& tempSource) {
  const std::int64_t now = deps_.wallMs() / 1000;
  const std::int64_t newestPerf = perfSeries_.empty() ? 0 : perfSeries_.back().t;
  const std::int64_t newestBattery = batterySeries_.empty() ? 0 : batterySeries_.back().t;
  // Worked out apart from the battery chart, so either can be fed alone; a null chart is never
  // due.
  const bool perfDue = perf && (newestPerf != perfFedAt_ || perfHours_ != perfHoursFed_);

  if (battery && (newestBattery != batteryFedAt_ || batteryHours_ != batteryHoursFed_)) {
    batteryFedAt_ = newestBattery;
    batteryHoursFed_ = batteryHours_;
    battery->setData(toVector(batterySeries_), toVector(chargingSeries_),
                     now - static_cast<std::int64_t>(batteryHours_) * 3600, now);
  }
  if (perfDue) {
    // Noted at the feed, so a repeated call with no new sample and the same range copies nothing.
    perfFedAt_ = newestPerf;
    perfHoursFed_ = perfHours_;
    perf->setLabels(T("perf.self"), T("perf.cpusub"), T("perf.temp"), T("ov.disk"), tempSource,
                    T("perf.limitcpu"), T("perf.limitram"));
    perf->caption = T("perf.updated").arg(QTime::currentTime().toString(QStringLiteral("HH:mm")));
    perf->update();
    perf->setData(toVector(perfSeries_), now - static_cast<std::int64_t>(perfHours_) * 3600, now);
  }
}

}  // namespace vl
