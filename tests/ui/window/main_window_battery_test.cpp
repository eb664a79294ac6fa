// How the window builds, feeds and arranges the battery page and answers
// what it asks for.

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QPushButton>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/battery_history.h"
#include "support/page_probe.h"
#include "support/temp_dir.h"
#include "support/window_env.h"
#include "ui/common/battery_chart.h"
#include "ui/pages/battery_page.h"
#include "ui/pages/history_chart.h"
#include "ui/pages/settings_page.h"
#include "ui/window/main_window.h"
#include "ui/window/series_store.h"

namespace vl {
namespace {

using test::part;

DayPoint day(const char* date, double full, double design) {
  DayPoint p;
  p.date = date;
  p.fullWh = full;
  p.designWh = design;
  return p;
}

// A window fed only by the test, on a clock the test sets, showing the
// battery page built on a day history in a fresh folder.
class BatteryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WindowDeps deps = test::windowDeps();
    deps.wallMs = [this] { return nowS * 1000; };
    deps.cfgAsk = [](const QString&, const QString&) { return true; };
    deps.historyPath = dir.file("pin.csv");
    w = test::detachedWindow(std::move(deps));
    w->goTo(MainWindow::kBatteryIndex);
    ASSERT_NE(page(), nullptr);
  }
  void TearDown() override {
    w->onThemeChanged(0);  // the style sheet is the whole program's
    w.reset();
    test::flushDeletes();
  }

  void writeHistory(const std::vector<DayPoint>& points) {
    std::ofstream out(w->history().path, std::ios::trunc);
    out << History::fileHeader();
    for (const DayPoint& p : points) out << History::formatRow(p) << "\n";
  }

  BatteryPage* page() const { return w->batteryPage(); }
  QBoxLayout* bottomRow() const { return part<QBoxLayout>(*page(), "batteryBottomRow"); }
  HistoryChart* chart() const { return part<HistoryChart>(*page(), "healthChart"); }

  test::TempDir dir;
  std::int64_t nowS = 1800000000;
  std::unique_ptr<MainWindow> w;
};

TEST_F(BatteryWindowTest, NarrowWindowArrangesTheNewPage) {
  w->resize(700, 600);
  w->applyNarrow();
  EXPECT_EQ(bottomRow()->direction(), QBoxLayout::TopToBottom);
  w->buildUi();  // a rebuild starts wide and is then arranged for the width
  EXPECT_EQ(bottomRow()->direction(), QBoxLayout::TopToBottom);
  w->resize(1100, 780);
  w->applyNarrow();
  EXPECT_EQ(bottomRow()->direction(), QBoxLayout::LeftToRight);
}

TEST_F(BatteryWindowTest, HourChipsSetTheBatteryWindow) {
  ASSERT_EQ(w->series().batteryHours(), 24);
  part<QPushButton>(*page(), "chip1h")->click();
  EXPECT_EQ(w->series().batteryHours(), 1);
  w->buildUi();  // the choice outlives the rebuild
  EXPECT_EQ(w->series().batteryHours(), 1);
  EXPECT_TRUE(part<QPushButton>(*page(), "chip1h")->isChecked());
  part<QPushButton>(*page(), "chip24h")->click();
  EXPECT_EQ(w->series().batteryHours(), 24);
}

// The chart feed reaches the battery trace only while its page is on screen.
TEST_F(BatteryWindowTest, TraceIsFedWhileThePageIsShown) {
  BatteryChart* trace = page()->batteryChart();
  ASSERT_NE(trace, nullptr);
  ASSERT_EQ(trace->to(), nowS);  // fed when the page came on screen
  w->goTo(MainWindow::kOverviewIndex);
  w->show();
  nowS += 30;
  auto v = std::make_shared<View>();
  v->snapshot.battery.percent.set(70, Source::OsCounters);
  w->takeView(v);
  EXPECT_EQ(trace->to(), nowS - 30);
  w->goTo(MainWindow::kBatteryIndex);
  EXPECT_EQ(trace->to(), nowS);
  nowS += 30;
  w->takeView(v);
  EXPECT_EQ(trace->to(), nowS);
}

// A theme change restyles the health chart of the page on screen at once,
// and reaches a hidden page when it comes on screen.
TEST_F(BatteryWindowTest, HealthChartTakesANewThemeAtOnce) {
  writeHistory({day("2024-01-01", 50, 50), day("2024-03-01", 48, 50)});
  w->buildUi();
  ASSERT_EQ(chart()->points.size(), 2u);
  ASSERT_FALSE(chart()->palette.dark);
  for (int theme : {2, 1}) {
    nowS += 5;  // within the minute
    w->onThemeChanged(theme);
    EXPECT_EQ(chart()->palette.dark, theme == 2) << theme;
    EXPECT_EQ(chart()->palette.accent, w->currentPalette().accent) << theme;
    EXPECT_EQ(chart()->points.size(), 2u) << theme;
  }
  w->goTo(MainWindow::kOverviewIndex);
  w->onThemeChanged(2);
  w->goTo(MainWindow::kBatteryIndex);
  EXPECT_TRUE(chart()->palette.dark);
}

// Clearing the history from the settings page empties the chart at once,
// not a minute later.
TEST_F(BatteryWindowTest, ClearedHistoryLeavesTheChartAtOnce) {
  writeHistory({day("2024-01-01", 50, 50), day("2024-03-01", 48, 50)});
  w->buildUi();
  ASSERT_EQ(chart()->points.size(), 2u);
  nowS += 5;
  ASSERT_NE(w->settingsPage(), nullptr);
  w->settingsPage()->onClearBatteryHistory();
  EXPECT_TRUE(chart()->points.empty());
  EXPECT_FALSE(page()->healthTrend().valid);
}

}  // namespace
}  // namespace vl
