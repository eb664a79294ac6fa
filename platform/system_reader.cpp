#include "platform/system_reader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace vl {

namespace {

constexpr std::int64_t kMaxAmperage = 49999;  // mA; beyond it the gauge's figure is junk

bool usableAmperage(const std::optional<std::int64_t>& a) {
  // Compared without std::abs so INT64_MIN cannot overflow.
  return a && *a >= -kMaxAmperage && *a <= kMaxAmperage;
}

Battery batteryFrom(const BatteryProps& p) {
  Battery b;
  b.present = p.installed.value_or(true);

  const double volts = p.voltageMv ? *p.voltageMv / 1000.0 : 0.0;
  const auto toWh = [volts](const std::optional<double>& mah, Reading<double>& out) {
    if (mah && volts > 0) out.set(*mah / 1000.0 * volts, Source::BatteryGauge, true);
  };
  toWh(p.designMah, b.designWh);
  toWh(p.rawMaxMah, b.fullWh);
  if (!b.fullWh.has()) toWh(p.nominalMaxMah, b.fullWh);
  toWh(p.rawCurrentMah, b.nowWh);

  // Not clamped: a current capacity above the full one reads above 100.
  if (b.nowWh.has() && b.fullWh.has() && *b.fullWh.value > 0)
    b.percent.set(*b.nowWh.value / *b.fullWh.value * 100.0, Source::Derived, true);

  if (p.cycleCount)
    b.cycles.set(static_cast<std::int32_t>(static_cast<std::uint32_t>(*p.cycleCount)),
                 Source::BatteryGauge);
  if (p.temperatureCenti) b.tempC.set(*p.temperatureCenti / 100.0, Source::BatteryGauge);
  if (p.externalConnected) b.onAc.set(*p.externalConnected, Source::BatteryGauge);
  if (p.isCharging) b.charging.set(*p.isCharging, Source::BatteryGauge);

  const bool charging = b.charging.valueOr(false);
  const bool onAc = b.onAc.valueOr(false);
  // A battery the gauge says drains shows its real draw even on AC, so time
  // left and the verdicts see a weak charger losing ground.
  const bool draining = !charging && p.isDischarging.value_or(false);
  if (volts > 0) {
    if (usableAmperage(p.instantAmperageMa)) {
      const double w = volts * static_cast<double>(*p.instantAmperageMa) / 1000.0;
      // On AC and not charging the instant figure keeps its sign.
      const double rate = charging ? std::abs(w) : (onAc && !draining ? w : -std::abs(w));
      b.rateW.set(rate, Source::BatteryGauge, true);
    } else if (usableAmperage(p.amperageMa)) {
      const double w = volts * static_cast<double>(*p.amperageMa) / 1000.0;
      const double rate = charging ? std::abs(w) : (onAc && !draining ? 0.0 : -std::abs(w));
      b.rateW.set(rate, Source::BatteryGauge, true);
    }
  }

  if (onAc && p.adapterWatts && *p.adapterWatts >= 1 && *p.adapterWatts <= 399)
    b.adapterW.set(static_cast<double>(*p.adapterWatts), Source::BatteryGauge);
  return b;
}

// Several batteries read as one, the way a desktop shows its display
// battery: energies and rates add up, the level is their total now over
// their total full, and the worst temperature and the most worn cell show.
// An energy or rate that one battery lacks is not known for the whole.
Battery combined(const std::vector<Battery>& each) {
  std::vector<const Battery*> in;
  for (const Battery& b : each)
    if (b.present) in.push_back(&b);
  // An empty bay counts for nothing; with no battery in place at all the
  // first one is shown as it reads.
  if (in.empty()) return each.front();
  if (in.size() == 1) return *in.front();

  Battery out;
  out.present = true;
  const auto sum = [&in](Reading<double> Battery::*field, Reading<double>& to) {
    double total = 0;
    for (const Battery* b : in) {
      if (!(b->*field).has()) return;
      total += *(b->*field).value;
    }
    to.set(total, Source::BatteryGauge, true);
  };
  sum(&Battery::designWh, out.designWh);
  sum(&Battery::fullWh, out.fullWh);
  sum(&Battery::nowWh, out.nowWh);
  sum(&Battery::rateW, out.rateW);
  if (out.nowWh.has() && out.fullWh.has() && *out.fullWh.value > 0)
    out.percent.set(*out.nowWh.value / *out.fullWh.value * 100.0, Source::Derived, true);

  const auto highest = [&in](auto Battery::*field, auto& to) {
    for (const Battery* b : in) {
      const auto& r = b->*field;
      if (r.has() && (!to.has() || *r.value > *to.value)) to = r;
    }
  };
  highest(&Battery::tempC, out.tempC);
  highest(&Battery::cycles, out.cycles);
  highest(&Battery::adapterW, out.adapterW);
  // Either flag is true when any battery says so.
  highest(&Battery::charging, out.charging);
  highest(&Battery::onAc, out.onAc);
  return out;
}

}  // namespace

SystemReader::SystemReader(std::unique_ptr<SystemSource> source, const Clock& clock)
    : source_(std::move(source)), clock_(clock) {
  parts = kPartsFull;
}

void SystemReader::readBattery(Snapshot& s) {
  const std::vector<BatteryProps> list = source_->batteries();
  if (list.empty()) return;
  std::vector<Battery> each;
  each.reserve(list.size());
  for (const BatteryProps& p : list) each.push_back(batteryFrom(p));
  s.battery = each.size() == 1 ? each.front() : combined(each);
}

void SystemReader::readProcesses(Snapshot& s) {
  const std::vector<std::int32_t> pids = source_->listPids();
  // No list: the pass is skipped and the remembered counters stay.
  if (pids.empty()) return;

  const std::uint64_t now = source_->monotonicNs();
  const std::uint64_t elapsedNs = prevProcTime_ != 0 && now > prevProcTime_ ? now - prevProcTime_ : 0;
  const double elapsedSec = static_cast<double>(elapsedNs) / 1e9;
  std::int32_t ncpu = source_->logicalCpus();
  if (ncpu <= 0) ncpu = 1;
  const std::map<std::int32_t, std::uint64_t> gpu = source_->gpuTimeNs(pids);

  std::map<std::int32_t, PrevProc> next;
  s.processes.reserve(pids.size());
  for (std::int32_t pid : pids) {
    if (pid <= 0) continue;
    std::optional<ProcUsage> u = source_->processUsage(pid);
    if (!u) {
      s.incomplete |= kPartProcesses;
      continue;
    }
    // A process whose disk counters are hidden is still listed, with no disk rate.
    if (!u->ioKnown) s.incomplete |= kPartProcesses;

    PrevProc cur;
    cur.cpuNs = u->cpuNs;
    cur.ioKnown = u->ioKnown;
    cur.ioBytes = u->ioKnown ? u->diskRead + u->diskWritten : 0;
    const auto g = gpu.find(pid);
    cur.gpuNs = g == gpu.end() ? 0 : g->second;
    cur.startTime = u->startTime;

    ProcSample ps;
    ps.pid = pid;
    ps.name = std::move(u->name);
    ps.memBytes = u->footprint;
    ps.startTime = u->startTime;

    const auto prev = prevProcs_.find(pid);
    if (prev != prevProcs_.end() && elapsedNs > 0) {
      const PrevProc& old = prev->second;
      // A pid taken over by a new process shows a changed start time or
      // counters below the remembered ones; its difference would be absurd,
      // so it counts as first seen.
      const bool samePid =
          (old.startTime == 0 || cur.startTime == 0 || old.startTime == cur.startTime) &&
          cur.cpuNs >= old.cpuNs && !(old.ioKnown && cur.ioKnown && cur.ioBytes < old.ioBytes);
      if (samePid) {
        ps.cpuPercent = static_cast<double>(cur.cpuNs - old.cpuNs) * 100.0 /
                        (static_cast<double>(ncpu) * static_cast<double>(elapsedNs));
        if (old.ioKnown && cur.ioKnown)
          ps.ioBytesPerSec = static_cast<double>(cur.ioBytes - old.ioBytes) / elapsedSec;
        if (cur.gpuNs > old.gpuNs)
          ps.gpuPercent = std::min(static_cast<double>(cur.gpuNs - old.gpuNs) * 100.0 /
                                       static_cast<double>(elapsedNs),
                                   100.0);
      }
    }
    next[pid] = cur;
    s.processes.push_back(std::move(ps));
  }
  prevProcs_ = std::move(next);
  prevProcTime_ = now;
}

Snapshot SystemReader::read() {
  Snapshot s;
  s.unixTime = clock_.nowUnix();

  readBattery(s);

  if (const std::optional<std::uint64_t> level = source_->thermalPressure())
    s.thermal.osLevel.set(static_cast<std::int32_t>(std::min<std::uint64_t>(*level, 3)),
                          Source::OsThermalState);

  if (const std::optional<double> t = source_->cpuTemperature(); t && plausibleCpuTemp(*t))
    s.thermal.cpuC.set(*t, Source::CpuSensor);

  if (const std::optional<CpuTicks> ticks = source_->cpuTicks()) {
    const std::uint64_t total = ticks->user + ticks->system + ticks->idle + ticks->nice;
    if (prevTotalTicks_ != 0 && total > prevTotalTicks_) {
      // Idle time can step back (Linux's iowait share does); that and a
      // rounding past either end must not show an impossible load.
      const std::uint64_t idleDelta = ticks->idle > prevIdleTicks_ ? ticks->idle - prevIdleTicks_ : 0;
      const double pct = (1.0 - static_cast<double>(idleDelta) / static_cast<double>(total - prevTotalTicks_)) * 100.0;
      s.load.cpuPercent.set(std::clamp(pct, 0.0, 100.0), Source::OsCounters);
    }
    prevIdleTicks_ = ticks->idle;
    prevTotalTicks_ = total;
  }

  const std::uint64_t installed = source_->installedMemory();
  const std::uint64_t page = source_->pageSize();
  if (installed != 0) {
    if (const std::optional<VmPages> vm = source_->vmPages()) {
      // Purgeable pages above the internal count would wrap round to a full memory.
      const std::uint64_t internal = vm->internal > vm->purgeable ? vm->internal - vm->purgeable : 0;
      const std::uint64_t pages = internal + vm->wired + vm->compressor;
      const std::uint64_t used =
          page != 0 && pages > installed / page ? installed : std::min(installed, page * pages);
      s.load.ramTotal.set(installed, Source::OsCounters);
      s.load.ramUsed.set(used, Source::OsCounters);
    }
  }

  if (const std::optional<DiskSpace> d = source_->systemDisk()) {
    s.load.diskTotal.set(d->blockSize * d->totalBlocks, Source::OsCounters);
    s.load.diskFree.set(d->blockSize * d->availableBlocks, Source::OsCounters);
    s.load.diskTotal.extra = 2;
    s.load.diskFree.extra = 2;
  }

  if (parts & kPartProcesses) readProcesses(s);

  s.parts = parts;
  finalizeSnapshot(s, 0);
  return s;
}

StaticInfo SystemReader::staticInfo() {
  StaticInfo info;
  const StaticFacts f = source_->staticFacts();
  info.os = f.osName;
  info.osVersion = f.osVersion;
  info.arch = f.arch;
  info.model = f.model;
  if (f.cpuBrand && !f.cpuBrand->empty())
    info.cpuName.set(*f.cpuBrand, Source::SystemInfo);
  else
    info.cpuName.clear(missing::QueryFailed);
  const auto count = [](const std::optional<std::int64_t>& v, Reading<std::int32_t>& out) {
    if (v && *v > 0 && *v <= std::numeric_limits<std::int32_t>::max())
      out.set(static_cast<std::int32_t>(*v), Source::SystemInfo);
  };
  count(f.physicalCpus, info.physicalCores);
  count(f.logicalCpus, info.logicalCores);
  if (f.memBytes && *f.memBytes != 0) info.ramBytes.set(*f.memBytes, Source::SystemInfo);
  return info;
}

}  // namespace vl
