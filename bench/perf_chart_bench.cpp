// Cost of the overview's performance chart with a full day of samples (one per
// 30 s): reducing 2,880 samples to the six lanes' buckets, and one paint at
// 700 x 190 into an image.
#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <vector>

#include "support/qt_app.h"
#include "ui/common/perf_chart.h"

namespace {

// Times the chart's data reduction, its painting, and the two together on a made-up day of
// samples. day() makes the samples, setData() takes them with the time range to show, and render()
// paints into an image, so no window has to be shown. A widget needs the application object first,
// hence ensureApp() at the top of each benchmark.
constexpr std::int64_t kNow = 1700000000;
constexpr int kSamples = 2880;

std::vector<vl::PerfSample> day(double phase)
{
    std::vector<vl::PerfSample> out;
    out.reserve(kSamples);
    for (int i = 0; i < kSamples; ++i) {
        // The wave stays within -1 to 1, so cpu runs from 10 to 70 and ram from 50 to 70. One
        // cycle is about 628 samples, a little over five hours.
        const double w = std::sin(i * 0.01 + phase);
        vl::PerfSample s;
        // The first sample lies exactly at the start of the range and the last, i = 2879, 30 s
        // before kNow.
        s.t = kNow - 86400 + i * 30;
        s.cpu = 40 + 30 * w;
        s.ram = 60 + 10 * w;
        s.temp = i % 97 == 0 ? -1 : 55 + 15 * w;
        s.disk = 71.5;
        s.ownCpu = 0.2 + 0.1 * w;
        s.ownMb = 60 + 5 * w;
        out.push_back(s);
    }
    return out;
}

void BM_SetData(benchmark::State& state)
{
    vl::test::ensureApp();
    vl::PerfChart chart;
    chart.resize(700, 190);
    // Two different days in turn, so every call sets new targets.
    const std::vector<vl::PerfSample> a = day(0.0), b = day(1.0);
    bool flip = false;
    for (auto _ : state) {
        chart.setData(flip ? a : b, kNow - 86400, kNow);
        flip = !flip;
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_SetData);

void BM_Paint(benchmark::State& state)
{
    vl::test::ensureApp();
    vl::PerfChart chart;
    chart.resize(700, 190);
    chart.setLabels("Velmora", "whole computer", "Temperature", "Disk", "CPU die", "allowed 0.3%",
                    "allowed 80 MB");
    chart.caption = "Updated at 10:00";
    chart.setData(day(0.0), kNow - 86400, kNow);
    QImage img(700, 190, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // DrawChildren alone leaves out the window background, so without this fill each paint
        // would land on top of the previous one. The fill is part of the measured time.
        img.fill(Qt::white);
        chart.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_Paint);

void BM_SetDataAndPaint(benchmark::State& state)
{
    vl::test::ensureApp();
    vl::PerfChart chart;
    chart.resize(700, 190);
    const std::vector<vl::PerfSample> a = day(0.0), b = day(1.0);
    QImage img(700, 190, QImage::Format_ARGB32_Premultiplied);
    bool flip = false;
    for (auto _ : state) {
        chart.setData(flip ? a : b, kNow - 86400, kNow);
        flip = !flip;
        img.fill(Qt::white);
        chart.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_SetDataAndPaint);

}  // namespace

BENCHMARK_MAIN();
