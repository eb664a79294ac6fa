/*
 * Measures this process's own CPU time and private memory about once per step and reports them.
 * SelfMonitor keeps the previous reading, turns the difference into a CPU percentage, prints a
 * line when asked to, and logs a warning when the budget is exceeded. CPU time comes from
 * getrusage and memory from /proc, with a fallback for kernels that lack a field. The read and
 * print functions can be replaced through the constructor.
 */
#include "engine/self_monitor.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "core/fsx.h"
#include "core/numfmt.h"

namespace vl {

namespace {

double tvSeconds(const timeval& tv) { return tv.tv_sec + tv.tv_usec / 1000000.0; }

// The kB figure of "Key:  1234 kB" on a line of a /proc status text.
bool kbField(std::string_view text, std::string_view key, std::uint64_t& out) {
  // Walks the text line by line. For key "VmSwap" the line "VmSwap:   12 kB" gives the digits "12"
  // and out = 12,288 bytes. The length test comes first, so that looking for the colon stays
  // inside the line.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != ':')
      continue;
    std::size_t p = key.size() + 1;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    std::size_t e = p;
    while (e < line.size() && line[e] >= '0' && line[e] <= '9') ++e;
    std::int64_t kb = 0;
    if (!parseInt64(line.substr(p, e - p), kb) || kb < 0) return false;
    // Tested before multiplying, since a kB figure above this bound would wrap around in 64 bits.
    if (static_cast<std::uint64_t>(kb) > std::numeric_limits<std::uint64_t>::max() / 1024) return false;
    out = static_cast<std::uint64_t>(kb) * 1024;
    return true;
  }
  return false;
}

// Resident pages that are not file-backed or shared, from the second and
// third fields of a statm text.
bool privateFromStatm(const std::string& text, std::uint64_t& out) {
  std::int64_t fields[3] = {};
  std::size_t at = 0;
  for (std::int64_t& f : fields) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t e = at;
    while (e < text.size() && text[e] >= '0' && text[e] <= '9') ++e;
    if (!parseInt64(std::string_view(text).substr(at, e - at), f) || f < 0) return false;
    at = e;
  }
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return false;
  // Clamped at 0, as a negative count would become huge when cast. For "5000 1200 800" this gives
  // 400 pages, or 1,638,400 bytes with 4,096-byte pages.
  const std::int64_t pages = fields[1] > fields[2] ? fields[1] - fields[2] : 0;
  out = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  return true;
}

// The private footprint, as the process table counts every process: anonymous
// memory in RAM plus what of it went to swap. Shared libraries and mapped
// files are left out; other processes use them too.
bool privateFootprint(const std::string& root, std::uint64_t& out) {
  std::string status;
  std::uint64_t anon = 0, swap = 0;
  const bool haveStatus = fsx::readAll(root + "/proc/self/status", status);
  // The result is ignored on purpose: without a VmSwap line swap stays 0, and it is added on both
  // paths below.
  if (haveStatus) kbField(status, "VmSwap", swap);
  if (haveStatus && kbField(status, "RssAnon", anon) && anon > 0) {
    out = anon + swap;
    return true;
  }
  // A kernel without RssAnon: statm's resident less shared pages.
  std::string statm;
  std::uint64_t priv = 0;
  if (!fsx::readAll(root + "/proc/self/statm", statm) || !privateFromStatm(statm, priv)) return false;
  out = priv + swap;
  return true;
}

// trunc(v) as an integer, held inside int64 (NaN gives 0).
std::int64_t truncClamped(double v) {
  if (!(v == v)) return 0;
  const double t = std::trunc(v);
  // The bound lies just under the int64 limit of about 9.223e18; converting a double outside the
  // range is undefined behaviour.
  if (t >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (t <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(t);
}

}  // namespace

bool readSelfUsage(SelfUsage& out) { return readSelfUsage(out, ""); }

// root is put before the /proc paths, empty meaning the real ones; the CPU time ignores it. On
// false, out may already hold the new CPU time, so callers read into a copy.
bool readSelfUsage(SelfUsage& out, const std::string& root) {
  rusage ru{};
  if (::getrusage(RUSAGE_SELF, &ru) != 0) return false;
  out.cpuSeconds = tvSeconds(ru.ru_utime) + tvSeconds(ru.ru_stime);
  std::uint64_t mem = 0;
  if (!privateFootprint(root, mem)) return false;
  out.memBytes = mem;
  return true;
}

double selfCpuPercent(const SelfUsage& before, const SelfUsage& after, double seconds) {
  // Written as a negated comparison so that NaN is caught too. As an example, 0.6 s of CPU over 60
  // s is 1 %; several busy threads can pass 100.
  if (!(seconds > 0) || after.cpuSeconds < before.cpuSeconds) return 0;
  return (after.cpuSeconds - before.cpuSeconds) / seconds * 100.0;
}

bool selfOverBudget(double cpuPercent, std::uint64_t memBytes, bool visible) {
  // 209,715,200 is 200 times 1,048,576. The limits are exclusive: exactly 1.0 % while hidden is
  // still within budget.
  if (memBytes > 209715200ull) return true;
  return visible ? cpuPercent > 2.0 : cpuPercent > 1.0;
}

std::string selfMonLine(double cpuPercent, std::uint64_t memBytes, int intervalMs, bool visible) {
  std::string s = "selfmon: cpu=";
  s += formatFixed(2, cpuPercent);
  s += "% rss=";
  s += formatFixed(1, static_cast<double>(memBytes) / 1048576.0);
  s += "MB interval=";
  s += fmtInt(intervalMs);
  s += "ms visible=";
  s += visible ? '1' : '0';
  s += '\n';
  return s;
}

std::string selfBudgetDetail(double cpuPercent, std::uint64_t memBytes) {
  std::string s = "cpu=";
  // Whole hundredths of a percent, cut and not rounded: 2.349 % becomes "cpu=234e-2%".
  s += fmtInt(truncClamped(cpuPercent * 100.0));
  s += "e-2% rssMB=";
  s += std::to_string(memBytes / 1048576);
  return s;
}

// Only the variable's presence counts; setting it to 0 also turns the lines on.
bool selfMonRequested() { return std::getenv("VL_SELFMON") != nullptr; }

SelfMonitor::SelfMonitor(bool printLines, ReadFn read, PrintFn print)
    : printLines_(printLines), read_(std::move(read)), print_(std::move(print)) {
  // A lambda because readSelfUsage is overloaded and its name alone would not pick one.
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
  // If this first read fails, havePrev_ stays false and the first good step only sets the
  // baseline, without a figure.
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
    // Divides by the time really elapsed, not the nominal step, so late or skipped steps do not
    // inflate the figure.
    const double cpu = selfCpuPercent(prev_, u, static_cast<double>(nowMs - prevMs_) / 1000.0);
    if (printLines_) print_(selfMonLine(cpu, u.memBytes, intervalMs, visible));
    // Only the log is rate-limited; lastLogMs_ moves just when a line is written, while printed
    // lines come at each measured step.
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
