// How the window feeds its pages and answers what they ask for.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <ctime>
#include <functional>
#include <memory>

#include "core/fsx.h"
#include "engine/service.h"
#include "fakes/fake_process_table.h"
#include "platform/maintenance.h"
#include "support/page_fixture.h"
#include "support/page_probe.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/pages/alerts_page.h"
#include "ui/pages/care_page.h"
#include "ui/pages/machine_page.h"
#include "ui/pages/updates_page.h"
#include "ui/window/main_window.h"
#include "ui/window/series_store.h"

namespace vl {
namespace {

using test::part;

std::shared_ptr<View> memoryView(std::uint64_t used, std::uint64_t total) {
  auto v = std::make_shared<View>();
  v->snapshot.load.ramUsed.set(used, Source::OsCounters);
  v->snapshot.load.ramTotal.set(total, Source::OsCounters);
  v->snapshot.load.diskFree.set(100000000000ULL, Source::OsCounters);
  v->snapshot.load.diskTotal.set(200000000000ULL, Source::OsCounters);
  return v;
}

// A view every page has something to show from.
std::shared_ptr<View> fullView() {
  auto v = memoryView(5000000000ULL, 10000000000ULL);
  v->seq = 1;
  test::addHotAlertAndOffer(*v);
  return v;
}

// A window fed only by the test, whose care page has a disk check that runs
// until it is stopped, on a log of its own.
class PageRefreshTest : public ::testing::Test {
 public:
  void SetUp() override { build(); }
  void build() {
    WindowDeps d = test::windowDeps();
    d.maintenance = [this] {
      Maintenance::Options o;
      o.check = {QStringLiteral(VL_FIXTURES "/tools/hang_tool.sh"), {QStringLiteral("busy")}};
      o.logPath = QString::fromStdString(dir.file("maintenance.log"));
      return o;
    };
    d.ask = [](const QString&, const QString&) { return true; };
    w = test::detachedWindow(std::move(d));
    ASSERT_NE(w->carePage(), nullptr);
  }
  void TearDown() override {
    w.reset();
    test::flushDeletes();
  }
  QString careText(const char* name) const { return part<QLabel>(*w->carePage(), name)->text(); }
  QString machineText(const char* name) const { return part<QLabel>(*w->machinePage(), name)->text(); }

  test::TempDir dir;
  std::unique_ptr<MainWindow> w;
};

// The window's per-view refresh carries new memory figures to the care page.
TEST_F(PageRefreshTest, CarePageFollowsEachViewWhileShown) {
  w->show();
  w->goTo(MainWindow::kCareIndex);
  w->takeView(memoryView(5000000000ULL, 10000000000ULL));
  EXPECT_EQ(careText("memDetail"), T("care.mem.use").arg("5.0", "10.0", "50"));
  w->takeView(memoryView(6000000000ULL, 10000000000ULL));
  EXPECT_EQ(careText("memDetail"), T("care.mem.use").arg("6.0", "10.0", "60"));
}

TEST_F(PageRefreshTest, ProcessesLinkOpensTheOverview) {
  w->goTo(MainWindow::kCareIndex);
  part<QPushButton>(*w->carePage(), "procsLink")->click();
  EXPECT_EQ(w->currentPage(), MainWindow::kOverviewIndex);
}

// The machine page's disk tile shows the last check, so a change of the
// runner refreshes it.
TEST_F(PageRefreshTest, RunnerChangesRefreshTheMachinePage) {
  w->takeView(memoryView(5000000000ULL, 10000000000ULL));  // not on screen: nothing refreshed
  ASSERT_TRUE(machineText("diskSub").isEmpty());
  w->carePage()->runMaintenance(MaintKind::Check);
  ASSERT_TRUE(w->carePage()->maintenance()->running);
  EXPECT_EQ(machineText("diskSub"), T("may.disksub").arg("100", T("may.health.none")));
}

// The disk tile reads the newest check of the care page's runner.
TEST_F(PageRefreshTest, DiskTileNamesTheRunnersLastGoodCheck) {
  const qint64 at = QDateTime(QDate(2024, 3, 7), QTime(12, 0)).toSecsSinceEpoch();
  w->carePage()->maintenance()->append({at, MaintKind::Check, MaintResult::Issues, 0});
  w->carePage()->maintenance()->append({at + 86400, MaintKind::Check, MaintResult::Failed, 0});
  w->takeView(memoryView(5000000000ULL, 10000000000ULL));
  w->goTo(MainWindow::kMachineIndex);
  // The newest check failed: no health verdict from it.
  EXPECT_EQ(machineText("diskSub"), T("may.disksub").arg("100", T("may.health.none")));
  w->carePage()->maintenance()->append({at + 2 * 86400, MaintKind::Check, MaintResult::Ok, 0});
  w->refresh();
  EXPECT_EQ(machineText("diskSub"), T("may.disksub").arg("100", T("may.health.ok").arg("09/03")));
}

// Without a disk check of its own (as on Linux), the window's machine page
// reports no disk health, even from a good check left in the log.
TEST(PageRefreshNoCheck, AnOldCheckInTheLogIsNotShownAsTheDisksHealth) {
  test::TempDir dir;
  const std::string log = dir.file("maintenance.log");
  ASSERT_TRUE(fsx::writeAll(log, "1709805600|check|ok\n"));
  WindowDeps d = test::windowDeps();
  d.maintenance = [&log] {
    Maintenance::Options o;  // no check program
    o.logPath = QString::fromStdString(log);
    return o;
  };
  std::unique_ptr<MainWindow> w = test::detachedWindow(std::move(d));
  ASSERT_NE(w->carePage(), nullptr);
  ASSERT_EQ(w->carePage()->maintenance()->entries.size(), 1);
  w->takeView(memoryView(5000000000ULL, 10000000000ULL));
  w->goTo(MainWindow::kMachineIndex);
  EXPECT_EQ(part<QLabel>(*w->machinePage(), "diskSub")->text(), T("may.disksub").arg("100", T("na")));
  w.reset();
  test::flushDeletes();
}

// A view with one app whose GPU share is 0, and `gpuProcess` on the GPU.
std::shared_ptr<View> appsView(bool gpuProcess) {
  auto v = memoryView(5000000000ULL, 10000000000ULL);
  AppLoad a;
  a.name = "A";
  a.cpuPercent = 1;
  a.pids = {4001};
  a.startTimes = {77};
  v->topApps = {a};
  if (gpuProcess) {
    ProcSample p;
    p.pid = 50;
    p.name = "gpu";
    p.gpuPercent = 4;
    v->snapshot.processes = {p};
  }
  return v;
}

// GPU shares mean something once any process used the GPU in this run, even
// after that process is gone.
TEST_F(PageRefreshTest, GpuCellsShowSharesOnceAnyProcessUsedTheGpu) {
  w->show();
  w->goTo(MainWindow::kMachineIndex);
  QTableWidget* table = w->machinePage()->appsTable();
  w->takeView(appsView(false));
  EXPECT_EQ(table->item(0, 2)->text(), QString::fromUtf8("—"));
  w->takeView(appsView(true));
  w->takeView(appsView(false));
  EXPECT_EQ(table->item(0, 2)->text(), QStringLiteral("0.0%"));
}

// The sort keys belong to the window: a rebuild of the interface keeps them.
TEST_F(PageRefreshTest, SortKeysSurviveARebuild) {
  w->machinePage()->appsTable()->onProcHeaderClicked(1);
  w->machinePage()->appsTable()->onProcHeaderClicked(0);
  MachinePage* before = w->machinePage();
  w->buildUi();
  test::flushDeletes();
  ASSERT_NE(w->machinePage(), before);
  const std::vector<SortSpec>& keys = w->machinePage()->sortSpecs();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].key, SortSpec::kName);
  EXPECT_TRUE(keys[0].ascending);
  EXPECT_EQ(keys[1].key, SortSpec::kCpu);
  EXPECT_EQ(keys[2].key, SortSpec::kScore);
}

TEST_F(PageRefreshTest, NarrowWindowHidesTheTablesGpuAndDiskColumns) {
  w->show();
  w->resize(1000, 700);
  w->applyNarrow();
  w->goTo(MainWindow::kMachineIndex);
  w->takeView(appsView(false));
  QTableWidget* table = w->machinePage()->appsTable();
  EXPECT_FALSE(table->isColumnHidden(2));
  w->resize(700, 700);
  w->applyNarrow();
  EXPECT_TRUE(table->isColumnHidden(2));
  EXPECT_TRUE(table->isColumnHidden(4));
  w->resize(1000, 700);
  w->applyNarrow();
  EXPECT_FALSE(table->isColumnHidden(2));
}

// The window's stand-ins reach the page: its clocks for the uptime, its
// menu, boxes and process table for ending an app.
TEST(MachinePageWiring, WindowStandInsReachThePage) {
  test::FakeProcessTable procs;
  procs.procs[4001] = {{1000, 1000, "A", "", 77}, 0};
  std::vector<QString> told;
  WindowDeps d = test::windowDeps();
  d.wallMs = [] { return std::int64_t{1800000000} * 1000; };
  d.bootTime = [] { return std::int64_t{1800000000} - 3600; };
  d.menu = [](const QPoint&) { return true; };
  d.ask = [](const QString&, const QString&) { return true; };
  d.tell = [&told](const QString&, const QString& text) { told.push_back(text); };
  d.processTable = &procs;
  auto w = test::detachedWindow(std::move(d));
  w->show();
  w->goTo(MainWindow::kMachineIndex);
  auto v = appsView(false);
  v->staticInfo = std::make_shared<StaticInfo>();
  w->takeView(v);
  EXPECT_EQ(part<QLabel>(*w->machinePage(), "osSub")->text(),
            T("may.up").arg(T("may.up.hm").arg("1", "0")));

  AppsTable* table = w->machinePage()->appsTable();
  table->onProcContextMenu(QPoint(5, table->rowViewportPosition(0) + 2));
  EXPECT_EQ(procs.procs[4001].terms, 1);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], T("end.done").arg("1", "0"));
  w.reset();
  test::flushDeletes();
}

// Each view reaches the status bar, the series and the page on screen; a
// hidden page is left as it was until it comes on screen, and then shows the
// latest view at once.
TEST_F(PageRefreshTest, OnlyThePageOnScreenFollowsTheViews) {
  const struct {
    const char* name;
    int index;
    std::function<bool(PageRefreshTest&)> showsTheView;
  } pages[] = {
      {"machine", MainWindow::kMachineIndex, [](PageRefreshTest& t) { return !t.machineText("diskSub").isEmpty(); }},
      {"care", MainWindow::kCareIndex, [](PageRefreshTest& t) { return !t.careText("memDetail").isEmpty(); }},
      {"alerts", MainWindow::kAlertsIndex, [](PageRefreshTest& t) { return t.w->alertsPage()->key().contains("|a7:"); }},
      {"updates", MainWindow::kUpdatesIndex, [](PageRefreshTest& t) { return t.w->updatePage()->key().contains("0.2.0"); }},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    build();
    w->show();
    ASSERT_EQ(w->currentPage(), MainWindow::kOverviewIndex);
    const QString status = w->statusText()->text();
    const auto sparks = w->series().sparkValues()[2].size();
    w->takeView(fullView());
    EXPECT_NE(w->statusText()->text(), status);
    EXPECT_EQ(w->series().sparkValues()[2].size(), sparks + 1);
    EXPECT_FALSE(p.showsTheView(*this));
    w->goTo(p.index);
    EXPECT_TRUE(p.showsTheView(*this));
  }
}

// A window out of sight refreshes nothing; shown again, it shows the latest view.
TEST_F(PageRefreshTest, HiddenWindowCatchesUpWhenShown) {
  w->goTo(MainWindow::kCareIndex);
  w->show();
  w->hide();
  w->takeView(memoryView(5000000000ULL, 10000000000ULL));
  EXPECT_TRUE(careText("memDetail").isEmpty());
  w->show();
  EXPECT_EQ(careText("memDetail"), T("care.mem.use").arg("5.0", "10.0", "50"));
}

}  // namespace
}  // namespace vl
