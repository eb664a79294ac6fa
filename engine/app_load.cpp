#include "engine/app_load.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/fsx.h"

namespace vl {

namespace {

// A broken figure from the reader must not poison the sums or the sort.
double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

std::string procPath(std::uint32_t pid, const char* leaf) {
  return "/proc/" + std::to_string(pid) + "/" + leaf;
}

}  // namespace

std::uint64_t processStartTime(std::int32_t pid) {
  if (pid <= 0) return 0;
  std::string text;
  if (!fsx::readAll(procPath(static_cast<std::uint32_t>(pid), "stat"), text)) return 0;
  // The name field may hold blanks and parentheses; the fields after it
  // start behind the last ')'. Start time is field 22, the 20th after it.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::string_view rest(text);
  rest.remove_prefix(close + 1);
  int field = 2;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && rest[i] == ' ') ++i;
    std::size_t j = i;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\n') ++j;
    if (j == i) break;
    ++field;
    if (field == 22) {
      std::uint64_t v = 0;
      auto r = std::from_chars(rest.data() + i, rest.data() + j, v);
      if (r.ec != std::errc() || r.ptr != rest.data() + j) return 0;
      return v;
    }
    i = j;
  }
  return 0;
}

TopTracker::TopTracker(std::int32_t windowSeconds, StartTimeFn startTimeOf)
    : windowSeconds_(windowSeconds), startTimeOf_(std::move(startTimeOf)) {}

namespace {

// Each add or subtract rounds by at most half an ulp of its result; twice
// that keeps the bound on the safe side.
constexpr double kUlp = std::numeric_limits<double>::epsilon();
// Far below what any reader of the figures can see, and far below the
// agreement promised with a fresh sum over the window.
constexpr double kMaxDrift = 1e-12;

}  // namespace

void TopTracker::RunningSum::add(double v) {
  sum += v;
  drift += std::fabs(sum) * kUlp;
}

bool TopTracker::RunningSum::closeEnough() const {
  // Written so that a NaN or an infinity asks for a fresh sum.
  return std::isfinite(sum) && drift <= kMaxDrift * std::fabs(sum);
}

// Sums oldest to newest, the order a walk over the window would use. The
// fresh sum has rounding of its own, which a later subtraction can lay bare,
// so its bound starts from that rounding, not from zero.
void TopTracker::resum(App& a) {
  RunningSum cpu, gpu, io;
  for (const Entry& e : a.entries) {
    cpu.add(e.cpu);
    gpu.add(e.gpu);
    io.add(e.io);
  }
  a.cpu = cpu;
  a.gpu = gpu;
  a.io = io;
}

std::uint32_t TopTracker::idOf(const std::string& name) {
  const auto it = ids_.find(name);
  if (it != ids_.end()) return it->second;
  std::uint32_t id;
  if (!freeIds_.empty()) {
    id = freeIds_.back();
    freeIds_.pop_back();
  } else {
    id = static_cast<std::uint32_t>(apps_.size());
    apps_.emplace_back();
  }
  apps_[id].name = name;
  ids_.emplace(name, id);
  return id;
}

void TopTracker::add(std::int64_t unixTime, const std::vector<ProcSample>& processes, bool hot) {
  Tick tick;
  tick.t = unixTime;
  tick.seq = nextSeq_++;
  tick.hot = hot;
  for (const ProcSample& p : processes) {
    if (p.name.empty()) continue;
    const std::uint32_t id = idOf(p.name);
    App& a = apps_[id];
    if (a.entries.empty() || a.entries.back().seq != tick.seq) {
      Entry fresh;
      fresh.seq = tick.seq;
      a.entries.push_back(fresh);
      a.pids.clear();
      a.startTimes.clear();
      tick.apps.push_back(id);
    }
    Entry& e = a.entries.back();
    e.count += 1;
    e.cpu += finiteOrZero(p.cpuPercent);
    e.gpu += finiteOrZero(p.gpuPercent);
    e.mem += p.memBytes;
    e.io += finiteOrZero(p.ioBytesPerSec);
    a.pids.push_back(static_cast<std::uint32_t>(p.pid));
    std::uint64_t start = p.startTime;
    if (start == 0 && startTimeOf_ && p.pid > 0) start = startTimeOf_(p.pid);
    a.startTimes.push_back(start);
  }
  for (const std::uint32_t id : tick.apps) {
    App& a = apps_[id];
    Entry& e = a.entries.back();
    e.hotBusy = hot && e.cpu >= 20.0;
    a.cpu.add(e.cpu);
    a.gpu.add(e.gpu);
    a.io.add(e.io);
    if (e.hotBusy) ++a.hotTicks;
    while (!a.countPeaks.empty() && a.countPeaks.back().value <= e.count) a.countPeaks.pop_back();
    a.countPeaks.push_back({e.seq, e.count});
    while (!a.memPeaks.empty() && a.memPeaks.back().value <= e.mem) a.memPeaks.pop_back();
    a.memPeaks.push_back({e.seq, e.mem});
    if (!a.cpu.closeEnough() || !a.gpu.closeEnough() || !a.io.closeEnough()) resum(a);
  }
  ticks_.push_back(std::move(tick));
  cacheValid_ = false;
  while (!ticks_.empty() && ticks_.front().t < unixTime - windowSeconds_) evictFront();
}

void TopTracker::evictFront() {
  const Tick& tick = ticks_.front();
  for (const std::uint32_t id : tick.apps) {
    App& a = apps_[id];
    // Ticks leave in the order they came, so the app's oldest entry is this tick's.
    const Entry e = a.entries.front();
    a.entries.pop_front();
    if (a.entries.empty()) {
      ids_.erase(a.name);
      a = App();
      freeIds_.push_back(id);
      continue;
    }
    a.cpu.add(-e.cpu);
    a.gpu.add(-e.gpu);
    a.io.add(-e.io);
    if (e.hotBusy) --a.hotTicks;
    if (a.countPeaks.front().seq == e.seq) a.countPeaks.pop_front();
    if (a.memPeaks.front().seq == e.seq) a.memPeaks.pop_front();
    if (!a.cpu.closeEnough() || !a.gpu.closeEnough() || !a.io.closeEnough()) resum(a);
  }
  ticks_.pop_front();
}

std::vector<TopTracker::Ranked> TopTracker::rank() const {
  std::vector<Ranked> order;
  const std::size_t n = ticks_.size();
  if (n == 0) return order;
  const double dn = static_cast<double>(n);
  for (std::uint32_t id = 0; id < apps_.size(); ++id) {
    const App& a = apps_[id];
    if (a.entries.empty()) continue;
    const double cpu = a.cpu.sum / dn;
    const double gpu = a.gpu.sum / dn;
    const double io = a.io.sum / dn;
    const double score =
        cpu + 0.5 * gpu + 2.0 * static_cast<double>(a.memPeaks.front().value) / 1e9 + io / 1e7;
    order.push_back({score, id});
  }
  // Highest score first, equal scores by name; NaN (only from sums that
  // overflowed) goes last so the order stays a strict weak one.
  auto key = [](double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; };
  std::sort(order.begin(), order.end(), [this, &key](const Ranked& x, const Ranked& y) {
    const double kx = key(x.score), ky = key(y.score);
    if (kx != ky) return kx > ky;
    return apps_[x.id].name < apps_[y.id].name;
  });
  return order;
}

AppLoad TopTracker::rowOf(const Ranked& r) const {
  const App& a = apps_[r.id];
  const double dn = static_cast<double>(ticks_.size());
  AppLoad row;
  row.name = a.name;
  row.count = a.countPeaks.front().value;
  row.memBytes = a.memPeaks.front().value;
  row.cpuPercent = a.cpu.sum / dn;
  row.gpuPercent = a.gpu.sum / dn;
  row.ioBytesPerSec = a.io.sum / dn;
  row.score = r.score;
  row.sustained = a.hotTicks > 0 && 2 * a.hotTicks >= ticks_.size();
  row.pids = a.pids;
  row.startTimes = a.startTimes;
  return row;
}

std::vector<AppLoad> TopTracker::computeAll() const {
  const std::vector<Ranked> order = rank();
  std::vector<AppLoad> rows;
  rows.reserve(order.size());
  for (const Ranked& r : order) rows.push_back(rowOf(r));
  return rows;
}

std::vector<AppLoad> TopTracker::top(std::size_t n) const {
  // The window changes only in add, so the rows can be filled in from the
  // live figures; only the order is kept.
  if (!cacheValid_) {
    cache_ = rank();
    cacheValid_ = true;
  }
  const std::size_t k = std::min(n, cache_.size());
  std::vector<AppLoad> rows;
  rows.reserve(k);
  for (std::size_t i = 0; i < k; ++i) rows.push_back(rowOf(cache_[i]));
  return rows;
}

namespace {

// NaN sorts below every number so the order stays a strict weak one.
double sortable(double v) { return std::isnan(v) ? -std::numeric_limits<double>::infinity() : v; }

bool numericKey(const AppLoad& r, std::int32_t key, double& out) {
  switch (key) {
    case SortSpec::kScore: out = r.score; break;
    case SortSpec::kCpu: out = r.cpuPercent; break;
    case SortSpec::kGpu: out = r.gpuPercent; break;
    case SortSpec::kMemory: out = static_cast<double>(r.memBytes); break;
    case SortSpec::kIo: out = r.ioBytesPerSec; break;
    default: return false;
  }
  out = sortable(out);
  return true;
}

}  // namespace

void sortAppLoads(std::vector<AppLoad>& rows, const std::vector<SortSpec>& specs) {
  std::stable_sort(rows.begin(), rows.end(), [&specs](const AppLoad& a, const AppLoad& b) {
    for (const SortSpec& s : specs) {
      int cmp = 0;
      if (s.key == SortSpec::kName) {
        const int c = a.name.compare(b.name);  // byte order, prefix first
        cmp = c < 0 ? -1 : (c > 0 ? 1 : 0);
      } else {
        double va = 0, vb = 0;
        if (!numericKey(a, s.key, va) || !numericKey(b, s.key, vb)) continue;
        cmp = va < vb ? -1 : (va > vb ? 1 : 0);
      }
      if (cmp != 0) return s.ascending ? cmp < 0 : cmp > 0;
    }
    return a.name.compare(b.name) < 0;
  });
}

std::string executablePath(std::uint32_t pid) {
  if (pid == 0) return {};
  char buf[4096];
  const ssize_t n = ::readlink(procPath(pid, "exe").c_str(), buf, sizeof buf);
  // A full buffer may be a cut path: no answer is better than a wrong one.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return {};
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string appBundleOf(const std::string& path) {
  static const std::string kMark = ".app/Contents/";
  const std::size_t at = path.find(kMark);
  if (at == std::string::npos) return path;
  return path.substr(0, at + 4);
}

}  // namespace vl
