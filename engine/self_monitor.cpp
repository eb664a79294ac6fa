#include "engine/self_monitor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "core/fsx.h"
#include "core/numfmt.h"

namespace vl {

namespace {

double tvSeconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1000000.0; }

// Resident memory from "VmRSS:  1234 kB" in /proc/self/status.
bool rssFromStatus(std::uint64_t& out) {
  std::string text;
  if (!fsx::readAll("/proc/self/status", text)) return false;
  const std::size_t at = text.find("\nVmRSS:");
  if (at == std::string::npos) return false;
  std::size_t p = at + 7;
  while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
  std::size_t e = p;
  while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
  std::int64_t kb = 0;
  if (!parseInt64(std::string_view(text).substr(p, e - p), kb) || kb <= 0) return false;
  if (static_cast<std::uint64_t>(kb) > std::numeric_limits<std::uint64_t>::max() / 1024) return false;
  out = static_cast<std::uint64_t>(kb) * 1024;
  return true;
}

// Resident pages (second field) of /proc/self/statm.
bool rssFromStatm(std::uint64_t& out) {
  std::string text;
  if (!fsx::readAll("/proc/self/statm", text)) return false;
  const std::size_t sp = text.find(' ');
  if (sp == std::string::npos) return false;
  std::size_t e = sp + 1;
  while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
  std::int64_t pages = 0;
  if (!parseInt64(std::string_view(text).substr(sp + 1, e - sp - 1), pages) || pages < 0) return false;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  out = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  return true;
}

// trunc(v) as an integer, held inside int64 (NaN gives 0).
std::int64_t truncClamped(double v) {
  if (!(v == v)) return 0;
  const double t = std::trunc(v);
  if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

}  // namespace

bool readSelfUsage(SelfUsage& out) {
  rusage ru{};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return false;
  out.cpuSeconds = tvSeconds(ru.ru_utime) + tvSeconds(ru.ru_stime);
  std::uint64_t mem = 0;
  // The status file's figure first, as the fuller one; statm when a kernel
  // hides it or it reads 0.
  if (rssFromStatus(mem) && mem > 0) {
    out.memBytes = mem;
    return true;
  }
  if (rssFromStatm(mem)) {
    out.memBytes = mem;
    return true;
  }
  return false;
}

double selfCpuPercent(const SelfUsage& before, const SelfUsage& after, double seconds) {
  if (!(seconds > 0) || after.cpuSeconds < before.cpuSeconds) return 0;
  return (after.cpuSeconds - before.cpuSeconds) / seconds * 100.0;
}

bool selfOverBudget(double cpuPercent, std::uint64_t memBytes, bool visible) {
  if (memBytes > 209715200ull) return true;
  return visible ? cpuPercent > 2.0 : cpuPercent > 1.0;
}

std::string selfMonLine(double cpuPercent, std::uint64_t memBytes, int intervalMs, bool visible) {
  std::string s = "selfmon: cpu=";
  s += fmtFixed(cpuPercent, 2);
  s += "% rss=";
  s += fmtFixed(static_cast<double>(memBytes) / 1048576.0, 1);
  s += "MB interval=";
  s += fmtInt(intervalMs);
  s += "ms visible=";
  s += visible ? '1' : '0';
  s += '\n';
  return s;
}

std::string selfBudgetDetail(double cpuPercent, std::uint64_t memBytes) {
  std::string s = "cpu=";
  s += fmtInt(truncClamped(cpuPercent * 100.0));
  s += "e-2% rssMB=";
  s += std::to_string(memBytes / 1048576);
  return s;
}

bool selfMonRequested() { return std::getenv("VL_SELFMON") != nullptr; }

SelfMonitor::SelfMonitor(bool printLines, ReadFn read, PrintFn print)
    : printLines_(printLines), read_(std::move(read)), print_(std::move(print)) {
  if (!read_) read_ = [](SelfUsage& u) { return readSelfUsage(u); };
  if (!print_) {
    print_ = [](const std::string& line) {
      std::fputs(line.c_str(), stderr);
      std::fflush(stderr);
    };
  }
}

void SelfMonitor::start(std::int64_t nowMs) {
  SelfUsage u = prev_;
  if (read_(u)) {
    prev_ = u;
    prevMs_ = nowMs;
    havePrev_ = true;
  }
  nextDueMs_ = nowMs + kStepMs;
}

void SelfMonitor::step(std::int64_t nowMs, int intervalMs, bool visible, Logger* logger, std::int64_t unixNow) {
  if (!due(nowMs)) return;
  SelfUsage u = prev_;
  if (!read_(u)) {
    nextDueMs_ = nowMs + kStepMs;  // skip this minute; the next figure covers the longer span
    return;
  }
  if (havePrev_) {
    const double cpu = selfCpuPercent(prev_, u, static_cast<double>(nowMs - prevMs_) / 1000.0);
    if (printLines_) print_(selfMonLine(cpu, u.memBytes, intervalMs, visible));
    if (selfOverBudget(cpu, u.memBytes, visible) && logger && nowMs - lastLogMs_ >= kLogGapMs) {
      LogLine line;
      line.time = unixNow;
      line.level = LogLevel::Warn;
      line.code = ErrCode::Internal;
      line.component = "self";
      line.detail = selfBudgetDetail(cpu, u.memBytes);
      logger->log(line);
      lastLogMs_ = nowMs;
    }
  }
  prev_ = u;
  prevMs_ = nowMs;
  havePrev_ = true;
  nextDueMs_ = nowMs + kStepMs;
}

}  // namespace vl
