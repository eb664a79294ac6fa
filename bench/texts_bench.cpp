// Cost of the text catalogue: building the table once, and one lookup.
#include <benchmark/benchmark.h>

#include <QHash>
#include <QString>

#include "ui/common/catalogue.h"
#include "ui/common/texts.h"

namespace {

// The real first lookup of the process, which builds the catalogue; it can
// only be timed once.
void BM_FirstLookup(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vl::T("chart.now"));
}
BENCHMARK(BM_FirstLookup)->Iterations(1);

// The same work as the first lookup's build, repeated on a fresh map each time
// (the real table is built only once per process).
void BM_BuildCatalogue(benchmark::State& state) {
    using namespace vl::catalogue;
    for (auto _ : state) {
        QHash<QString, vl::TextEntry> table;
        table.reserve(690);
        for (const Rows& part :
             {tipRows(), noiseBatteryRows(), careAlertsRows(), settingsRows(), restRows()}) {
            for (std::size_t i = 0; i < part.count; ++i) {
                table.insert(QString::fromLatin1(part.rows[i].key),
                             vl::TextEntry{part.rows[i].vi, part.rows[i].en});
            }
        }
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_BuildCatalogue);

void BM_LookupShort(benchmark::State& state) {
    vl::setLang(vl::Lang::Vi);
    for (auto _ : state) benchmark::DoNotOptimize(vl::T("chart.now"));
}
BENCHMARK(BM_LookupShort);

void BM_LookupLongTip(benchmark::State& state) {
    vl::setLang(vl::Lang::En);
    for (auto _ : state) benchmark::DoNotOptimize(vl::T("tip.ov.top.body"));
    vl::setLang(vl::Lang::Vi);
}
BENCHMARK(BM_LookupLongTip);

void BM_LookupMissing(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(vl::T("no.such.key"));
}
BENCHMARK(BM_LookupMissing);

void BM_Num(benchmark::State& state) {
    vl::setLang(vl::Lang::Vi);
    for (auto _ : state) benchmark::DoNotOptimize(vl::num(1234.5, 1));
}
BENCHMARK(BM_Num);

}  // namespace

BENCHMARK_MAIN();
