// The noise, alerts and updates pages inside the window: where they sit,
// how the window restyles and feeds them, and what it does with their
// signals.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSettings>
#include <QStackedWidget>
#include <QTest>

#include <ctime>
#include <memory>

#include "core/fsx.h"
#include "fakes/fake_noise_meter.h"
#include "support/main_window_probe.h"
#include "support/page_fixture.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/pages/alerts_page.h"
#include "ui/pages/noise_page.h"
#include "ui/pages/updates_page.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

class FeaturePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::windowEnv();
    QSettings().clear();
    setLang(Lang::En);
    fsx::makeDirs(dataDir());
    NoisePage::writeEnabled(true);
  }

  // A window whose noise page listens through the fake meter.
  std::unique_ptr<MainWindow> makeWindow() {
    WindowDeps deps = test::windowDeps();
    deps.noiseMeter = [c = control] { return std::make_unique<test::FakeNoiseMeter>(c); };
    return std::make_unique<MainWindow>(std::move(deps));
  }

  // Starts live listening on the noise page and waits for the meter to run.
  void startLive(MainWindow& w) {
    w.goTo(MainWindow::kNoiseIndex);
    w.noisePage()->startLive();
    ASSERT_TRUE(w.noisePage()->live());
    ASSERT_TRUE(QTest::qWaitFor([this] { return control->isRunning(); }, 10000));
  }

  std::shared_ptr<test::FakeNoiseMeter::Control> control =
      std::make_shared<test::FakeNoiseMeter::Control>();
};

TEST_F(FeaturePagesTest, PagesSitAtTheirIndicesAndAreMadeAnewOnRebuild) {
  auto w = makeWindow();
  ASSERT_NE(w->noisePage(), nullptr);
  ASSERT_NE(w->alertsPage(), nullptr);
  ASSERT_NE(w->updatePage(), nullptr);
  EXPECT_EQ(w->pageStack()->widget(3), w->noisePage());
  EXPECT_EQ(w->pageStack()->widget(5), w->alertsPage());
  EXPECT_EQ(w->pageStack()->widget(7), w->updatePage());

  w->goTo(5);
  const NoisePage* oldNoise = w->noisePage();
  w->buildUi();
  EXPECT_NE(w->noisePage(), oldNoise);
  EXPECT_EQ(w->pageStack()->widget(3), w->noisePage());
  EXPECT_EQ(w->pageStack()->widget(5), w->alertsPage());
  EXPECT_EQ(w->pageStack()->widget(7), w->updatePage());
  EXPECT_EQ(w->currentPage(), 5);
}

TEST_F(FeaturePagesTest, ThemeChangeRestylesTheNoisePage) {
  auto w = makeWindow();
  w->onThemeChanged(2);
  EXPECT_TRUE(w->noisePage()->skin().dark);
  w->onThemeChanged(1);
  EXPECT_FALSE(w->noisePage()->skin().dark);
  // A page built after the change starts in the current palette.
  w->onThemeChanged(2);
  w->buildUi();
  EXPECT_TRUE(w->noisePage()->skin().dark);
}

TEST_F(FeaturePagesTest, LiveListeningShowsTheNoteAndEndsOnLeavingOnly) {
  auto w = makeWindow();
  startLive(*w);
  EXPECT_FALSE(w->liveNote()->isHidden());
  EXPECT_EQ(w->liveNote()->text(), T("noise.live.foot"));

  w->goTo(MainWindow::kNoiseIndex);  // staying on the page keeps it
  w->goTo(42);                       // an index that is no page changes nothing
  EXPECT_TRUE(w->noisePage()->live());

  w->navButton(4)->click();
  EXPECT_FALSE(w->noisePage()->live());
  EXPECT_EQ(w->noisePage()->endNote(), T("noise.live.off.leave"));
  EXPECT_TRUE(w->liveNote()->isHidden());
  EXPECT_TRUE(QTest::qWaitFor([this] { return !control->isRunning(); }, 10000));
}

TEST_F(FeaturePagesTest, HidingTheWindowEndsLiveListening) {
  auto w = makeWindow();
  w->show();
  startLive(*w);
  w->hide();
  EXPECT_FALSE(w->noisePage()->live());
  EXPECT_EQ(w->noisePage()->endNote(), T("noise.live.off.hidden"));
  EXPECT_TRUE(w->liveNote()->isHidden());
}

TEST_F(FeaturePagesTest, MinimisingTheWindowEndsLiveListening) {
  auto w = makeWindow();
  w->show();
  startLive(*w);
  w->showMinimized();
  QCoreApplication::processEvents();
  if (!w->isMinimized()) GTEST_SKIP() << "this platform does not minimise";
  EXPECT_FALSE(w->noisePage()->live());
  EXPECT_EQ(w->noisePage()->endNote(), T("noise.live.off.hidden"));
}

TEST_F(FeaturePagesTest, SettingsButtonsOfNoiseAndAlertsOpenTheSettingsPage) {
  auto w = makeWindow();
  w->goTo(MainWindow::kNoiseIndex);
  emit w->noisePage()->openSettings();
  EXPECT_EQ(w->currentPage(), 6);
  w->goTo(5);
  emit w->alertsPage()->openSettings();
  EXPECT_EQ(w->currentPage(), 6);
}

TEST_F(FeaturePagesTest, AutomaticCheckSwitchIsStoredAndSurvivesARestart) {
  {
    auto w = makeWindow();
    EXPECT_TRUE(w->updatePage()->autoCheck());
    w->updatePage()->onAutoToggled(false);
    EXPECT_FALSE(w->settings().updateAuto);
    EXPECT_FALSE(w->currentConfig().updateEnabled);
    EXPECT_EQ(QSettings().value("updateAuto").toBool(), false);
    // Rebuilt pages take the window's choice.
    w->buildUi();
    EXPECT_FALSE(w->updatePage()->autoCheck());
    // Check-now goes to the service only while there is one.
    emit w->updatePage()->checkNow();
    Service* kept = w->service();
    MainWindowProbe::setService(*w, nullptr);
    emit w->updatePage()->checkNow();
    w->updatePage()->onAutoToggled(true);
    EXPECT_TRUE(QSettings().value("updateAuto").toBool());
    w->updatePage()->onAutoToggled(false);
    MainWindowProbe::setService(*w, kept);
  }
  MainWindow again;
  EXPECT_FALSE(again.settings().updateAuto);
  EXPECT_FALSE(again.updatePage()->autoCheck());
}

std::shared_ptr<View> viewWithAlertAndOffer() {
  auto v = std::make_shared<View>();
  v->seq = 1;
  test::addHotAlertAndOffer(*v);
  return v;
}

TEST_F(FeaturePagesTest, RefreshFeedsAlertsAndUpdatesOnlyOnceAViewExists) {
  auto w = makeWindow();
  w->show();
  const QString alertsBefore = w->alertsPage()->key();
  const QString updatesBefore = w->updatePage()->key();
  // No view yet: the pages keep their empty state.
  w->goTo(MainWindow::kAlertsIndex);
  w->refresh();
  EXPECT_EQ(w->alertsPage()->key(), alertsBefore);
  w->goTo(MainWindow::kUpdatesIndex);
  w->refresh();
  EXPECT_EQ(w->updatePage()->key(), updatesBefore);

  // The page on screen follows the view; the other shows it once opened.
  w->takeView(viewWithAlertAndOffer());
  EXPECT_TRUE(w->updatePage()->key().contains("0.2.0"));
  w->goTo(MainWindow::kAlertsIndex);
  EXPECT_TRUE(w->alertsPage()->key().contains("|a7:"));
  // This program never checks for updates itself, and the dot stays hidden.
  EXPECT_FALSE(w->updatePage()->checksOn());
  EXPECT_TRUE(w->updateDot()->isHidden());
}

TEST_F(FeaturePagesTest, OpeningTheAlertsPageMarksItsUnseenAlertsNew) {
  auto w = makeWindow();
  w->show();
  w->goTo(5);  // before any view: nothing is new, and nothing breaks
  w->takeView(viewWithAlertAndOffer());
  EXPECT_TRUE(w->alertsPage()->key().contains("|a7:1:cpu=97.0:0"));
  w->goTo(0);
  w->goTo(5);
  EXPECT_TRUE(w->alertsPage()->key().contains("|a7:1:cpu=97.0:1"));
  // Without a service the page is still told.
  w->goTo(0);
  Service* kept = w->service();
  MainWindowProbe::setService(*w, nullptr);
  w->goTo(5);
  MainWindowProbe::setService(*w, kept);
  EXPECT_TRUE(w->alertsPage()->key().contains("|a7:1:cpu=97.0:1"));
}

}  // namespace
}  // namespace vl
