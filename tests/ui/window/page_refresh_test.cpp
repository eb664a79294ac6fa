// How the window feeds its pages and answers what they ask for.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <ctime>
#include <functional>
#include <memory>

#include "engine/service.h"
#include "platform/maintenance.h"
#include "support/page_probe.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/pages/alerts_page.h"
#include "ui/pages/care_page.h"
#include "ui/pages/updates_page.h"
#include "ui/window/main_window.h"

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
  Alert a;
  a.id = 7;
  a.kind = AlertKind::CpuHot;
  a.severity = Severity::Check;
  a.openedAt = std::time(nullptr) - 600;
  a.updatedAt = a.openedAt;
  a.evidence = "cpu=97.0";
  v->activeAlerts.push_back(a);
  v->updateState.lastResult = UpdateOutcome::Available;
  v->updateState.latestVersion = "0.2.0";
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
    ASSERT_NE(w->carePage, nullptr);
  }
  void TearDown() override {
    w.reset();
    test::flushDeletes();
  }
  QString careText(const char* name) const { return part<QLabel>(*w->carePage, name)->text(); }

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
  part<QPushButton>(*w->carePage, "procsLink")->click();
  EXPECT_EQ(w->currentPage(), MainWindow::kOverviewIndex);
}

// The machine page's disk tile shows the last check, so a change of the
// runner refreshes it.
TEST_F(PageRefreshTest, RunnerChangesRefreshTheMachinePage) {
  w->takeView(memoryView(5000000000ULL, 10000000000ULL));  // not on screen: nothing refreshed
  ASSERT_TRUE(w->machineSubs[2]->text().isEmpty());
  w->carePage->runMaintenance(MaintKind::Check);
  ASSERT_TRUE(w->maintenance()->running);
  EXPECT_EQ(w->machineSubs[2]->text(), T("may.disksub").arg("100", T("may.health.none")));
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
      {"machine", MainWindow::kMachineIndex, [](PageRefreshTest& t) { return !t.w->machineSubs[2]->text().isEmpty(); }},
      {"care", MainWindow::kCareIndex, [](PageRefreshTest& t) { return !t.careText("memDetail").isEmpty(); }},
      {"alerts", MainWindow::kAlertsIndex, [](PageRefreshTest& t) { return t.w->alertsPage->key().contains("|a7:"); }},
      {"updates", MainWindow::kUpdatesIndex, [](PageRefreshTest& t) { return t.w->updatePage->key().contains("0.2.0"); }},
  };
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    build();
    w->show();
    ASSERT_EQ(w->currentPage(), MainWindow::kOverviewIndex);
    const QString status = w->statusText->text();
    const auto sparks = w->series().sparkValues()[2].size();
    w->takeView(fullView());
    EXPECT_NE(w->statusText->text(), status);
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
