/*
 * Tests the settings page from two sides. The layout tests build a bare page with dummy groups and
 * resize it across the switch between one and two columns. The others work the controls of a full
 * window and check that a change reaches the window's settings, the stored settings and the
 * visible text, mostly at once. The fixture supplies the time of day and the answer to
 * confirmation questions, so nothing waits for a user or the real clock.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTimeEdit>

#include <fstream>
#include <memory>

#include "engine/service.h"
#include "support/qt_app.h"
#include "support/window_env.h"
#include "ui/common/builders.h"
#include "ui/common/texts.h"
#include "ui/window/cfg_page.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

class CfgTest : public ::testing::Test {
 public:
  void SetUp() override {
    WindowDeps deps = test::windowDeps();
    deps.minuteOfDay = [this] { return minute; };
    // Calls through the member instead of copying it, so a test can put in another answer after
    // the window is built. Until then every question is refused.
    deps.cfgAsk = [this](const QString& title, const QString& text) { return ask(title, text); };
    w = test::detachedWindow(std::move(deps));
    ASSERT_NE(w->cfgPage, nullptr);
  }
  std::unique_ptr<MainWindow> w;
  int minute = 0;
  std::function<bool(const QString&, const QString&)> ask = [](const QString&, const QString&) {
    return false;
  };
};

TEST(CfgPageLayout, NarrowFoldsGroupsToTheirDefaults) {
  test::ensureApp();
  CfgPage page;
  QVBoxLayout* body = nullptr;
  // Mixed defaults, so that a page which opened or closed all groups alike would fail once it is
  // narrow.
  const bool defaults[] = {true, false, false, true, false, false};
  std::vector<QFrame*> boxes;
  for (bool open : defaults) {
    QFrame* box = makeBox(QStringLiteral("group"), &body);
    body->addWidget(new QLabel(QStringLiteral("content")));
    page.addGroup(box, open, "theme");
    boxes.push_back(box);
  }
  page.rootLayout->addLayout(page.columnsRow);
  page.resize(1000, 600);
  page.relayout(true);
  page.show();

  // The body is the second item of the box, after the header. isHidden() reads the widget's own
  // flag, so the answer does not depend on whether its parents are on screen.
  auto bodyShown = [&](size_t i) { return !boxes[i]->layout()->itemAt(1)->widget()->isHidden(); };
  EXPECT_FALSE(page.narrow);
  EXPECT_EQ(page.leftColumn->count(), 4);  // three groups and a stretch
  EXPECT_EQ(page.rightColumn->count(), 4);
  for (size_t i = 0; i < boxes.size(); ++i) EXPECT_TRUE(bodyShown(i)) << i;

  // The switch lies at 760: 759 gives one column and 760 gives two. The page is already shown, so
  // resize() delivers its event before returning and the checks can follow directly. All six
  // groups and the stretch then sit in the left column, hence 7.
  page.resize(759, 600);
  EXPECT_TRUE(page.narrow);
  EXPECT_EQ(page.leftColumn->count(), 7);
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(bodyShown(i), defaults[i]) << i;
    EXPECT_FALSE(page.groups[i].arrow->isHidden());
    EXPECT_EQ(page.groups[i].header->cursor().shape(), Qt::PointingHandCursor);
  }
  // A click on a closed header opens it.
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  // Group 1 is closed by default, so the click must change it. The release alone is enough, and
  // sendEvent() handles it before returning.
  QCoreApplication::sendEvent(page.groups[1].header, &release);
  EXPECT_TRUE(bodyShown(1));
  EXPECT_EQ(page.groups[1].arrow->text(), QString::fromUtf8("\xE2\x96\xBE"));

  page.resize(760, 600);
  EXPECT_FALSE(page.narrow);
  // Two columns show every body whatever its default, and hide the arrows, as there is nothing to
  // fold.
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(bodyShown(i));
    EXPECT_TRUE(page.groups[i].arrow->isHidden());
  }
  page.resize(700, 600);  // back to narrow: the user's opening is forgotten
  EXPECT_FALSE(bodyShown(1));

  ASSERT_FALSE(cfgIcons().empty());
  boxes.clear();
}

// Inside its scroll area the page never gets narrower than its two-column
// minimum, so the switch follows the width the area offers.
TEST(CfgPageLayout, SwitchFollowsTheScrollAreasWidth) {
  test::ensureApp();
  // On the heap, because the scroll area owns the page and deletes it with itself at the end.
  auto* page = new CfgPage;
  QVBoxLayout* body = nullptr;
  for (int i = 0; i < 6; ++i) {
    QFrame* box = makeBox(QStringLiteral("group"), &body);
    auto* wide = new QLabel(QStringLiteral("content"));
    wide->setMinimumWidth(380);  // two columns need more than 760 pixels
    body->addWidget(wide);
    page->addGroup(box, true, "theme");
  }
  page->rootLayout->addLayout(page->columnsRow);
  page->relayout(true);
  QScrollArea* area = makeScrollArea(page);
  struct Case {
    int width;
    bool narrow;
  } cases[] = {{1300, false}, {700, true}, {500, true}, {1300, false}};
  // The step from 1300 to 700 is the hard one: the two-column minimum holds the page above 760
  // pixels, so a switch on the page's own width would never come. The last case checks the way
  // back.
  for (const Case& c : cases) {
    area->resize(c.width, 600);
    area->show();
    // Layout requests are posted, and handling one can post the next, so a single round may stop
    // before the width has settled.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(page->narrow, c.narrow) << c.width;
    EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << c.width << ": a column is cut off";
  }
  delete area;
}

TEST_F(CfgTest, OffersOnlyWhatThePlatformCanDo) {
  // The values are 0 and 2 with none between, so an item's index is not its setting. Code must go
  // through the item data: index 1 stores 2.
  ASSERT_EQ(w->hotCombo->count(), 2);
  EXPECT_EQ(w->hotCombo->itemData(0).toInt(), 0);
  EXPECT_EQ(w->hotCombo->itemData(1).toInt(), 2);
  for (const QPushButton* b : w->cfgPage->findChildren<QPushButton*>())
    EXPECT_NE(b->text(), T("cfg.hib.enable"));
  EXPECT_EQ(w->thrCombo->currentData().toInt(), 90);
}

TEST_F(CfgTest, ControlsWriteTheirSettingAtOnce) {
  w->hotCombo->setCurrentIndex(1);
  EXPECT_EQ(w->settings.hotAction, 2);
  EXPECT_EQ(QSettings().value("hotAction").toInt(), 2);
  w->thrCombo->setCurrentIndex(2);
  EXPECT_EQ(w->settings.hotThreshold, 95);
  EXPECT_EQ(QSettings().value("hotThreshold").toInt(), 95);
  w->themeCombo->setCurrentIndex(2);
  EXPECT_EQ(w->settings.themeMode, 2);
  // The palette is global to the program, so this shows the theme was applied and not merely
  // saved.
  EXPECT_TRUE(currentPalette.dark);
  EXPECT_EQ(QSettings().value("theme").toInt(), 2);
  w->notifyBox->setChecked(false);
  EXPECT_FALSE(w->settings.notify);
  EXPECT_FALSE(QSettings().value("notify").toBool());
  w->meditateBox->setChecked(true);
  EXPECT_TRUE(w->settings.meditating);
  EXPECT_TRUE(QSettings().value("meditating").toBool());

  // Read back by a new window with the same rules.
  MainWindow again;
  // Cuts every connection from the service to this second window, so no engine signal changes it
  // while its loaded settings are compared.
  QObject::disconnect(again.service, nullptr, &again, nullptr);
  EXPECT_EQ(again.settings.hotAction, 2);
  EXPECT_EQ(again.settings.hotThreshold, 95);
  EXPECT_EQ(again.settings.themeMode, 2);
  EXPECT_FALSE(again.settings.notify);
}

TEST_F(CfgTest, TimeWindowEditsApplyAtOnce) {
  // Set before the schedule is switched on, since each later edit is judged against this minute at
  // once. Noon is 720.
  minute = 12 * 60;
  EXPECT_FALSE(w->medStartEdit->isEnabled());
  w->medSchedBox->setChecked(true);
  EXPECT_TRUE(w->medStartEdit->isEnabled());
  EXPECT_TRUE(QSettings().value("medScheduled").toBool());
  EXPECT_EQ(w->heatFlow().scheduleState(), 0);

  // 11:30 is 11 * 60 + 30 = 690. Noon now falls inside the window, which turns meditating on
  // without a click on its switch.
  w->medStartEdit->setTime(QTime(11, 30));
  EXPECT_EQ(w->settings.medStart, 690);
  EXPECT_EQ(QSettings().value("medStart").toInt(), 690);
  EXPECT_TRUE(w->settings.meditating);
  EXPECT_TRUE(w->meditateBox->isChecked());  // the switch follows the window

  w->heatFlow().setMeditating(false);  // by hand
  // The end, 480, is before the start, 690, so the window runs over midnight. 720 is past the
  // start and therefore inside.
  w->medEndEdit->setTime(QTime(8, 0));  // 11:30 to 08:00 still holds noon
  EXPECT_EQ(w->settings.medEnd, 480);
  EXPECT_TRUE(w->settings.meditating);  // applied at once though the state did not change
}

TEST_F(CfgTest, ClearingBatteryHistoryAsksFirst) {
  {
    std::ofstream f(w->history.path);
    f << History::formatRow(DayPoint{}) << "\n";
  }
  const QString before = w->batteryCountLabel->text();
  // A refusal must leave both the file and the shown count as they were.
  ask = [](const QString&, const QString&) { return false; };
  w->onClearBatteryHistory();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(w->history.path)));
  EXPECT_EQ(w->batteryCountLabel->text(), before);

  ask = [](const QString& title, const QString& text) {
    // These checks run only if the question is asked. If it were not, the clearing could still
    // pass, but a refusal above would not.
    EXPECT_EQ(title, T("cfg.clear"));
    EXPECT_EQ(text, T("cfg.confirm.battery"));
    return true;
  };
  w->onClearBatteryHistory();
  EXPECT_EQ(w->batteryCountLabel->text(), T("cfg.clear.count").arg(num(0, 0)));
  EXPECT_TRUE(w->history.loadData().points.empty());
}

// The summary shows the free disk of the view just taken, not the one before.
TEST_F(CfgTest, MachineSummaryFollowsTheViewJustTaken) {
  auto info = std::make_shared<StaticInfo>();
  info->os = "Debian";
  // Two different values are needed: a label built before the new snapshot is stored would still
  // say 120 on the second round.
  for (std::uint64_t gb : {120ull, 80ull}) {
    auto v = std::make_shared<View>();
    v->staticInfo = info;
    v->snapshot.load.diskFree = Reading<std::uint64_t>::of(gb * 1000000000ull, Source::OsCounters);
    w->takeView(v);
    EXPECT_TRUE(w->machineLabel->text().endsWith(T("cfg.disk").arg(num(double(gb), 0)))) << gb;
  }
}

TEST_F(CfgTest, MachineSummary) {
  EXPECT_EQ(w->machineText(), T("na"));
  auto info = std::make_shared<StaticInfo>();
  info->os = "Debian";
  info->osVersion = "12";
  info->cpuName = Reading<std::string>::of("Test CPU <b>", Source::OsCounters);
  info->physicalCores = Reading<std::int32_t>::of(4, Source::OsCounters);
  info->logicalCores = Reading<std::int32_t>::of(8, Source::OsCounters);
  // Memory is counted in binary units and disk in decimal ones: 8 << 30 bytes shows as 8, and
  // 120000000000 bytes as 120.
  info->ramBytes = Reading<std::uint64_t>::of(8ull << 30, Source::OsCounters);
  auto v = std::make_shared<View>();
  v->staticInfo = info;
  v->snapshot.load.diskFree = Reading<std::uint64_t>::of(120000000000ull, Source::OsCounters);
  w->takeView(v);
  w->takeView(v);  // the free disk comes from the snapshot already held
  const QString want = QStringLiteral("Debian 12\nTest CPU <b>  ") +
                       T("info.cores").arg(num(4, 0), num(8, 0)) + "\n" +
                       T("info.ram").arg(num(8, 1)) + "\n" + T("cfg.disk").arg(num(120, 0));
  EXPECT_EQ(w->machineText(), want);
  EXPECT_EQ(w->machineLabel->text(), want);
  // The processor name above holds a tag on purpose. Plain text shows it as written, where
  // automatic detection could take it for markup.
  EXPECT_EQ(w->machineLabel->textFormat(), Qt::PlainText);

  // The window shares this object, so the edit shows without another view. While both fields were
  // empty, the text had no model line and no brackets.
  info->model = "Box";
  info->arch = "x86_64";
  EXPECT_TRUE(w->machineText().startsWith("Box\nDebian 12 (x86_64)\n"));
}

TEST_F(CfgTest, LanguageChangeRebuildsOnTheNextTurnAndKeepsThePage) {
  w->goTo(6);
  QComboBox* old = w->langCombo;
  old->setCurrentIndex(0);  // Vietnamese
  EXPECT_EQ(vl::lang(), Lang::Vi);
  EXPECT_EQ(QSettings().value("lang").toString(), "vi");
  // The combo is still sending its signal when the language changes. A rebuild inside that call
  // would replace the widget under its own handler, so it waits for the event loop.
  EXPECT_EQ(w->langCombo, old);  // not yet rebuilt
  QCoreApplication::processEvents();
  // processEvents() runs the queued rebuild but may leave deferred deletions pending, so they are
  // delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(w->langCombo, old);
  EXPECT_EQ(w->currentPage(), 6);
  EXPECT_EQ(w->langCombo->currentIndex(), 0);
  // The language is shared by the whole process, so it is set back for the tests that follow.
  setLang(Lang::En);
}

}  // namespace
}  // namespace vl
