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

void TopTracker::add(std::int64_t unixTime, const std::vector<ProcSample>& processes, bool hot) {
  Tick tick;
  tick.t = unixTime;
  tick.hot = hot;
  for (const ProcSample& p : processes) {
    if (p.name.empty()) continue;
    AppLoad& a = tick.apps[p.name];
    if (a.name.empty()) a.name = p.name;
    a.count += 1;
    a.cpuPercent += finiteOrZero(p.cpuPercent);
    a.gpuPercent += finiteOrZero(p.gpuPercent);
    a.memBytes += p.memBytes;
    a.ioBytesPerSec += finiteOrZero(p.ioBytesPerSec);
    a.pids.push_back(static_cast<std::uint32_t>(p.pid));
    std::uint64_t start = p.startTime;
    if (start == 0 && startTimeOf_ && p.pid > 0) start = startTimeOf_(p.pid);
    a.startTimes.push_back(start);
  }
  ticks_.push_back(std::move(tick));
  cacheValid_ = false;
  while (!ticks_.empty() && ticks_.front().t < unixTime - windowSeconds_) ticks_.pop_front();
}

std::vector<AppLoad> TopTracker::computeAll() const {
  std::vector<AppLoad> rows;
  const std::size_t n = ticks_.size();
  if (n == 0) return rows;

  struct Acc {
    AppLoad row;
    const AppLoad* newest = nullptr;  // pids are copied once, from here
    std::size_t hotTicks = 0;
  };
  std::map<std::string, Acc> acc;
  for (const Tick& tick : ticks_) {
    for (const auto& [name, a] : tick.apps) {
      Acc& x = acc[name];
      AppLoad& r = x.row;
      if (r.name.empty()) r.name = name;
      r.count = std::max(r.count, a.count);
      r.memBytes = std::max(r.memBytes, a.memBytes);
      r.cpuPercent += a.cpuPercent;
      r.gpuPercent += a.gpuPercent;
      r.ioBytesPerSec += a.ioBytesPerSec;
      x.newest = &a;
      if (tick.hot && a.cpuPercent >= 20.0) ++x.hotTicks;
    }
  }

  rows.reserve(acc.size());
  const double dn = static_cast<double>(n);
  for (auto& [name, x] : acc) {
    AppLoad r = std::move(x.row);
    r.pids = x.newest->pids;
    r.startTimes = x.newest->startTimes;
    r.cpuPercent /= dn;
    r.gpuPercent /= dn;
    r.ioBytesPerSec /= dn;
    r.score = r.cpuPercent + 0.5 * r.gpuPercent + 2.0 * static_cast<double>(r.memBytes) / 1e9 +
              r.ioBytesPerSec / 1e7;
    r.sustained = x.hotTicks > 0 && 2 * x.hotTicks >= n;
    rows.push_back(std::move(r));
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const AppLoad& a, const AppLoad& b) { return a.score > b.score; });
  return rows;
}

std::vector<AppLoad> TopTracker::top(std::size_t n) const {
  if (!cacheValid_) {
    cache_ = computeAll();
    cacheValid_ = true;
  }
  const std::size_t k = std::min(n, cache_.size());
  return std::vector<AppLoad>(cache_.begin(), cache_.begin() + static_cast<std::ptrdiff_t>(k));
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
