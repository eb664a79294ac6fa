// The app window at its largest while the window is shown: 100 full samples
// of 500 processes each, then the view's and the engine's questions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/app_load.h"

namespace {

std::vector<vl::ProcSample> sampleList(int tick) {
  std::vector<vl::ProcSample> ps;
  ps.reserve(500);
  for (int i = 0; i < 500; ++i) {
    vl::ProcSample p;
    p.pid = 1000 + i;
    p.name = "app-" + std::to_string(i % 180);  // some apps run several processes
    p.cpuPercent = (i * 7 + tick) % 100 / 10.0;
    p.gpuPercent = i % 13;
    p.memBytes = 1'000'000ull * static_cast<unsigned>(i % 400 + 1);
    p.ioBytesPerSec = (i % 29) * 1e4;
    ps.push_back(std::move(p));
  }
  return ps;
}

vl::TopTracker::StartTimeFn noStartTimes() {
  return [](std::int32_t pid) { return static_cast<std::uint64_t>(pid); };
}

enum class Starts { Fake, InSamples, FromProc };

// 100 adds, each followed by the engine's top(1) and the view's top(30).
void BM_HundredTicksOf500(benchmark::State& state, Starts starts) {
  std::vector<std::vector<vl::ProcSample>> lists;
  for (int t = 0; t < 100; ++t) {
    lists.push_back(sampleList(t));
    if (starts == Starts::InSamples)
      for (vl::ProcSample& p : lists.back()) p.startTime = static_cast<std::uint64_t>(p.pid) * 3;
  }
  for (auto _ : state) {
    vl::TopTracker tracker = starts == Starts::Fake       ? vl::TopTracker(600, noStartTimes())
                             : starts == Starts::FromProc ? vl::TopTracker(600, vl::processStartTime)
                                                          : vl::TopTracker();
    for (int t = 0; t < 100; ++t) {
      tracker.add(1000 + t * 6, lists[static_cast<std::size_t>(t)], t % 3 == 0);
      benchmark::DoNotOptimize(tracker.top(1));
      benchmark::DoNotOptimize(tracker.top(30));
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
  state.SetLabel("items = ticks");
}
BENCHMARK_CAPTURE(BM_HundredTicksOf500, fake_start_times, Starts::Fake)->Unit(benchmark::kMillisecond);
// The program's way: the reader puts each start time into its sample.
BENCHMARK_CAPTURE(BM_HundredTicksOf500, sample_start_times, Starts::InSamples)->Unit(benchmark::kMillisecond);
// The former default: start times read from /proc per process (the made-up
// pids mostly do not exist).
BENCHMARK_CAPTURE(BM_HundredTicksOf500, proc_start_times, Starts::FromProc)->Unit(benchmark::kMillisecond);

// The window full and moving: each add drops the oldest tick, as on a
// machine that has been watched for more than ten minutes.
void BM_FullWindowAddEvictTop(benchmark::State& state) {
  std::vector<std::vector<vl::ProcSample>> lists;
  for (int t = 0; t < 100; ++t) lists.push_back(sampleList(t));
  vl::TopTracker tracker(600, noStartTimes());
  std::int64_t now = 1000;
  for (int t = 0; t < 100; ++t, now += 6) tracker.add(now, lists[static_cast<std::size_t>(t)], t % 3 == 0);
  std::size_t i = 0;
  for (auto _ : state) {
    tracker.add(now, lists[i % lists.size()], i % 3 == 0);
    now += 6;
    ++i;
    benchmark::DoNotOptimize(tracker.top(1));
    benchmark::DoNotOptimize(tracker.top(30));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("items = ticks, " + std::to_string(tracker.tickCount()) + " in the window");
}
BENCHMARK(BM_FullWindowAddEvictTop)->Unit(benchmark::kMicrosecond);

// A light sample: the cached answer only.
void BM_CachedTop1(benchmark::State& state) {
  vl::TopTracker tracker(600, noStartTimes());
  for (int t = 0; t < 100; ++t) tracker.add(1000 + t * 6, sampleList(t), false);
  benchmark::DoNotOptimize(tracker.top(1));
  for (auto _ : state) benchmark::DoNotOptimize(tracker.top(1));
}
BENCHMARK(BM_CachedTop1);

}  // namespace

BENCHMARK_MAIN();
