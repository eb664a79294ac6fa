// The background writer: how long submit takes while the thread is stuck in a
// slow job (the sampler must never wait for the disk), and a burst of 10,000
// alert-line appends drained to a real file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "engine/writer.h"
#include "support/temp_dir.h"

namespace {

using Job = vl::Writer::Job;

struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [this] { return open; });
  }
};

Job slowJob(const std::shared_ptr<Gate>& gate) {
  Job j;
  j.kind = Job::RunTask;
  j.path = "slow";
  j.run = [gate] {
    gate->wait();
    return true;
  };
  return j;
}

const std::string kLine =
    "1700000000,hot,2,open,cpu=92.5;temp=88.0;app=Browser";  // an alert line's size

// Submit of a no-op task behind a job that does not finish: the queue grows.
void BM_SubmitTaskWhileSlowJobRuns(benchmark::State& state) {
  vl::Writer w(vl::systemClock());
  auto gate = std::make_shared<Gate>();
  w.submit(slowJob(gate));
  for (auto _ : state) {
    Job j;
    j.kind = Job::RunTask;
    j.path = "noop";
    j.run = [] { return true; };
    w.submit(std::move(j));
  }
  gate->release();
  w.drain(std::chrono::minutes(1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitTaskWhileSlowJobRuns);

// The machine-state save while the thread is stuck: each whole-file write
// replaces the one queued before it, so the queue stays short.
void BM_SubmitStateWriteWhileSlowJobRuns(benchmark::State& state) {
  vl::test::TempDir dir;
  vl::Writer w(vl::systemClock());
  auto gate = std::make_shared<Gate>();
  w.submit(slowJob(gate));
  const std::string content(2048, 'k');  // about the size of "may.ini"
  for (auto _ : state) {
    Job j;
    j.kind = Job::WriteFile;
    j.path = dir.file("may.ini");
    j.data = content;
    j.minIntervalSec = 60;
    w.submit(std::move(j));
  }
  gate->release();
  w.drain(std::chrono::minutes(1));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SubmitStateWriteWhileSlowJobRuns);

// 10,000 appends submitted at once, then drained to disk (no forced sync).
void BM_Burst10000Appends(benchmark::State& state) {
  vl::test::TempDir dir;
  vl::Writer w(vl::systemClock());
  int round = 0;
  for (auto _ : state) {
    const std::string path = dir.file("alerts-" + std::to_string(round++) + ".csv");
    for (int i = 0; i < 10000; ++i) {
      Job j;
      j.kind = Job::AppendLine;
      j.path = path;
      j.data = kLine;
      w.submit(std::move(j));
    }
    w.drain(std::chrono::minutes(5));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Burst10000Appends)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
