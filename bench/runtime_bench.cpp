// The runtime's cost: how often the sampling thread wakes while the window is
// hidden and nothing happens, and what one full sample costs through the
// whole runtime (reader, engine, effects, view, writer jobs) with the
// scripted reader. Prints figures; never fails.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "core/clock.h"
#include "engine/sampler.h"
#include "fakes/scripted_reader.h"
#include "support/sampler_rig.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

Sampler::Deps benchDeps(const test::TempDir& dir, std::shared_ptr<Writer> writer,
                        std::shared_ptr<test::ReaderScript> script, bool withReader) {
  Sampler::Deps d;
  if (withReader) {
    d.readerFactory = [script]() -> std::unique_ptr<Reader> {
      return std::make_unique<test::ScriptedReader>(script);
    };
  }
  d.clock = std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
  d.writer = std::move(writer);
  d.persist = true;
  d.alertsPath = dir.file("canh-bao.csv");
  d.historyPath = dir.file("pin.csv");
  d.machinePath = dir.file("may.ini");
  d.hubDir = dir.file("trang-thai");
  return d;
}

Snapshot busyMachine(int processes) {
  Snapshot s = test::batterySnapshot(systemClock().nowUnix(), 64, false);
  s.thermal.cpuC = Reading<double>::of(71, Source::CpuSensor);
  s.load.cpuPercent = Reading<double>::of(35, Source::OsCounters);
  s.load.ramUsed = Reading<std::uint64_t>::of(9000000000ull, Source::OsCounters);
  s.load.ramTotal = Reading<std::uint64_t>::of(16000000000ull, Source::OsCounters);
  s.battery.fullWh = Reading<double>::of(52, Source::BatteryGauge);
  s.battery.designWh = Reading<double>::of(58, Source::BatteryGauge);
  for (int i = 0; i < processes; ++i) {
    ProcSample p;
    p.pid = 1000 + i;
    p.name = "proc" + std::to_string(i % 120);
    p.cpuPercent = (i % 17) * 0.5;
    p.memBytes = 50000000ull + static_cast<std::uint64_t>(i) * 100000ull;
    s.processes.push_back(p);
  }
  return s;
}

// Loop turns per minute of real time, hidden and idle, with and without a
// reader; the loop runs exactly as the thread runs it.
void BM_IdleHiddenWakeups(benchmark::State& state) {
  const bool withReader = state.range(0) != 0;
  double perMinute = 0;
  for (auto _ : state) {
    test::TempDir dir;
    auto writer = std::make_shared<Writer>(systemClock());
    auto script = std::make_shared<test::ReaderScript>();
    auto shared = std::make_shared<Sampler::Shared>();
    SampleLoop loop(shared, benchDeps(dir, writer, script, withReader), {}, Config());
    loop.startUp();
    Command hide;
    hide.kind = Command::SetVisible;
    hide.flag = false;
    shared->mailbox.post(hide);
    loop.turn();  // the first sample and the hide command
    const auto start = std::chrono::steady_clock::now();
    const auto span = std::chrono::seconds(5);
    int turns = 0;
    while (std::chrono::steady_clock::now() - start < span) {
      shared->mailbox.waitFor(loop.waitTime());
      loop.turn();
      ++turns;
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    perMinute = turns * 60.0 / secs;
  }
  state.counters["wakeups_per_min"] = perMinute;
}
BENCHMARK(BM_IdleHiddenWakeups)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

// One full sample (the process list included) through the runtime, the
// writer's jobs for it included.
void BM_FullSample(benchmark::State& state) {
  test::TempDir dir;
  auto writer = std::make_shared<Writer>(systemClock());
  auto script = std::make_shared<test::ReaderScript>();
  script->setFallback(busyMachine(static_cast<int>(state.range(0))));
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, benchDeps(dir, writer, script, true), {}, Config());
  loop.startUp();
  test::syncWriter(*writer);
  Command again;
  again.kind = Command::Resample;
  for (auto _ : state) {
    shared->mailbox.post(again);
    loop.turn();
    test::syncWriter(*writer);
  }
  benchmark::DoNotOptimize(shared->latest);
}
BENCHMARK(BM_FullSample)->Arg(0)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vl

BENCHMARK_MAIN();
