// What the window does with the changes its settings page reports: the
// preference in force, the settings store, the flows that read them.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTimeEdit>

#include <fstream>
#include <functional>
#include <memory>

#include "engine/service.h"
#include "support/page_probe.h"
#include "support/pixels.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/pages/cfg_page.h"
#include "ui/pages/settings_page.h"
#include "ui/window/heat_flow.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

class SettingsWiringTest : public ::testing::Test {
 public:
  void SetUp() override { build(); }
  void TearDown() override {
    w.reset();
    test::flushDeletes();
    // Back to the backend every window test starts from.
    *test::windowEnv().power = test::FakePower{};
    test::windowEnv().power->throttleOk = false;
    setLang(Lang::En);
  }
  void build() {
    WindowDeps deps = test::windowDeps();
    deps.minuteOfDay = [this] { return minute; };
    deps.cfgAsk = [this](const QString&, const QString&) { return answer; };
    deps.confirmHibernate = [](bool) { return true; };
    w.reset();
    w = test::detachedWindow(std::move(deps));
    ASSERT_NE(w->settingsPage(), nullptr);
  }
  template <typename T>
  T* part(const char* name) {
    T* found = test::part<T>(*w->settingsPage(), name);
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  std::unique_ptr<MainWindow> w;
  int minute = 0;
  bool answer = false;
};

TEST_F(SettingsWiringTest, ControlsWriteTheirSettingAtOnce) {
  part<QComboBox>("hotAction")->setCurrentIndex(1);
  EXPECT_EQ(w->settings().hotAction, 2);
  EXPECT_EQ(QSettings().value("hotAction").toInt(), 2);
  part<QComboBox>("hotThreshold")->setCurrentIndex(2);
  EXPECT_EQ(w->settings().hotThreshold, 95);
  EXPECT_EQ(QSettings().value("hotThreshold").toInt(), 95);
  part<QComboBox>("theme")->setCurrentIndex(2);
  EXPECT_EQ(w->settings().themeMode, 2);
  EXPECT_TRUE(w->currentPalette().dark);
  EXPECT_EQ(QSettings().value("theme").toInt(), 2);
  part<QComboBox>("skin")->setCurrentIndex(1);
  EXPECT_EQ(w->settings().skin, Skin::Temple);
  EXPECT_EQ(QSettings().value("skin").toInt(), 1);
  part<QCheckBox>("notify")->setChecked(false);
  EXPECT_FALSE(w->settings().notify);
  EXPECT_FALSE(QSettings().value("notify").toBool());
  part<QCheckBox>("meditate")->setChecked(true);
  EXPECT_TRUE(w->settings().meditating);
  EXPECT_TRUE(QSettings().value("meditating").toBool());

  // Read back by a new window with the same rules.
  MainWindow again(test::windowDeps());
  QObject::disconnect(again.service(), nullptr, &again, nullptr);
  EXPECT_EQ(again.settings().hotAction, 2);
  EXPECT_EQ(again.settings().hotThreshold, 95);
  EXPECT_EQ(again.settings().themeMode, 2);
  EXPECT_EQ(again.settings().skin, Skin::Temple);
  EXPECT_FALSE(again.settings().notify);
  w->onThemeChanged(0);
  w->onSkinChanged(0);
}

TEST_F(SettingsWiringTest, TimeWindowEditsApplyAtOnce) {
  minute = 12 * 60;
  auto* start = part<QTimeEdit>("medStart");
  EXPECT_FALSE(start->isEnabled());
  part<QCheckBox>("medSched")->setChecked(true);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_TRUE(w->settings().medScheduled);
  EXPECT_TRUE(QSettings().value("medScheduled").toBool());
  EXPECT_EQ(w->heatFlow().scheduleState(), 0);

  start->setTime(QTime(11, 30));
  EXPECT_EQ(w->settings().medStart, 690);
  EXPECT_EQ(QSettings().value("medStart").toInt(), 690);
  EXPECT_TRUE(w->settings().meditating);
  EXPECT_TRUE(part<QCheckBox>("meditate")->isChecked());  // the switch follows the window

  w->heatFlow().setMeditating(false);  // by hand
  EXPECT_FALSE(part<QCheckBox>("meditate")->isChecked());
  part<QTimeEdit>("medEnd")->setTime(QTime(8, 0));  // 11:30 to 08:00 still holds noon
  EXPECT_EQ(w->settings().medEnd, 480);
  EXPECT_EQ(QSettings().value("medEnd").toInt(), 480);
  EXPECT_TRUE(w->settings().meditating);  // applied at once though the state did not change
}

TEST_F(SettingsWiringTest, ClearingBatteryHistoryAsksFirst) {
  {
    std::ofstream f(w->history().path);
    DayPoint p;
    p.date = "2024-01-01";
    p.fullWh = 50;
    p.designWh = 50;
    f << History::formatRow(p) << "\n";
  }
  build();  // counts the day just written
  auto* count = part<QLabel>("batteryCount");
  const QString before = count->text();
  ASSERT_EQ(before, T("cfg.clear.count").arg(num(1, 0)));
  answer = false;
  part<QPushButton>("clearBattery")->click();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(w->history().path)));
  EXPECT_EQ(count->text(), before);

  answer = true;
  part<QPushButton>("clearBattery")->click();
  EXPECT_EQ(count->text(), T("cfg.clear.count").arg(num(0, 0)));
  EXPECT_TRUE(w->history().loadData().points.empty());
}

// The summary shows the free disk of the view just taken while the page is on
// screen; out of sight it waits, and catches up when the page is opened.
TEST_F(SettingsWiringTest, MachineSummaryFollowsTheViewJustTaken) {
  auto info = std::make_shared<StaticInfo>();
  info->os = "Debian";
  auto viewWithDisk = [&](std::uint64_t gb) {
    auto v = std::make_shared<View>();
    v->staticInfo = info;
    v->snapshot.load.diskFree = Reading<std::uint64_t>::of(gb * 1000000000ull, Source::OsCounters);
    return v;
  };
  auto shows = [&](std::uint64_t gb) {
    return part<QLabel>("machineSummary")->text().endsWith(T("cfg.disk").arg(num(double(gb), 0)));
  };
  w->show();
  w->goTo(MainWindow::kSettingsIndex);
  for (std::uint64_t gb : {120ull, 80ull}) {
    w->takeView(viewWithDisk(gb));
    EXPECT_TRUE(shows(gb)) << gb;
  }
  w->goTo(MainWindow::kOverviewIndex);
  w->takeView(viewWithDisk(60));
  EXPECT_TRUE(shows(80));
  w->goTo(MainWindow::kSettingsIndex);
  EXPECT_TRUE(shows(60));
}

TEST_F(SettingsWiringTest, LanguageChangeRebuildsOnTheNextTurnAndKeepsThePage) {
  w->goTo(MainWindow::kSettingsIndex);
  SettingsPage* old = w->settingsPage();
  part<QComboBox>("lang")->setCurrentIndex(0);  // Vietnamese
  EXPECT_EQ(vl::lang(), Lang::Vi);
  EXPECT_EQ(QSettings().value("lang").toString(), "vi");
  EXPECT_EQ(w->settingsPage(), old);  // not yet rebuilt
  QCoreApplication::processEvents();
  test::flushDeletes();
  EXPECT_NE(w->settingsPage(), old);
  EXPECT_EQ(w->currentPage(), MainWindow::kSettingsIndex);
  EXPECT_EQ(part<QComboBox>("lang")->currentData().toString(), "vi");
}

// The settings symbols take a new theme with the page's next refresh: at
// once on screen, else when the page is opened.
TEST_F(SettingsWiringTest, ThemeChangeRetintsTheSymbols) {
  auto tintedIn = [&](const QColor& muted) {
    for (const CfgIcon& icon : w->settingsPage()->frame()->cfgIcons()) {
      const QImage img = icon.label->pixmap(Qt::ReturnByValue).toImage();
      QColor best(Qt::transparent);
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if (img.pixelColor(x, y).alpha() > best.alpha()) best = img.pixelColor(x, y);
      if (!test::near(best, muted, 8)) return false;
    }
    return true;
  };
  w->goTo(MainWindow::kSettingsIndex);
  part<QComboBox>("theme")->setCurrentIndex(2);
  EXPECT_TRUE(tintedIn(palette(true, Skin::Default).muted));
  w->goTo(MainWindow::kOverviewIndex);
  w->onThemeChanged(1);
  w->goTo(MainWindow::kSettingsIndex);
  EXPECT_TRUE(tintedIn(palette(false, Skin::Default).muted));
  w->onThemeChanged(0);
}

// Turning hibernation off drops a hibernate action, which could no longer
// work, and builds the page again to show the new state.
TEST_F(SettingsWiringTest, HibernationOffDropsTheHibernateAction) {
  test::windowEnv().power->hibernateOk = true;
  QSettings().setValue("hotAction", 3);
  WindowDeps deps = test::windowDeps();
  deps.confirmHibernate = [](bool) { return true; };
  w = std::make_unique<MainWindow>(std::move(deps));
  QObject::disconnect(w->service(), nullptr, w.get(), nullptr);
  ASSERT_EQ(w->settings().hotAction, 3);
  SettingsPage* old = w->settingsPage();
  part<QPushButton>("hibernate")->click();
  EXPECT_EQ(test::windowEnv().power->hibernateSettings, std::vector<bool>{false});
  EXPECT_EQ(w->settings().hotAction, 0);
  EXPECT_EQ(QSettings().value("hotAction").toInt(), 0);
  QCoreApplication::processEvents();
  test::flushDeletes();
  EXPECT_NE(w->settingsPage(), old);
}

}  // namespace
}  // namespace vl
