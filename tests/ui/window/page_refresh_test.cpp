// How the window feeds its pages and answers what they ask for.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

#include "engine/service.h"
#include "platform/maintenance.h"
#include "support/page_probe.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/pages/care_page.h"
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

// A window fed only by the test, whose care page has a disk check that runs
// until it is stopped, on a log of its own.
class PageRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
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

}  // namespace
}  // namespace vl
