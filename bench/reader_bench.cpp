// The system reader on this machine: a full read (with the process pass) and
// a light one, each beside its floor, a bare loop that opens, reads and
// closes the same /proc and /sys files without parsing anything. Run with
// 0 and with 2,000 extra sleeping child processes, which the benchmark starts
// and ends itself. Compare reader / floor per row; "allocs" counts heap
// allocations per read.
//
// The process pass alone (every process's usage with its whole name) beside
// the bare read of stat, statm and io of every process, with 2,000 extra
// children whose names are short, and with 2,000 whose kernel name is cut at
// 15 bytes (run through a link with a long name), so each costs a read of
// its cmdline as well. The ratios are printed at the end.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/linux/linux_system_source.h"
#include "platform/system_reader.h"

namespace {
std::atomic<std::uint64_t> gAllocs{0};
}  // namespace

void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Sleeping children that live as long as the object. With `program` they
// run it (argv[0] = program) instead of a copy of this one.
class Sleepers {
 public:
  explicit Sleepers(int n, const std::string& program = {}) {
    for (int i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        if (!program.empty())
          ::execl(program.c_str(), program.c_str(), "100000", static_cast<char*>(nullptr));
        for (;;) ::pause();
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~Sleepers() {
    for (pid_t p : pids_) ::kill(p, SIGKILL);
    for (pid_t p : pids_) ::waitpid(p, nullptr, 0);
  }
  Sleepers(const Sleepers&) = delete;
  Sleepers& operator=(const Sleepers&) = delete;

 private:
  std::vector<pid_t> pids_;
};

char gBuf[65536];

void slurp(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (::read(fd, gBuf, sizeof gBuf) > 0) {
  }
  ::close(fd);
}

// One read: the kernel hands out a small /proc file whole on the first one,
// as the source reads them.
void readOnce(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  benchmark::DoNotOptimize(::read(fd, gBuf, sizeof gBuf));
  ::close(fd);
}

void lightFloor() {
  slurp("/proc/stat");
  slurp("/proc/meminfo");
  struct statvfs st {};
  ::statvfs("/", &st);
  benchmark::DoNotOptimize(st.f_blocks);
  // The sensor and supply folders the reader looks in (empty or missing here).
  for (const char* d : {"/sys/class/power_supply", "/sys/class/hwmon", "/sys/class/thermal"}) {
    if (DIR* dir = ::opendir(d)) {
      while (::readdir(dir)) {
      }
      ::closedir(dir);
    }
  }
}

void fullFloor() {
  lightFloor();
  slurp("/proc/stat");  // the CPU count
  DIR* d = ::opendir("/proc");
  if (!d) return;
  char path[300];
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    for (const char* leaf : {"stat", "status", "io"}) {
      std::snprintf(path, sizeof path, "/proc/%s/%s", e->d_name, leaf);
      slurp(path);
    }
  }
  ::closedir(d);
}

void BM_Reader(benchmark::State& state, bool full) {
  Sleepers sleepers(static_cast<int>(state.range(0)));
  vl::SystemReader reader(std::make_unique<vl::LinuxSystemSource>("/"));
  reader.parts = full ? vl::kPartsFull : vl::kPartsLight;
  reader.read();  // caches found paths, first process pass
  std::size_t procs = 0;
  const std::uint64_t before = gAllocs.load();
  for (auto _ : state) {
    vl::Snapshot s = reader.read();
    procs = s.processes.size();
    benchmark::DoNotOptimize(s);
  }
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(gAllocs.load() - before) /
                                                static_cast<double>(state.iterations()));
  state.counters["procs"] = static_cast<double>(procs);
}
BENCHMARK_CAPTURE(BM_Reader, full, true)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Reader, light, false)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_Floor(benchmark::State& state, bool full) {
  Sleepers sleepers(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (full)
      fullFloor();
    else
      lightFloor();
  }
}
BENCHMARK_CAPTURE(BM_Floor, full, true)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Floor, light, false)->Arg(0)->Arg(2000)->Unit(benchmark::kMicrosecond);

// A link to sleep whose name the kernel cuts to "velmora-checks-", in a
// folder of its own that lives as long as the object.
class LongNamedSleep {
 public:
  LongNamedSleep() {
    char tmpl[] = "/tmp/vl-bench-XXXXXX";
    if (::mkdtemp(tmpl)) dir_ = tmpl;
    if (!dir_.empty()) {
      link_ = dir_ + "/velmora-checks-a-long-process-name";
      if (::symlink("/bin/sleep", link_.c_str()) != 0) link_.clear();
    }
  }
  ~LongNamedSleep() {
    if (!link_.empty()) ::unlink(link_.c_str());
    if (!dir_.empty()) ::rmdir(dir_.c_str());
  }
  LongNamedSleep(const LongNamedSleep&) = delete;
  LongNamedSleep& operator=(const LongNamedSleep&) = delete;
  const std::string& path() const { return link_; }

 private:
  std::string dir_;
  std::string link_;
};

// Mean time of one iteration by what was measured and its argument, for the
// ratios; the last run of a benchmark (the measured one) stays.
std::map<std::string, double> gMeanNs;

template <typename Body>
void timed(benchmark::State& state, const char* what, Body body) {
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) body();
  const auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  if (state.iterations() > 0)
    gMeanNs[std::string(what) + "/" + std::to_string(state.range(0))] = ns / static_cast<double>(state.iterations());
}

// Extra children: 0 none; 1 2,000 with short names; 2 2,000 whose kernel
// name is cut at 15 bytes.
std::unique_ptr<Sleepers> children(std::int64_t kind, const LongNamedSleep& link) {
  if (kind == 0) return nullptr;
  return std::make_unique<Sleepers>(2000, kind == 2 ? link.path() : std::string());
}

void BM_ProcessPass(benchmark::State& state) {
  LongNamedSleep link;
  const auto kids = children(state.range(0), link);
  vl::LinuxSystemSource src("/");
  std::size_t procs = 0, cut = 0;
  timed(state, "pass", [&] {
    const std::vector<std::int32_t> pids = src.listPids();
    procs = 0;
    cut = 0;
    for (std::int32_t pid : pids) {
      const std::optional<vl::ProcUsage> u = src.processUsage(pid);
      if (!u) continue;
      ++procs;
      if (u->name.size() > 15 && u->name.compare(0, 15, "velmora-checks-") == 0) ++cut;
      benchmark::DoNotOptimize(u->cpuNs);
    }
  });
  state.counters["procs"] = static_cast<double>(procs);
  state.counters["made_whole"] = static_cast<double>(cut);
}
BENCHMARK(BM_ProcessPass)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_StatStatmIoFloor(benchmark::State& state) {
  LongNamedSleep link;
  const auto kids = children(state.range(0), link);
  char path[300];
  timed(state, "floor", [&] {
    DIR* d = ::opendir("/proc");
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
      for (const char* leaf : {"stat", "statm", "io"}) {
        std::snprintf(path, sizeof path, "/proc/%s/%s", e->d_name, leaf);
        readOnce(path);
      }
    }
    ::closedir(d);
  });
}
BENCHMARK(BM_StatStatmIoFloor)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void printRatios() {
  static const char* const kWhat[] = {"this machine", "+2,000 short names", "+2,000 names cut at 15"};
  std::printf("\nprocess pass / (stat + statm + io of every process):\n");
  for (int k = 0; k < 3; ++k) {
    const std::string arg = "/" + std::to_string(k);
    const auto pass = gMeanNs.find("pass" + arg);
    const auto floor = gMeanNs.find("floor" + arg);
    if (pass == gMeanNs.end() || floor == gMeanNs.end() || floor->second <= 0) continue;
    std::printf("  %-24s %9.0f us / %9.0f us = %.2f\n", kWhat[k], pass->second / 1000, floor->second / 1000,
                pass->second / floor->second);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printRatios();
  return 0;
}
