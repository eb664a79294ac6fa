// The system reader on this machine: a full read (with the process pass) and
// a light one, each beside its floor, a bare loop that opens, reads and
// closes the same /proc and /sys files without parsing anything. Run with
// 0 and with 2,000 extra sleeping child processes, which the benchmark starts
// and ends itself. Compare reader / floor per row; "allocs" counts heap
// allocations per read.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

// Sleeping children that live as long as the object.
class Sleepers {
 public:
  explicit Sleepers(int n) {
    for (int i = 0; i < n; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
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

}  // namespace

BENCHMARK_MAIN();
