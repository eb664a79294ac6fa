// The window's own costs: construction to the first view shown, the GUI
// thread's work for one view with about 300 processes, and the shut-down
// path with a writer backlog. The start-up of the whole program (to the
// socket listening and the window mapped) is measured from outside by
// startup_bench.sh.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>

#include <chrono>
#include <memory>

#include "core/clock.h"
#include "engine/service.h"
#include "engine/writer.h"
#include "fakes/fake_power.h"
#include "platform/power.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/window/main_window.h"

namespace {

// Times the window, the service and the writer inside a temporary home folder. home() prepares the
// process on its first call: it redirects HOME and XDG_CONFIG_HOME, installs a fake power backend,
// and only then makes sure the application exists. Each benchmark therefore calls it before
// creating anything else. The folder object is held through a static pointer and stays until the
// process ends, so it outlasts the windows and services made here.
vl::test::TempDir& home() {
  static auto* dir = [] {
    auto* d = new vl::test::TempDir;
    qputenv("HOME", QByteArray::fromStdString(d->path()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(d->file("config")));
    vl::power::setBackend(std::make_shared<vl::test::FakePower>());
    vl::test::ensureApp();
    QCoreApplication::setOrganizationName("Quorvell");
    QCoreApplication::setApplicationName("Velmora");
    return d;
  }();
  return *dir;
}

void BM_ConstructToFirstView(benchmark::State& state) {
  home();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    vl::MainWindow w;
    w.show();
    const double built = t.nsecsElapsed() / 1e6;
    while (!w.hasView() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Counters are overwritten on each pass, so the report shows the last of the three. The
    // iteration time itself also includes destroying the window.
    state.counters["built_ms"] = built;
    state.counters["first_view_ms"] = t.nsecsElapsed() / 1e6;
  }
}
BENCHMARK(BM_ConstructToFirstView)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_OneViewWith300Processes(benchmark::State& state) {
  home();
  vl::MainWindow w;
  w.show();
  auto v = std::make_shared<vl::View>();
  for (int i = 0; i < 300; ++i) {
    vl::ProcSample p;
    p.pid = 1000 + i;
    p.name = "proc" + std::to_string(i);
    p.cpuPercent = i % 17;
    p.gpuPercent = i % 5 == 0 ? 1.0 : 0.0;
    p.memBytes = 1000000ULL * i;
    v->snapshot.processes.push_back(p);
  }
  std::shared_ptr<const vl::View> view = v;
  // The same view is handed over each time and no events are processed in between, so repaints
  // that Qt queues are not part of the figure.
  for (auto _ : state) w.takeView(view);
}
BENCHMARK(BM_OneViewWith300Processes)->Unit(benchmark::kMicrosecond);

// Stop as the quit path does it, with 2,000 appended lines still queued.
void BM_ShutdownWithWriterBacklog(benchmark::State& state) {
  home();
  for (auto _ : state) {
    state.PauseTiming();
    auto writer = std::make_unique<vl::Writer>(vl::systemClock());
    const std::string path = home().file("backlog.csv");
    for (int i = 0; i < 2000; ++i) {
      vl::Writer::Job j;
      j.kind = vl::Writer::Job::AppendLine;
      j.path = path;
      j.data = "2024-03-07,52.30,58.000,123,0";
      writer->submit(std::move(j));
    }
    state.ResumeTiming();
    // Waiting is limited to two seconds. Destroying the writer comes after it and is timed as
    // well.
    writer->drain(std::chrono::milliseconds(2000));
    writer.reset();
  }
}
BENCHMARK(BM_ShutdownWithWriterBacklog)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ServiceStartStop(benchmark::State& state) {
  home();
  for (auto _ : state) {
    vl::Service s;
    s.start(vl::configFor(vl::Lang::En, true, false));
    QElapsedTimer t;
    t.start();
    while (!s.view() && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QElapsedTimer stop;
    // Started only once a view has arrived or ten seconds have passed, so stop_ms leaves out the
    // start-up, which the iteration time includes.
    stop.start();
    s.markCleanExit();
    s.stop();
    state.counters["stop_ms"] = stop.nsecsElapsed() / 1e6;
  }
}
BENCHMARK(BM_ServiceStartStop)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
