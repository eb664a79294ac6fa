// One engine sample as the sampling thread feeds it: a full sample with a
// process list of 500 (the app window kept at its shown-window size of 100
// ticks) and a light sample between them (cached top row).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/fakes/fake_clock.h"

namespace {

// Times Engine::onSample on an engine that has already taken in 100 full samples. readings()
// builds the sensor values both kinds of sample share, fullSample() adds the process list, and Rig
// prepares ten full samples and feeds the engine before either timed loop starts. Both loops move
// the fake clock forward by hand before each sample.
constexpr std::int64_t kStart = 1709812800;

vl::Reading<double> val(double v) { return vl::Reading<double>::of(v, vl::Source::CpuSensor); }

vl::Snapshot readings() {
  vl::Snapshot s;
  s.parts = vl::kPartsLight;
  s.thermal.cpuC = val(71.5);
  s.thermal.perfPercent = val(100);
  s.thermal.osLevel = vl::Reading<std::int32_t>::of(0, vl::Source::OsThermalState);
  s.load.cpuPercent = val(35);
  s.load.ramUsed = vl::Reading<std::uint64_t>::of(9'000'000'000ull, vl::Source::OsCounters);
  s.load.ramTotal = vl::Reading<std::uint64_t>::of(16'000'000'000ull, vl::Source::OsCounters);
  s.load.diskFree = vl::Reading<std::uint64_t>::of(200'000'000'000ull, vl::Source::StorageProperties);
  s.load.diskTotal = vl::Reading<std::uint64_t>::of(500'000'000'000ull, vl::Source::StorageProperties);
  vl::Battery& b = s.battery;
  b.present = true;
  b.percent = vl::Reading<double>::of(64, vl::Source::BatteryGauge);
  b.onAc = vl::Reading<bool>::of(false, vl::Source::OsPowerStatus);
  b.charging = vl::Reading<bool>::of(false, vl::Source::OsPowerStatus);
  b.fullWh = val(52.3);
  b.designWh = val(58);
  b.rateW = val(-8.5);
  return s;
}

vl::Snapshot fullSample(int tick) {
  vl::Snapshot s = readings();
  // Replaces the light parts that readings() set, so the flags match the process list filled in
  // below.
  s.parts = vl::kPartsFull | vl::kPartProcesses;
  s.processes.reserve(500);
  for (int i = 0; i < 500; ++i) {
    vl::ProcSample p;
    p.pid = 0;  // no start-time lookup on the real machine
    p.name = "app-" + std::to_string(i % 180);
    // The remainder is taken on integers before the division, so loads run from 0.0 to 9.9: i = 20
    // at tick 3 gives 143 % 100 = 43, then 4.3. The tick shifts the loads, so neighbouring samples
    // differ.
    p.cpuPercent = (i * 7 + tick) % 100 / 10.0;
    p.gpuPercent = i % 13;
    p.memBytes = 1'000'000ull * static_cast<unsigned>(i % 400 + 1);
    p.ioBytesPerSec = (i % 29) * 1e4;
    s.processes.push_back(std::move(p));
  }
  return s;
}

struct Rig {
  // Must stay declared before the engine: members are initialised in declaration order, and the
  // engine's constructor is given this clock.
  vl::test::FakeClock clock{kStart, 0};
  vl::Engine engine{vl::Config{}, vl::EngineState{}, {}, clock};
  std::vector<vl::Snapshot> fulls;

  Rig() {
    // Built ahead of time so that making 500 names per sample stays out of the timed loop.
    for (int t = 0; t < 10; ++t) fulls.push_back(fullSample(t));
    engine.onStartup(vl::RunInfo{});
    // Fill the app window: 100 full samples 6 s apart.
    for (int t = 0; t < 100; ++t) {
      clock.advance(6);
      engine.onSample(fulls[static_cast<std::size_t>(t % 10)]);
    }
  }
};

void BM_OnSampleFull500(benchmark::State& state) {
  Rig rig;
  std::size_t i = 0;
  for (auto _ : state) {
    rig.clock.advance(6);
    benchmark::DoNotOptimize(rig.engine.onSample(rig.fulls[i++ % rig.fulls.size()]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnSampleFull500)->Unit(benchmark::kMicrosecond);

void BM_OnSampleLight(benchmark::State& state) {
  Rig rig;
  const vl::Snapshot light = readings();
  for (auto _ : state) {
    // Only light samples arrive in this loop, so the last process list the engine received is the
    // one from Rig's constructor.
    rig.clock.advance(2);
    benchmark::DoNotOptimize(rig.engine.onSample(light));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OnSampleLight)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
