/*
 * Checks the main window against the shared test surroundings, and the functions behind it that
 * turn stored settings into values. The settings and navigation tables run without a window; the
 * WindowTest cases clear the stored settings, build a MainWindow and drive it through its public
 * calls, its buttons or Qt events. What leaves the window is caught by replacing a callback in
 * WindowDeps before it is moved into the constructor, and the locals those callbacks capture are
 * declared ahead of the window so that they outlive it. The current language and the stored
 * settings belong to the whole process, so what one test leaves there can reach the next.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>

#include <memory>
#include <vector>

#include "platform/linux/linux_notifier.h"
#include "support/main_window_probe.h"
#include "support/private_bus.h"
#include "support/page_probe.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/window/heat_flow.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

// --- Settings read rules ---------------------------------------------------

struct SettingsCase {
  const char* name;
  // Kept as text, so a row can also hold what no typed writer would produce, such as a word where
  // a number belongs.
  std::vector<std::pair<const char*, const char*>> stored;
  PowerAbility power;
  WindowSettings want;
};

// Starts from the struct's own initial values and lets a row change only what its stored keys
// should change. A row with an empty function therefore claims that nothing it stored got through.
WindowSettings with(std::function<void(WindowSettings&)> f) {
  WindowSettings w;
  w.lang = Lang::Vi;  // the "system" language passed below
  f(w);
  return w;
}

// A bad value is handled by key: threshold 85 drops to 80, while 100 or a word gives the default
// 90. A missing hotAction reads 1 where throttling works, but a stored 7 on the same machine falls
// back to the struct's initial value, so the ability-based default is for an absent key and not
// for a wrong one. For medEnd, 1439 is kept and 1440 is refused.
TEST(WindowSettings, ReadRules) {
  // The flags are given by position. With this set only action 2 is accepted from storage; actions
  // 1 and 3 each need an ability that is off here.
  const PowerAbility mac{false, true, false};
  const PowerAbility all{true, true, true};
  const SettingsCase cases[] = {
      {"defaults", {}, mac, with([](WindowSettings&) {})},
      {"defaults where throttling works", {}, all, with([](WindowSettings& w) { w.hotAction = 1; })},
      {"languages", {{"lang", "en"}}, mac, with([](WindowSettings& w) { w.lang = Lang::En; })},
      {"EN is not en", {{"lang", "EN"}}, mac, with([](WindowSettings&) {})},
      {"threshold 85 reads 80", {{"hotThreshold", "85"}}, mac, with([](WindowSettings& w) { w.hotThreshold = 80; })},
      {"threshold 95", {{"hotThreshold", "95"}}, mac, with([](WindowSettings& w) { w.hotThreshold = 95; })},
      {"threshold 100 reads 90", {{"hotThreshold", "100"}}, mac, with([](WindowSettings&) {})},
      {"threshold text reads 90", {{"hotThreshold", "hot"}}, mac, with([](WindowSettings&) {})},
      {"action 1 without throttling", {{"hotAction", "1"}}, mac, with([](WindowSettings&) {})},
      {"action 2 stays", {{"hotAction", "2"}}, mac, with([](WindowSettings& w) { w.hotAction = 2; })},
      {"action 3 without hibernation", {{"hotAction", "3"}}, mac, with([](WindowSettings&) {})},
      {"action 3 with hibernation", {{"hotAction", "3"}}, all, with([](WindowSettings& w) { w.hotAction = 3; })},
      {"action out of range", {{"hotAction", "7"}}, all, with([](WindowSettings&) {})},
      {"theme and skin", {{"theme", "2"}, {"skin", "1"}}, mac,
       with([](WindowSettings& w) { w.themeMode = 2; w.skin = Skin::Temple; })},
      {"theme out of range", {{"theme", "9"}, {"skin", "2"}}, mac, with([](WindowSettings&) {})},
      {"switches", {{"notify", "false"}, {"updateAuto", "false"}, {"meditating", "true"}, {"medScheduled", "true"}},
       mac, with([](WindowSettings& w) { w.notify = false; w.updateAuto = false; w.meditating = true; w.medScheduled = true; })},
      {"garbage switches keep defaults", {{"notify", "nope"}, {"meditating", "yes please"}}, mac,
       with([](WindowSettings&) {})},
      {"meditation window", {{"medStart", "60"}, {"medEnd", "1439"}}, mac,
       with([](WindowSettings& w) { w.medStart = 60; w.medEnd = 1439; })},
      {"meditation window out of range", {{"medStart", "-5"}, {"medEnd", "1440"}}, mac, with([](WindowSettings&) {})},
  };
  test::TempDir tmp;
  int n = 0;
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a file of its own (s0.ini, s1.ini and so on), so no key of an earlier row can
    // show through in a later one.
    const QString path = QString::fromStdString(tmp.file("s" + std::to_string(n++) + ".ini"));
    {
      // The inner block ends the writer's life before the reader opens the file; the QSettings
      // destructor saves whatever is still pending.
      QSettings s(path, QSettings::IniFormat);
      for (const auto& kv : c.stored) s.setValue(kv.first, QString::fromUtf8(kv.second));
    }
    const QSettings s(path, QSettings::IniFormat);
    const WindowSettings got = readWindowSettings(s, c.power, Lang::Vi);
    // The same comparisons run for each row, so a key that disturbs another setting is caught even
    // in a row written about something else.
    EXPECT_EQ(got.lang, c.want.lang);
    EXPECT_EQ(got.themeMode, c.want.themeMode);
    EXPECT_EQ(got.skin, c.want.skin);
    EXPECT_EQ(got.notify, c.want.notify);
    EXPECT_EQ(got.updateAuto, c.want.updateAuto);
    EXPECT_EQ(got.meditating, c.want.meditating);
    EXPECT_EQ(got.medScheduled, c.want.medScheduled);
    EXPECT_EQ(got.medStart, c.want.medStart);
    EXPECT_EQ(got.medEnd, c.want.medEnd);
    EXPECT_EQ(got.hotAction, c.want.hotAction);
    EXPECT_EQ(got.hotThreshold, c.want.hotThreshold);
  }
}

// ReadRules stores text; here the values go in as bool and int, the way typed code hands them to
// setValue, and must come back unchanged from the same reader.
TEST(WindowSettings, BoolsWrittenByQtReadBack) {
  test::TempDir tmp;
  const QString path = QString::fromStdString(tmp.file("b.ini"));
  {
    QSettings s(path, QSettings::IniFormat);
    s.setValue("notify", false);
    s.setValue("meditating", true);
    s.setValue("medStart", 30);
  }
  const QSettings s(path, QSettings::IniFormat);
  const WindowSettings w = readWindowSettings(s, {}, Lang::En);
  EXPECT_FALSE(w.notify);
  EXPECT_TRUE(w.meditating);
  EXPECT_EQ(w.medStart, 30);
}

TEST(WindowSettings, ConfigVariesOnlyInLanguageAndSwitches) {
  // Language and the two switches are the only inputs. The other fields are fixed, and the quiet
  // hours keep their figures even though quietEnabled is false.
  const Config c = configFor(Lang::En, false, false);
  EXPECT_EQ(c.lang, "en");
  EXPECT_FALSE(c.notifyEnabled);
  EXPECT_FALSE(c.updateEnabled);
  EXPECT_EQ(c.theme, "auto");
  EXPECT_EQ(c.fontSize, "small");
  EXPECT_EQ(c.sampleLevel, "medium");
  EXPECT_FALSE(c.quietEnabled);
  EXPECT_FALSE(c.reportIncludeApps);
  EXPECT_FALSE(c.autostartMac);
  EXPECT_EQ(c.quietStartMin, 1320);
  EXPECT_EQ(c.quietEndMin, 420);
  EXPECT_EQ(configFor(Lang::Vi, true, true).lang, "vi");
}

// --- Navigation --------------------------------------------------------------

TEST(Navigation, PageCodesToStackIndices) {
  // Two codes may lead to one page: may and ung-dung both give 1. An empty code gives -1, which
  // lets the caller tell "stay here" from a page, while an unknown code gives page 0. Codes are
  // not trimmed: "pin " with its trailing blank gives 0, where "pin" gives 2.
  const struct {
    const char* code;
    int index;
  } cases[] = {
      {"", -1},          {"tong-quan", 0}, {"may", 1},        {"ung-dung", 1}, {"pin", 2},
      {"canh-bao", 5},   {"nhac-viec", 5}, {"cai-dat", 6},    {"cau-hinh", 6}, {"kiem-tra", 0},
      {"TONG-QUAN", 0},  {"nowhere", 0},   {"pin ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(stackIndexForCode(c.code), c.index) << c.code;
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::windowEnv();
    // The window reads its settings from this store when it is built, so a language or threshold
    // left by an earlier test would change what the next one sees.
    QSettings().clear();
  }
};

// Three ways lead to a page: a code through openPage, an index through goTo and a click on a
// navigation button. They must end in the same current page, and the checked button must follow
// when the change did not come from a click.
TEST_F(WindowTest, BuildsEightPagesAndNavigates) {
  MainWindow w(test::windowDeps());
  ASSERT_NE(w.pageStack(), nullptr);
  EXPECT_EQ(w.pageStack()->count(), MainWindow::kPageCount);
  EXPECT_EQ(w.currentPage(), 0);
  w.openPage("cau-hinh");
  EXPECT_EQ(w.currentPage(), 6);
  EXPECT_TRUE(w.navButton(6)->isChecked());
  w.openPage("");
  EXPECT_EQ(w.currentPage(), 6);  // an empty code changes nothing
  w.openPage("kiem-tra");
  EXPECT_EQ(w.currentPage(), 0);
  w.goTo(8);
  w.goTo(-1);
  EXPECT_EQ(w.currentPage(), 0);  // outside 0..7 is ignored
  w.navButton(4)->click();
  EXPECT_EQ(w.currentPage(), 4);
  EXPECT_TRUE(w.windowTitle().startsWith(QString::fromUtf8("Velmora \xE2\x80\x94 ")));
}

TEST_F(WindowTest, NarrowBelow860AndRebuildKeepsPageAndArrangement) {
  MainWindow w(test::windowDeps());
  // The window is never shown here, and Qt holds back resize events for hidden widgets, so
  // applyNarrow() is called by hand after each resize. The limit lies between 859, narrow, and
  // 860, wide; a narrow button moves its label from the text to the tip.
  w.resize(859, 700);
  w.applyNarrow();
  EXPECT_TRUE(w.isNarrow());
  EXPECT_TRUE(w.navButton(0)->text().isEmpty());
  EXPECT_EQ(w.navButton(0)->toolTip(), T("nav.overview"));
  w.resize(860, 700);
  w.applyNarrow();
  EXPECT_FALSE(w.isNarrow());
  EXPECT_EQ(w.navButton(0)->text(), "  " + T("nav.overview"));

  w.resize(700, 700);
  w.applyNarrow();
  w.goTo(2);
  const Lang before = vl::lang();
  // Switching to whichever language is not current makes sure the rebuilt texts really differ from
  // the old ones.
  setLang(before == Lang::Vi ? Lang::En : Lang::Vi);
  // buildUi() makes new widgets, so page 2 and the narrow arrangement survive only if the window
  // carries them over by itself.
  w.buildUi();
  EXPECT_EQ(w.currentPage(), 2);
  EXPECT_TRUE(w.isNarrow());
  EXPECT_TRUE(w.navButton(0)->text().isEmpty());  // new buttons arranged narrow too
  // T() is asked after the switch, so this holds only if the new button was given its tip in the
  // new language.
  EXPECT_EQ(w.navButton(2)->toolTip(), T("nav.battery"));
  // The language outlives the window; without this line later tests would run in the other one.
  setLang(before);
}

TEST_F(WindowTest, ThemeChangeKeepsPage) {
  MainWindow w(test::windowDeps());
  w.goTo(4);
  // Mode 2 forces the dark palette and mode 1 the light one, whatever the desktop uses.
  w.onThemeChanged(2);
  EXPECT_TRUE(w.currentPalette().dark);
  EXPECT_EQ(w.currentPage(), 4);
  w.onThemeChanged(1);
  EXPECT_FALSE(w.currentPalette().dark);
}

TEST_F(WindowTest, StoredSettingsAreReadAtConstruction) {
  {
    // Stored and saved in a block of its own, before the constructor below reads the same store.
    QSettings s;
    s.setValue("lang", "en");
    s.setValue("hotThreshold", 85);
    s.setValue("hotAction", 2);
    s.setValue("updateAuto", false);
  }
  MainWindow w(test::windowDeps());
  EXPECT_EQ(vl::lang(), Lang::En);
  // The rule from the table, 85 to 80, applies to a number stored as an integer too.
  EXPECT_EQ(w.settings().hotThreshold, 80);
  // Action 2 is kept only where the machine can sleep. The answer comes from the power object of
  // the test surroundings, so the expected value is taken from there and not fixed.
  EXPECT_EQ(w.settings().hotAction, test::windowEnv().power->sleepOk ? 2 : 0);
  EXPECT_FALSE(w.settings().updateAuto);
  EXPECT_EQ(w.currentConfig().lang, "en");
  EXPECT_FALSE(w.currentConfig().updateEnabled);
}

TEST_F(WindowTest, InitialSizeFollowsTheScreen) {
  MainWindow w(test::windowDeps());
  // Upper limits instead of exact sizes, because the result depends on the screen of the machine
  // that runs the test.
  EXPECT_LE(w.width(), 1100);
  EXPECT_LE(w.height(), 780);
  EXPECT_LE(w.minimumWidth(), 560);
  EXPECT_LE(w.minimumHeight(), 560);
}

// --- Notifications and tray --------------------------------------------------

TEST_F(WindowTest, NotificationsByKindSeverityAndMeditation) {
  setLang(Lang::En);
  std::vector<std::pair<QString, QString>> shown;
  WindowDeps deps = test::windowDeps();
  // Records each notice as title and body in place of showing it.
  deps.message = [&shown](const QString& t, const QString& b) { shown.emplace_back(t, b); };
  MainWindow w(std::move(deps));

  w.onNotify(3, 2, "cpu=97.0", false);
  EXPECT_EQ(shown.size(), 1u);  // no tray: the desktop still shows notices

  // An over-heat notice is expected to carry the sentence of the verdict the window currently
  // holds, so a hot view with the value 97 is handed over before the table runs.
  auto hot = std::make_shared<View>();
  hot->verdict.level = Level::Hot;
  hot->verdict.reason = 1;
  hot->verdict.value = 97.0;
  w.takeView(hot);
  const QString sentence = QString::fromStdString(sentenceFor(hot->verdict, Lang::En));

  // For kind 3 the severity picks the title: 2 gives notif.hot, 1 gives notif.check. For kind 7
  // the evidence picks the body: only the lower-case "low" gives the low text, so "LOW" and an
  // empty string both give the save text. A null title stands for a notice that must not appear.
  const struct {
    int kind, severity;
    const char* evidence;
    bool meditating;
    const char* title;
    QString body;
  } cases[] = {
      {3, 2, "cpu=97.0", true, nullptr, {}},
      {3, 2, "cpu=97.0", false, "notif.hot", sentence},
      {3, 1, "cpu=97.0", false, "notif.check", sentence},
      {7, 1, "low;pct=5.0", false, "notif.cal", T("notif.cal.low")},
      {7, 1, "LOW;pct=5.0", false, "notif.cal", T("notif.cal.save")},
      {7, 1, "", false, "notif.cal", T("notif.cal.save")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.evidence);
    shown.clear();
    // Meditation stays on until it is switched off, so each row sets it; otherwise the first row
    // would silence all the rows after it.
    w.heatFlow().setMeditating(c.meditating);
    w.onNotify(c.kind, c.severity, c.evidence, false);
    if (!c.title) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    // Must stop the test when it fails, because the next two lines index the first entry.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, T(c.title));
    EXPECT_EQ(shown[0].second, c.body);
  }
}

// A notice reaches the desktop's notification service, tray or not.
TEST_F(WindowTest, NoticesReachTheDesktopServiceWithOrWithoutATray) {
  setLang(Lang::En);
  // A message bus and a fake notification service for this test alone, so nothing reaches the real
  // desktop. The bus is declared before the window and is therefore still there when the window is
  // destroyed.
  test::PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  auto fake = bus.startFake("fake_notifications.py", {});
  ASSERT_NE(fake, nullptr);
  WindowDeps deps = test::windowDeps();
  // The window is given a factory and not a finished notifier. The address is copied into the
  // lambda, so the notifier joins the private bus and not the session's own.
  deps.notifier = [address = bus.address()]() -> std::unique_ptr<DesktopNotifier> {
    LinuxNotifier::Options o;
    o.busAddress = address;
    return std::make_unique<LinuxNotifier>(o);
  };
  MainWindow w(std::move(deps));
  auto hot = std::make_shared<View>();
  hot->verdict.level = Level::Hot;
  hot->verdict.reason = 1;
  hot->verdict.value = 97.0;
  w.takeView(hot);
  const QString sentence = QString::fromStdString(sentenceFor(hot->verdict, Lang::En));

  ASSERT_FALSE(w.hasTray());
  w.onNotify(3, 2, "cpu=97.0", false);
  w.heatFlow().setMeditating(true);
  w.onNotify(3, 2, "cpu=97.0", false);  // silent: never sent
  w.heatFlow().setMeditating(false);
  // Puts a tray icon into a window that had none, to show that the second notice takes the same
  // path. The window is the icon's parent and deletes it.
  MainWindowProbe::setTray(w, new QSystemTrayIcon(MainWindow::appIcon(), &w));
  w.showNotice("Second", "With a tray");

  QStringList got;
  // Three records are expected from three onNotify or showNotice calls: one capability query,
  // asked once although two notices follow, and the two notices. Had the meditating one been sent,
  // it would stand between them.
  for (const QString& line : test::recordsOf(*fake, 3)) {
    const QJsonObject r = QJsonDocument::fromJson(line.toUtf8()).object();
    // A key the record lacks reads as an empty string, which is why the capability query shows up
    // as "GetCapabilities|||".
    got << r.value("call").toString() + "|" + r.value("app").toString() + "|" + r.value("summary").toString() +
               "|" + r.value("body").toString();
  }
  EXPECT_EQ(got, (QStringList{"GetCapabilities|||", "Notify|Velmora|" + T("notif.hot") + "|" + sentence,
                              "Notify|Velmora|Second|With a tray"}));
}

TEST_F(WindowTest, CloseHidesIntoAVisibleTrayElseCloses) {
  MainWindow w(test::windowDeps());
  w.show();
  ASSERT_TRUE(w.isVisible());
  EXPECT_FALSE(w.hasTray());
  auto* tray = new QSystemTrayIcon(MainWindow::appIcon(), &w);
  MainWindowProbe::setTray(w, tray);
  tray->setVisible(true);
  if (tray->isVisible()) {
    // The event is sent by hand instead of calling close(), so that its accepted flag can be read:
    // a refused event keeps the window alive, merely hidden, and bringToFront() can show it again.
    QCloseEvent ev;
    QApplication::sendEvent(&w, &ev);
    EXPECT_FALSE(ev.isAccepted());
    EXPECT_FALSE(w.isVisible());
    w.bringToFront();
    EXPECT_TRUE(w.isVisible());
  }
  // The icon still exists but is hidden, so it offers no way back to a hidden window. Visibility
  // and not mere existence decides whether closing hides or closes.
  tray->setVisible(false);
  EXPECT_TRUE(w.close());
  EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowTest, ShowAndMinimiseTrackOnScreen) {
  MainWindow w(test::windowDeps());
  EXPECT_FALSE(w.lastOnScreen());
  w.show();
  EXPECT_TRUE(w.lastOnScreen());
  w.showMinimized();
  QCoreApplication::processEvents();
  // Not every platform carries out a minimise request, so the check applies only where the window
  // reports that it was minimised.
  if (w.isMinimized()) {
    EXPECT_FALSE(w.lastOnScreen());
  }
  w.showNormal();
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.lastOnScreen());
  w.hide();
  EXPECT_FALSE(w.lastOnScreen());
}

// What the window tells the service: visible when shown or restored; not
// visible when hidden or minimised, unless the over-heat countdown dialog is
// open, which keeps the shown-window sampling rate.
TEST_F(WindowTest, ReportsItsVisibilityToTheService) {
  std::vector<bool> told;
  WindowDeps deps = test::windowDeps();
  deps.visible = [&told](bool on) { told.push_back(on); };
  auto w = test::detachedWindow(std::move(deps));
  // The least a countdown needs to open: a tick with 60 seconds left.
  HotStep tick;
  tick.kind = HotStep::Tick;
  tick.secondsLeft = 60;
  // The rows run in order on one window, each starting in the state the previous one left. The
  // flag says whether the countdown is open before the action; in the last row the action itself
  // closes it, and with the window already hidden the report must turn to false.
  struct Step {
    const char* name;
    std::function<void()> act;
    bool countdownOpen;
    bool want;
  } steps[] = {
      {"shown", [&] { w->show(); }, false, true},
      {"minimised", [&] { w->setWindowState(Qt::WindowMinimized); }, false, false},
      {"restored", [&] { w->setWindowState(Qt::WindowNoState); }, false, true},
      {"minimised with the countdown open", [&] { w->setWindowState(Qt::WindowMinimized); }, true, true},
      {"restored again", [&] { w->setWindowState(Qt::WindowNoState); }, false, true},
      {"hidden with the countdown open", [&] { w->hide(); }, true, true},
      {"shown again", [&] { w->show(); }, false, true},
      {"hidden", [&] { w->hide(); }, false, false},
      {"countdown closed while hidden", [&] { w->heatFlow().closeCountdown(); }, true, false},
  };
  for (const Step& st : steps) {
    // The countdown as the step needs it, before the step.
    if (st.countdownOpen && !w->heatFlow().countdownDialog()) w->heatFlow().showCountdown(tick);
    if (!st.countdownOpen) w->heatFlow().closeCountdown();
    // Cleared after the countdown has been opened or closed, since that may cause a report too and
    // only the action's own reports count.
    told.clear();
    st.act();
    QCoreApplication::processEvents();
    // Each action has to report, even when the answer stays the same: minimising with the
    // countdown open says true again after true. One action may report several times, so the last
    // value is the one compared.
    ASSERT_FALSE(told.empty()) << st.name;
    EXPECT_EQ(told.back(), st.want) << st.name;
    EXPECT_EQ(w->lastOnScreen(), w->onScreen()) << st.name;
  }
}

// The 5-second staleness poll: a change of the service's answer refreshes the
// pages while the window is on screen, and only then.
TEST_F(WindowTest, StalePollRefreshesOnlyOnAChangeWhileOnScreen) {
  bool staleNow = false;
  WindowDeps deps = test::windowDeps();
  deps.stale = [&staleNow] { return staleNow; };
  auto w = test::detachedWindow(std::move(deps));
  ASSERT_NE(w->staleTimer(), nullptr);
  EXPECT_TRUE(w->staleTimer()->isActive());
  EXPECT_EQ(w->staleTimer()->interval(), 5000);
  w->show();
  // An empty view is enough to leave the waiting state. The text it produces is kept for the
  // comparison at the end.
  w->takeView(std::make_shared<View>());
  const QString fresh = w->statusText()->text();
  ASSERT_FALSE(fresh.startsWith(T("stale")));

  staleNow = true;
  // Called directly, so the test need not wait for the timer, whose interval is checked above.
  w->checkStale();
  EXPECT_TRUE(w->stale());
  EXPECT_TRUE(w->statusText()->text().startsWith(T("stale")));

  // No change, no refresh: a text written meanwhile stays.
  MainWindowProbe::statusText(*w)->setText("marker");
  w->checkStale();
  EXPECT_EQ(w->statusText()->text(), "marker");

  // Hidden: the state follows, the pages wait until shown again.
  w->hide();
  staleNow = false;
  w->checkStale();
  EXPECT_FALSE(w->stale());
  EXPECT_EQ(w->statusText()->text(), "marker");
  // Showing the window makes up for the skipped refresh, so the marker gives way to the text seen
  // at the start.
  w->show();
  EXPECT_EQ(w->statusText()->text(), fresh);
}

TEST(AppIcon, FivePaintedSizes) {
  // This test has no fixture, and pixmaps need a running GUI application.
  test::ensureApp();
  const QIcon icon = MainWindow::appIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int s : {16, 32, 64, 128, 256}) EXPECT_TRUE(sizes.contains(QSize(s, s))) << s;
  // The points sampled below belong to the 64-pixel drawing; moving a shape of the icon means
  // moving them as well.
  const QImage img = icon.pixmap(64, 64).toImage();
  EXPECT_EQ(img.pixelColor(0, 0).alpha(), 0);                 // transparent corner
  EXPECT_EQ(img.pixelColor(32, 12).rgb(), QColor(0x0D, 0x11, 0x17).rgb());  // dark face
  EXPECT_GT(img.pixelColor(16, 34).green(), 150);              // the green line
}

// Every control a user can reach in the whole window, on every page and in
// both languages, carries a tip or is declared exempt.
TEST_F(WindowTest, EveryControlOfTheWindowHasATipOrAnExemption) {
  for (Lang l : {Lang::Vi, Lang::En}) {
    // Stored before the window is built, because the constructor takes the language from here.
    QSettings().setValue("lang", l == Lang::Vi ? "vi" : "en");
    MainWindow w(test::windowDeps());
    w.resize(1100, 780);
    w.show();
    // Visiting each page lets it build whatever it makes only when shown, before the whole window
    // is searched.
    for (int i = 0; i < MainWindow::kPageCount; ++i) w.goTo(i);
    QStringList missing;
    for (QWidget* c : TipRegistry::interactiveWithoutTip(&w)) {
      const auto* b = qobject_cast<QAbstractButton*>(c);
      // The class name, with the text if it is a button, is what identifies the control in a
      // failure message.
      missing << QString("%1 \"%2\"").arg(c->metaObject()->className(), b ? b->text() : QString());
    }
    EXPECT_TRUE(missing.isEmpty()) << (l == Lang::Vi ? "vi: " : "en: ")
                                   << missing.join(", ").toStdString();
  }
  QSettings().remove("lang");
}

// The topmost label with text that the shown page lets a user see: its title
// line. Null while the page has not laid out its content yet.
QLabel* titleLineOf(QWidget* page) {
  QLabel* best = nullptr;
  int bestY = 0;
  for (QLabel* l : page->findChildren<QLabel*>()) {
    if (!l->isVisible() || l->text().trimmed().isEmpty() || l->width() <= 0) continue;
    // Labels may sit in nested containers, so their height is compared in the page's coordinates.
    // With equal heights the one found first stays.
    const int y = l->mapTo(page, QPoint(0, 0)).y();
    if (!best || y < bestY) {
      best = l;
      bestY = y;
    }
  }
  return best;
}

// Pixels in `r` that differ from its first one: text drawn there.
int inkIn(const QImage& img, const QRect& r) {
  // Cut to the picture first, because reading a pixel outside it is invalid; a rectangle wholly
  // outside counts as 0.
  const QRect in = r.intersected(img.rect());
  if (in.isEmpty()) return 0;
  // The corner pixel is taken for the background, so a plain area gives 0 whatever its colour.
  // This relies on no glyph covering that corner.
  const QRgb bg = img.pixel(in.topLeft());
  int n = 0;
  for (int y = in.top(); y <= in.bottom(); ++y)
    for (int x = in.left(); x <= in.right(); ++x) n += img.pixel(x, y) != bg ? 1 : 0;
  return n;
}

// Pictures of every page in both languages for a person to look at, written
// next to the test programs; each is taken once the page has laid out, and
// shows its title line.
TEST_F(WindowTest, GrabsEveryPage) {
  const QString out = qEnvironmentVariable("VL_TEST_BIN", QDir::tempPath()) + "/window-shots";
  QDir().mkpath(out);
  for (Lang l : {Lang::Vi, Lang::En}) {
    const char* code = l == Lang::Vi ? "vi" : "en";
    // The window takes its language from the stored setting, not the current one.
    QSettings().setValue("lang", code);
    MainWindow w(test::windowDeps());
    EXPECT_EQ(lang(), l);
    w.resize(1100, 780);
    w.show();
    for (int i = 0; i < MainWindow::kPageCount; ++i) {
      SCOPED_TRACE(std::string(code) + " page " + std::to_string(i));
      w.goTo(i);
      QWidget* page = w.pageStack()->currentWidget();
      // Pages that rebuild their content show it on the next turns of the loop.
      for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
      // processEvents() leaves deferred deletions waiting. Labels replaced by a rebuild would
      // still be children of the page, and titleLineOf() could pick one of them.
      test::flushDeletes();
      QLabel* title = titleLineOf(page);
      ASSERT_NE(title, nullptr);
      const QPixmap pm = w.grab();
      ASSERT_FALSE(pm.isNull());
      // On a screen with a pixel ratio of 2 the grab of an 1100 by 780 window is 2200 by 1560.
      // Scaling it back makes the label's rectangle, given in widget coordinates, fit the picture.
      const QImage img = pm.toImage().scaled(w.size());
      const QRect where(title->mapTo(&w, QPoint(0, 0)), title->size());
      // A label that has a place but was not painted gives 0; real text easily passes 20 differing
      // pixels.
      EXPECT_GT(inkIn(img, where), 20) << title->text().toStdString();
      EXPECT_TRUE(pm.save(QString("%1/%2-page%3.png").arg(out, code).arg(i)));
    }
  }
  QSettings().remove("lang");
}

}  // namespace
}  // namespace vl
