/*
 * Checks what the overview page shows for a given View: status line, value tiles, application
 * rows, the five cards with their shared detail tile, and the range chips of the chart. A test
 * usually takes baseView(), adds the readings it is about, passes it to show() and reads the
 * labels straight from the window's members. The fixture fixes the language, the icon sources and
 * the reader of the program's own usage before the window is built, since expected texts come from
 * T() in the current language. Tables run on one window, so each row also shows that the texts of
 * the row before were replaced.
 */
#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/verdict.h"
#include "support/window_env.h"
#include "ui/common/palette.h"
#include "ui/common/perf_chart.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

// The em dash that a tile shows when it has no figure at all.
const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// Leaves the process ids and the sustained mark at their initial values; a test that needs them
// sets them on the result.
AppLoad app(const std::string& name, double cpu, std::int32_t count = 1,
            std::uint64_t mem = 0) {
  AppLoad a;
  a.name = name;
  a.cpuPercent = cpu;
  a.count = count;
  a.memBytes = mem;
  return a;
}

// An ordinary machine: CPU at 30 %, half of the memory used and a quarter of the disk free. No
// battery, temperature, application or alert is set, so a test sees just what it adds. Each call
// makes a new view, and changing one leaves the others alone.
std::shared_ptr<View> baseView() {
  auto v = std::make_shared<View>();
  Snapshot::Load& l = v->snapshot.load;
  l.cpuPercent.set(30.0, Source::OsCounters);
  l.ramUsed.set(8000000000ULL, Source::OsCounters);
  l.ramTotal.set(16000000000ULL, Source::OsCounters);
  l.diskFree.set(100000000000ULL, Source::OsCounters);
  l.diskTotal.set(400000000000ULL, Source::OsCounters);
  return v;
}

// The shared surroundings, with English stored as the language once, before
// the first window reads its settings.
void englishWindowEnv() {
  // Initialising a function-local static runs the lambda exactly once, however many tests call
  // this. The value it returns carries no meaning.
  static const bool stored = [] {
    test::windowEnv();
    QSettings().setValue("lang", "en");
    return true;
  }();
  (void)stored;
}

class OverviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    englishWindowEnv();
    setLang(Lang::En);
    // Icon lookup is shared by the whole process. Until a test brings its own sources, these find
    // neither a program nor an icon, so no result depends on the machine.
    setAppIconSources([](std::uint32_t) { return std::string(); },
                      [](const QString&) { return QIcon(); });
    WindowDeps deps = test::windowDeps();
    // Forwards to the member instead of copying it, so a test can replace selfReader after the
    // window has been built.
    deps.selfReader = [this](SelfUsage& u) { return selfReader(u); };
    w = std::make_unique<MainWindow>(std::move(deps));
  }
  void TearDown() override {
    // The window goes first, while everything it may call still exists. The icon sources are
    // replaced next, because those of a test can hold references to its local variables, which are
    // gone by now.
    w.reset();
    setAppIconSources({}, {});
    setLang(Lang::En);
  }

  // Most tests never show the window, so refresh() is called outright; the labels are then filled
  // whether or not taking a view does that for a hidden window.
  void show(std::shared_ptr<View> v) {
    w->takeView(std::move(v));
    w->refresh();
  }
  QString status() const { return w->statusText->text(); }

  // Held by pointer so that SetUp can prepare the language first and TearDown can destroy it
  // before selfReader, which the window reaches through the fixture.
  std::unique_ptr<MainWindow> w;
  // Reports failure by default, so the own-usage tile has no reading unless a test supplies one.
  std::function<bool(SelfUsage&)> selfReader = [](SelfUsage&) { return false; };
};

// Without a view the page shows the same waiting line as for a stale one, with the dot in the
// warning colour.
TEST_F(OverviewTest, BeforeTheFirstView) {
  w->refresh();
  EXPECT_EQ(status(), T("stale") + ": " + T("stale.sub"));
  EXPECT_TRUE(w->statusDot->styleSheet().contains(currentPalette.warn.name()));
  // The key ends in a letter for the language and the name of the mood: e for English, then the
  // general mood.
  EXPECT_TRUE(w->quoteKey.endsWith("echung")) << w->quoteKey.toStdString();
  EXPECT_FALSE(w->quoteLabel->text().isEmpty());
  for (QLabel* l : w->tileValues) EXPECT_EQ(l->text(), kDash);
  // The chips start on the chosen range.
  EXPECT_TRUE(w->perfChips[2]->isChecked());
  EXPECT_FALSE(w->perfChips[0]->isChecked());
}

TEST_F(OverviewTest, StatusLineDotAndQuoteMood) {
  // A good verdict lists a note for each of CPU, memory and alerts that is fine, and each drops
  // out alone: at 50 % CPU the first is gone, though the dot stays ok and only the mood changes.
  // With 90 % CPU, 15 of 16 GB used and an alert, no note is left and the verdict's own sentence
  // is shown. The other levels show that sentence whatever the load.
  struct Case {
    const char* name;
    Level level;
    double cpu;
    std::uint64_t ramUsed;  // of 16 GB
    bool alert;
    QString text;  // empty: the verdict's sentence
    const char* category;
    // A pointer to the member instead of a colour, so the colour is read from the palette in use
    // when the row is compared.
    QColor Palette::*dot;
  } cases[] = {
      {"fine with every note", Level::Good, 30, 8000000000ULL, false,
       T("sum.cpu") + ", " + T("sum.ram") + ", " + T("sum.noalert") + ".", "on", &Palette::ok},
      {"cpu at 50 is busy", Level::Good, 50, 8000000000ULL, false,
       T("sum.ram") + ", " + T("sum.noalert") + ".", "ban", &Palette::ok},
      {"fine without notes", Level::Good, 90, 15000000000ULL, true, QString(), "ban",
       &Palette::ok},
      {"worth a look", Level::Check, 20, 1000, false, QString(), "canh", &Palette::warn},
      {"hot", Level::Hot, 20, 1000, false, QString(), "canh", &Palette::bad},
  };
  for (const Case& c : cases) {
    auto v = baseView();
    v->verdict.level = c.level;
    v->verdict.reason = c.level == Level::Good ? reason::Fine : 1;
    v->verdict.value = 95.0;
    v->snapshot.load.cpuPercent.set(c.cpu, Source::OsCounters);
    v->snapshot.load.ramUsed.set(c.ramUsed, Source::OsCounters);
    if (c.alert) v->activeAlerts.push_back(Alert{});
    show(v);
    const QString title = c.level == Level::Good  ? T("ov.fine")
                          : c.level == Level::Hot ? T("ov.hot")
                                                  : T("ov.look");
    const QString text = c.text.isEmpty()
                             ? QString::fromStdString(sentenceFor(v->verdict, Lang::En))
                             : c.text;
    EXPECT_EQ(status(), title + ": " + text) << c.name;
    EXPECT_TRUE(w->quoteKey.endsWith(QString("e") + c.category)) << c.name;
    EXPECT_TRUE(w->statusDot->styleSheet().contains((currentPalette.*c.dot).name())) << c.name;
  }
  // A stale window goes back to the waiting line and the general mood.
  w->stale = true;
  // The hot view of the last row is still held; staleness outranks it without a new view.
  w->refresh();
  EXPECT_EQ(status(), T("stale") + ": " + T("stale.sub"));
  EXPECT_TRUE(w->quoteKey.endsWith("echung"));
}

// The sentence can contain an application's name, and a label left on automatic format would treat
// "<b>" in it as markup.
TEST_F(OverviewTest, VerdictNamingAnAppIsPlainText) {
  auto v = baseView();
  v->verdict.level = Level::Hot;
  v->verdict.reason = 1;
  v->verdict.value = 97.0;
  v->verdict.app = "<b>Evil</b>";
  show(v);
  EXPECT_EQ(w->statusText->textFormat(), Qt::PlainText);
}

TEST_F(OverviewTest, TemperatureTile) {
  // The best source wins: the CPU sensor, then the zone, then the system's level. The first row
  // has all three and shows 61.4 as 61 with the CPU caption; the second shows 48.6 as 49. A level
  // appears as a word, and only if no temperature is known. A level of -1 is a real value that
  // counts as fine, so the table marks a missing one with -99.
  struct Case {
    const char* name;
    double cpu, zone;  // negative: not reported
    int level;         // -99: not reported
    // The degree literals are split before the C because a hex escape takes in every hex digit
    // that follows, and C is one.
    QString value;
    const char* caption;
  } cases[] = {
      {"cpu sensor", 61.4, 50, 2, "61 \xC2\xB0" "C", "ov.cputemp"},
      {"zone", -1, 48.6, 2, "49 \xC2\xB0" "C", "ov.temp"},
      {"level 3 is hot", -1, -1, 3, T("lvl.nong"), "ov.temp"},
      {"level 1", -1, -1, 1, T("lvl.can-xem"), "ov.temp"},
      {"negative level is fine", -1, -1, -1, T("lvl.tot"), "ov.temp"},
      {"nothing", -1, -1, -99, T("ov.unsupported"), "ov.temp"},
  };
  for (const Case& c : cases) {
    auto v = baseView();
    if (c.cpu >= 0) v->snapshot.thermal.cpuC.set(c.cpu, Source::CpuSensor);
    if (c.zone >= 0) v->snapshot.thermal.zoneC.set(c.zone, Source::AcpiZone);
    if (c.level != -99) v->snapshot.thermal.osLevel.set(c.level, Source::OsThermalState);
    show(v);
    EXPECT_EQ(w->tileValues[1]->text(), QString::fromUtf8(c.value.toUtf8())) << c.name;
    EXPECT_EQ(w->tileCaptions[1]->text(), T(c.caption)) << c.name;
  }
  // Battery temperature and speed share the sub line.
  auto v = baseView();
  // The middle dot stands between two parts only; with the battery temperature missing, the speed
  // stands alone without it.
  v->snapshot.battery.tempC.set(31.2, Source::BatteryGauge);
  v->snapshot.thermal.perfPercent.set(87, Source::OsThermalState);
  show(v);
  EXPECT_EQ(w->tileSubs[1]->text(), T("battery.temp") + QString::fromUtf8(" 31 \xC2\xB0" "C \xC2\xB7 ") +
                                        T("speed") + " 87%");
  v = baseView();
  v->snapshot.thermal.perfPercent.set(87, Source::OsThermalState);
  show(v);
  EXPECT_EQ(w->tileSubs[1]->text(), T("speed") + " 87%");
}

TEST_F(OverviewTest, BatteryMemoryAndDiskTiles) {
  auto v = baseView();
  // On mains power but not charging, so the sub line says so. The rate of -12.34 W is shown
  // without its sign and with one decimal.
  Battery& b = v->snapshot.battery;
  b.present = true;
  b.percent.set(80.4, Source::BatteryGauge);
  b.charging.set(false, Source::BatteryGauge);
  b.onAc.set(true, Source::OsPowerStatus);
  b.rateW.set(-12.34, Source::BatteryGauge);
  show(v);
  EXPECT_EQ(w->tileValues[0]->text(), "80%");
  EXPECT_EQ(w->tileSubs[0]->text(), T("onac") + QString::fromUtf8(" \xC2\xB7 12.3 W"));
  EXPECT_EQ(w->tileValues[0]->toolTip(), QString::fromUtf8(sourceLabel(Source::BatteryGauge, Lang::En)));
  // Sizes count a GB as 1000000000 bytes, so 8000000000 reads 8.0. For the disk, 300 of 400 GB in
  // use give the 75, while the sub line names the 100 GB that are free.
  EXPECT_EQ(w->tileValues[2]->text(), "8.0 / 16.0 GB");
  EXPECT_EQ(w->tileSubs[2]->text(), T("ov.ramnote").arg("50", "8.0"));
  EXPECT_EQ(w->tileValues[3]->text(), T("ov.diskused").arg("75"));
  EXPECT_EQ(w->tileSubs[3]->text(), T("ov.used").arg("100"));

  v = baseView();
  // A battery without a known charge reads "not available", unlike the dash for no battery at all;
  // with no power state reported it counts as discharging. A memory total of 0 is treated like a
  // missing disk total, so no share is worked out from it and the sub lines stay empty.
  v->snapshot.battery.present = true;  // percent not reported
  v->snapshot.load.ramTotal.set(0, Source::OsCounters);
  v->snapshot.load.diskTotal = {};
  show(v);
  EXPECT_EQ(w->tileValues[0]->text(), T("na"));
  EXPECT_EQ(w->tileSubs[0]->text(), T("discharging"));
  EXPECT_EQ(w->tileValues[2]->text(), T("na"));
  EXPECT_TRUE(w->tileSubs[2]->text().isEmpty());
  EXPECT_EQ(w->tileValues[3]->text(), T("na"));
  EXPECT_TRUE(w->tileSubs[3]->text().isEmpty());

  show(baseView());  // no battery
  EXPECT_EQ(w->tileValues[0]->text(), kDash);
  EXPECT_EQ(w->tileSubs[0]->text(), T("nobattery"));
}

TEST_F(OverviewTest, OwnUsageTag) {
  // Negative means unknown. Both limits still count as light: 0.3 % on average and 80 MB. The
  // unrounded figure decides, so 0.31 is over although it reads 0.3%. Without an average the
  // momentary figure is shown but left out of the decision, and with nothing known the tag is
  // cleared.
  struct Case {
    double avg, now, mb;
    QString value;
    const char* tag;  // null: cleared
  } cases[] = {
      {0.3, 2, 80, "0.3% CPU", "ov.tag.light"},
      {0.31, 2, 80, "0.3% CPU", "ov.tag.over"},
      {0.1, 2, 80.5, "0.1% CPU", "ov.tag.over"},
      {-1, 5, 50, "5.0% CPU", "ov.tag.light"},  // the instant figure never decides
      {-1, -1, 50, kDash + " CPU", "ov.tag.light"},
      {-1, -1, -1, kDash, nullptr},
  };
  show(baseView());
  for (const Case& c : cases) {
    // The call takes the momentary figure first and the average second, the other way round from
    // the table's columns.
    w->showOwnUsage(c.now, c.avg, c.mb);
    EXPECT_EQ(w->tileValues[4]->text(), c.value) << c.avg << " " << c.mb;
    EXPECT_EQ(w->selfTag->text(), c.tag ? T(c.tag) : QString()) << c.avg << " " << c.mb;
    if (c.tag) {
      const QColor want = QString(c.tag) == "ov.tag.over" ? currentPalette.warn : currentPalette.ok;
      EXPECT_TRUE(w->selfTag->styleSheet().contains("background:" + want.name()));
    }
  }
}

TEST_F(OverviewTest, OwnUsageTileWeighsThePrivateFootprint) {
  // 100 MB resident, mostly shared libraries; 23 MB of it the program's own.
  const std::string root = std::string(VL_FIXTURES) + "/sysroot/self_memory";
  // Replacing the member is enough, because the window's reader forwards to it. The root points
  // the real reader at a stored directory tree instead of the live system.
  selfReader = [root](SelfUsage& u) { return readSelfUsage(u, root); };
  show(baseView());
  EXPECT_DOUBLE_EQ(w->series().selfMb(), 23.0);
  EXPECT_EQ(w->tileSubs[4]->text(), T("ov.selfram").arg(num(23.0, 0)));
  // The figure matters for the tag: the 100 MB resident would pass the limit of 80 MB and give the
  // "over" tag, while 23 MB stay light.
  EXPECT_EQ(w->selfTag->text(), T("ov.tag.light"));
}

TEST_F(OverviewTest, TopAppsRows) {
  // The list holds the boundary cases: 0.5 % is the lowest load still rated low and 0.49 % counts
  // as idle. Only an application with more than one process gets the count after its name.
  auto v = baseView();
  v->topApps = {app("<b>Bold</b>", 4.9, 1, 1500000000ULL), app("Multi", 2.0, 3), app("Low", 0.5),
                app("Idle", 0.49)};
  // The same 4.9 % as the first row, but sustained, which lifts the rating from mid to high.
  AppLoad sustained = app("Steady", 4.9);
  sustained.sustained = true;
  v->topApps.push_back(sustained);
  show(v);
  EXPECT_EQ(w->topNames[0]->text(), "<b>Bold</b>");
  EXPECT_EQ(w->topNames[0]->textFormat(), Qt::PlainText);
  EXPECT_FALSE(w->topNames[0]->toolTip().contains("<b>Bold"));  // escaped, shown as written
  EXPECT_EQ(w->topNames[1]->text(), "Multi (" + T("ov.procs").arg("3") + ")");
  EXPECT_EQ(w->topCpu[0]->text(), "CPU 5%");
  EXPECT_EQ(w->topRam[0]->text(), "1.5 GB");
  const char* impacts[] = {"imp.mid", "imp.mid", "imp.low", "imp.idle", "imp.high"};
  for (std::size_t r = 0; r < 5; ++r)
    EXPECT_TRUE(w->topImpact[r]->text().endsWith(" " + T(impacts[r]))) << r;
  // There are ten rows and five applications; the rest must be blank and hold no leftover icon.
  for (std::size_t r = 5; r < 10; ++r) {
    EXPECT_TRUE(w->topNames[r]->text().isEmpty());
    EXPECT_TRUE(w->topImpact[r]->text().isEmpty());
    EXPECT_TRUE(w->topIcons[r]->pixmap(Qt::ReturnByValue).isNull());
  }

  // Fewer apps later clear the rows they no longer fill.
  v = baseView();
  v->topApps = {app("Only", 1)};
  show(v);
  EXPECT_EQ(w->topNames[0]->text(), "Only");
  EXPECT_TRUE(w->topNames[1]->text().isEmpty());
  EXPECT_TRUE(w->topCpu[1]->text().isEmpty());
}

TEST_F(OverviewTest, AppIconsAreLookedUpOncePerName) {
  int lookups = 0;
  QPixmap red(32, 32);
  red.fill(Qt::red);
  // The lookup has two steps, from process id to program path and from path to icon. Only id 7 has
  // a path, so an application without ids ends with no icon.
  setAppIconSources([](std::uint32_t pid) { return pid == 7 ? std::string("/opt/a/bin/a") : std::string(); },
                    [&](const QString&) {
                      ++lookups;
                      return QIcon(red);
                    });
  auto v = baseView();
  AppLoad withIcon = app("IconTestApp", 1);
  withIcon.pids = {7};
  v->topApps = {withIcon, app("IconTestNoPids", 1)};
  show(v);
  EXPECT_FALSE(w->topIcons[0]->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(w->topIcons[1]->pixmap(Qt::ReturnByValue).isNull());
  // The second pass has to use the remembered icon. With one of the two applications resolvable,
  // the count stays at 1 over both passes.
  show(v);
  EXPECT_EQ(lookups, 1);
}

// Sends a press at `press` and a release at `release` to the card.
void clickCard(QWidget* card, QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
  // sendEvent() delivers straight to the card, whatever the position. A release outside therefore
  // still reaches it, as it would while a real press holds the mouse.
  QMouseEvent down(QEvent::MouseButtonPress, press, card->mapToGlobal(press), button, button,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(card, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, release, card->mapToGlobal(release), button,
                 Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card, &up);
}

int openCards(const MainWindow& w) {
  int open = 0;
  // A card that never had the property gives an invalid value, which counts as closed.
  for (QFrame* c : w.khandhaCards) open += c->property("open").toBool() ? 1 : 0;
  return open;
}

TEST_F(OverviewTest, CardClicksExpandSwitchAndCollapse) {
  show(baseView());
  QFrame* c2 = w->khandhaCards[2];
  // The window is not shown, so no layout has given the card a size. Setting one makes (10, 10)
  // lie inside and (500, 10) outside.
  c2->resize(120, 50);
  const QPoint in(10, 10);
  clickCard(c2, in, in);
  EXPECT_EQ(w->selectedKhandha, 2);
  EXPECT_FALSE(w->detailTile->isHidden());
  EXPECT_TRUE(c2->property("open").toBool());
  EXPECT_EQ(openCards(*w), 1);
  // A second click on the open card closes it, and -1 stands for no selection.
  clickCard(c2, in, in);
  EXPECT_EQ(w->selectedKhandha, -1);
  EXPECT_TRUE(w->detailTile->isHidden());
  EXPECT_EQ(openCards(*w), 0);

  // Released outside, or with the right button: nothing.
  clickCard(c2, in, QPoint(500, 10));
  clickCard(c2, in, in, Qt::RightButton);
  EXPECT_EQ(w->selectedKhandha, -1);

  w->toggleKhandha(0);
  // Choosing another card moves the selection directly, with the detail tile staying open and the
  // first card losing its mark.
  w->toggleKhandha(3);
  EXPECT_EQ(w->selectedKhandha, 3);
  EXPECT_FALSE(w->detailTile->isHidden());
  EXPECT_TRUE(w->khandhaCards[3]->property("open").toBool());
  EXPECT_EQ(openCards(*w), 1);
}

QStringList detail(const MainWindow& w) {
  QStringList out;
  // Each of the three slots becomes "value|caption", so an unused one reads "|" and a whole detail
  // compares as one list.
  for (std::size_t s = 0; s < 3; ++s)
    out << w.detailValues[s]->text() + "|" + w.detailCaptions[s]->text();
  return out;
}

TEST_F(OverviewTest, DetailBeforeAnyView) {
  // Before a view arrives the number of applications or processes is unknown, which must not be
  // shown as 0.
  w->toggleKhandha(2);
  EXPECT_EQ(detail(*w), (QStringList{T("na") + "|", "|", "|"}));
  w->toggleKhandha(3);
  EXPECT_EQ(detail(*w), (QStringList{T("na") + "|", "|", "|"}));
}

TEST_F(OverviewTest, DetailContents) {
  // Shared by several rows through the pointer. The model is left out at first, so the third slot
  // of the first card stays empty, and the blank after "6.1" must not reach the label.
  auto facts = std::make_shared<StaticInfo>();
  facts->cpuName.set("Chip X", Source::SystemInfo);
  facts->physicalCores.set(4, Source::SystemInfo);
  facts->logicalCores.set(8, Source::SystemInfo);
  facts->os = "Linux";
  facts->osVersion = "6.1 ";
  facts->arch = "x86_64";

  // In the second card health, cycles and battery temperature have fixed slots, and the speed
  // takes the first one left empty: the first if health is missing, none if all three are filled.
  // Health is 45 of 50 Wh, so 90 %. For processes 2 + 5 + 5 make 12, and of the two applications
  // with 5 the earlier is named.
  struct Case {
    const char* name;
    int card;
    std::function<void(View&)> setup;
    QStringList want;
  } cases[] = {
      {"Rupa without a model", 0, [&](View& v) { v.staticInfo = facts; },
       {"Chip X|" + T("ov.ex.cpu"), T("ov.ex.cores").arg("4", "8") + "|" + T("ov.ex.coresnote"), "|"}},
      {"Vedana without battery, with speed", 1,
       [](View& v) { v.snapshot.thermal.perfPercent.set(91, Source::OsThermalState); },
       {"91%|" + T("speed"), "|", "|"}},
      {"Vedana with nothing", 1, [](View&) {}, {T("na") + "|", "|", "|"}},
      {"Vedana full: no room for speed", 1,
       [](View& v) {
         Battery& b = v.snapshot.battery;
         b.present = true;
         b.designWh.set(50, Source::BatteryGauge);
         b.fullWh.set(45, Source::BatteryGauge);
         b.cycles.set(321, Source::BatteryGauge);
         b.tempC.set(30.6, Source::BatteryGauge);
         v.snapshot.thermal.perfPercent.set(91, Source::OsThermalState);
       },
       {"90%|" + T("tile.health"), "321|" + T("cycles"),
        QString::fromUtf8("31 \xC2\xB0" "C|") + T("battery.temp")}},
      {"Vedana health missing: speed takes the first free slot", 1,
       [](View& v) {
         v.snapshot.battery.present = true;
         v.snapshot.battery.cycles.set(12, Source::BatteryGauge);
         v.snapshot.thermal.perfPercent.set(91, Source::OsThermalState);
       },
       {"91%|" + T("speed"), "12|" + T("cycles"), "|"}},
      {"Sanna", 2, [](View& v) { v.topApps = {app("First", 9), app("Second", 1)}; },
       {"2|" + T("ov.ex.apps"), "First|" + T("ov.ex.heaviest"), "|"}},
      {"Sankhara tie names the first", 3,
       [](View& v) { v.topApps = {app("One", 1, 2), app("Five", 1, 5), app("Also", 1, 5)}; },
       {"12|" + T("ov.ex.procs"), "Five (5)|" + T("ov.ex.mostprocs"), "|"}},
      {"Vinnana", 4,
       [&](View& v) {
         v.staticInfo = facts;
         v.activeAlerts.resize(2);
       },
       {"Linux 6.1|" + T("ov.ex.os"), "2|" + T("ov.ex.alerts"), "|"}},
  };
  for (const Case& c : cases) {
    auto v = baseView();
    c.setup(*v);
    show(v);
    // Set directly, because toggleKhandha() would close a card that is already open, as when two
    // rows in succession use the same one. The refresh then fills the detail for the new choice.
    w->selectedKhandha = c.card;
    w->refresh();  // an open detail follows each view
    EXPECT_EQ(detail(*w), c.want) << c.name;
  }
  // Changed only after the table has run, since its views point to the same object.
  facts->model = "Board 9";
  auto v = baseView();
  v->staticInfo = facts;
  show(v);
  w->selectedKhandha = 0;
  w->refresh();
  EXPECT_EQ(detail(*w)[2], "Board 9|x86_64");
  // The system card names the system once it is known.
  EXPECT_EQ(w->khandhaSubs[4]->text(), "Linux 6.1, " + T("ov.alertsword"));
}

TEST_F(OverviewTest, NarrowArrangement) {
  int row, col, rowSpan, colSpan;
  // Writes the position into the four variables above, so each call overwrites the result of the
  // one before.
  auto at = [&](QGridLayout* g, QWidget* wdg) {
    g->getItemPosition(g->indexOf(wdg), &row, &col, &rowSpan, &colSpan);
  };
  w->resize(859, 700);
  w->applyNarrow();
  ASSERT_TRUE(w->narrow);
  // Cards and tiles share one arrangement when narrow. In two columns item 3 goes to row 1, column
  // 1, and the fifth item, left alone in row 2, spans both.
  for (QGridLayout* g : {w->khandhaGrid, w->tileGrid}) {
    const auto& items = g == w->khandhaGrid ? w->khandhaCards : w->valueTiles;
    at(g, items[3]);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    at(g, items[4]);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(colSpan, 2);
    // A grid keeps the stretch of columns no longer used; if it were not set to 0, an empty third
    // column would still take a share of the width.
    EXPECT_EQ(g->columnStretch(2), 0);
    EXPECT_EQ(g->columnStretch(1), 1);
  }
  EXPECT_EQ(w->bottomRow->direction(), QBoxLayout::TopToBottom);
  EXPECT_EQ(w->perfChart->minimumHeight(), 300);

  // The way back has to undo it all: one row, the fifth tile in column 4 without a span, its
  // column stretching again, and the chart at its lower minimum height beside its neighbour.
  w->resize(860, 700);
  w->applyNarrow();
  ASSERT_FALSE(w->narrow);
  at(w->tileGrid, w->valueTiles[4]);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 4);
  EXPECT_EQ(colSpan, 1);
  EXPECT_EQ(w->tileGrid->columnStretch(4), 1);
  EXPECT_EQ(w->bottomRow->direction(), QBoxLayout::LeftToRight);
  EXPECT_EQ(w->perfChart->minimumHeight(), 190);
}

// The performance box takes the bottom row's height; its header stays one
// line and the chart gets the rest.
TEST_F(OverviewTest, PerformanceChartTakesTheBoxHeight) {
  w->resize(1100, 780);
  // Heights are real only after a shown window has been laid out.
  w->show();
  QCoreApplication::processEvents();
  // Climbs two levels from the chart to the box that also holds the header. A change in how they
  // are nested must be followed here.
  auto* head = w->perfChart->parentWidget()->parentWidget()->findChild<QFrame*>("boxHead");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->height(), head->sizeHint().height());
  EXPECT_GT(w->perfChart->height(), 3 * head->height());
}

TEST_F(OverviewTest, RebuildForAnotherLanguage) {
  show(baseView());
  w->toggleKhandha(1);
  const QString before = w->quoteKey;
  // The letter e marks an English key; after the rebuild the key must carry v for Vietnamese, so
  // the quote was chosen anew.
  ASSERT_TRUE(before.contains('e'));
  setLang(Lang::Vi);
  // The old widgets are replaced here, so the checks below go through the window's members again
  // and keep no pointer from before.
  w->buildUi();  // the refresh at its end fills the new page
  EXPECT_NE(w->quoteKey, before);
  EXPECT_TRUE(w->quoteKey.contains('v'));
  EXPECT_FALSE(w->quoteLabel->text().isEmpty());
  EXPECT_EQ(w->todayTitle->text(), T("ov.today"));
  // The expanded card survives and is marked again.
  EXPECT_EQ(w->selectedKhandha, 1);
  EXPECT_FALSE(w->detailTile->isHidden());
  EXPECT_TRUE(w->khandhaCards[1]->property("open").toBool());
}

TEST_F(OverviewTest, ChipsChooseTheRange) {
  // The first chip stands for 1 hour and the second for 6. Choosing one releases the other, and
  // without any samples the chart has the "no data" text ready.
  w->perfChips[0]->click();
  EXPECT_EQ(w->series().perfHours(), 1);
  w->perfChips[1]->click();
  EXPECT_EQ(w->series().perfHours(), 6);
  EXPECT_FALSE(w->perfChips[0]->isChecked());
  EXPECT_EQ(w->perfChart->emptyText, T("perf.nodata"));
}

}  // namespace
}  // namespace vl
