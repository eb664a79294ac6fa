/*
 * Feeds OverviewPage with made-up views and checks what its tiles, cards, quote, app rows and
 * chart then show. A test takes baseView(), changes the readings it cares about and passes the
 * view to show(), which stores it in the shared input and refreshes the page; widgets are then
 * found by object name. The input lives as long as the test, so a palette, language or stale flag
 * set in it also holds for later refreshes. Settings that the page takes at construction need
 * build() again. Language, HOME and icon sources reach beyond the page and are put back after the
 * test.
 */
#include "ui/pages/overview_page.h"

#include <gtest/gtest.h>

#include <QBoxLayout>
#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/verdict.h"
#include "support/env.h"
#include "support/page_fixture.h"
#include "support/page_probe.h"
#include "support/pixels.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/palette.h"
#include "ui/common/perf_chart.h"
#include "ui/common/style_sheet.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"

namespace vl {
namespace {

using test::part;

// The em dash, given as UTF-8 bytes so that it doesn't depend on the encoding the compiler assumes
// for this source.
const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// Leaves pids empty, so an app made here has no process to look up an icon by unless the test adds
// one.
AppLoad app(const std::string& name, double cpu, std::int32_t count = 1,
            std::uint64_t mem = 0) {
  AppLoad a;
  a.name = name;
  a.cpuPercent = cpu;
  a.count = count;
  a.memBytes = mem;
  return a;
}

std::shared_ptr<View> baseView() {
  // 30% CPU, 8 of 16 GB memory, and 100 GB free on a 400 GB disk. The tile tests rely on these:
  // (400 - 100) / 400 gives the 75% used.
  return test::loadView(30.0, 8000000000ULL, 16000000000ULL, 100000000000ULL, 400000000000ULL);
}

// A page on its own, in English, with no icon to find for any app and a
// private home, so no quotes file of the user's is read.
class OverviewTest : public ::testing::Test {
 protected:
  // The input must be filled before build(), which hands it to the page's constructor.
  void SetUp() override {
    test::ensureApp();
    input = test::englishInput();
    build();
  }
  // The language is global and one test switches it, so it is set back for whichever test runs
  // next.
  void TearDown() override {
    page.reset();
    setLang(Lang::En);
  }
  // The old page is destroyed before the new one is made, so two pages don't exist at once.
  void build(OverviewPage::Setup setup = {}) {
    page.reset();
    page = std::make_unique<OverviewPage>(std::move(setup), input);
  }

  // Keeps the view in the input as well, so a test may alter the same view and show it again.
  void show(std::shared_ptr<View> v) {
    input.view = std::move(v);
    page->refresh(input);
  }
  // Object names are a base plus an index, such as tileValue3. Labels without a number, like quote
  // and selfTag, have to be fetched with part() directly.
  QLabel* label(const char* base, std::size_t i = 0) const {
    return part<QLabel>(*page, (std::string(base) + std::to_string(i)).c_str());
  }
  QString text(const char* base, std::size_t i = 0) const { return label(base, i)->text(); }
  QPushButton* chip(int hours) const {
    return part<QPushButton>(*page, ("perfChip" + std::to_string(hours)).c_str());
  }
  // A card and the detail tile are the frames holding their labels.
  QWidget* card(std::size_t i) const { return label("khandhaName", i)->parentWidget(); }
  QWidget* detailTile() const { return label("detailValue")->parentWidget(); }
  // Counts the cards marked open, so a test can tell that opening one has closed the others. A
  // card without the property counts as closed.
  int openCards() const {
    int open = 0;
    for (std::size_t i = 0; i < 5; ++i) open += card(i)->property("open").toBool() ? 1 : 0;
    return open;
  }
  // Returns the three slots as value|caption; a slot with nothing in it reads as a lone bar.
  QStringList detail() const {
    QStringList out;
    for (std::size_t s = 0; s < 3; ++s) out << text("detailValue", s) + "|" + text("detailCaption", s);
    return out;
  }

  // Order matters: the guard below takes its path from this directory, and in reverse order the
  // variable is restored before the directory goes.
  test::TempDir home;
  test::EnvGuard homeGuard{"HOME", home.path().c_str()};
  test::NoAppIcons noIcons;  // set before the page, undone after it
  PageInput input;
  std::unique_ptr<OverviewPage> page;
};

// Nothing is shown first, so this is the state straight from the constructor: a general quote, and
// a dash in all five tiles.
TEST_F(OverviewTest, BeforeTheFirstView) {
  EXPECT_TRUE(page->quoteKey().endsWith("echung")) << page->quoteKey().toStdString();
  EXPECT_FALSE(part<QLabel>(*page, "quote")->text().isEmpty());
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(text("tileValue", i), kDash) << i;
  EXPECT_TRUE(page->tempSource().isEmpty());
}

// The chips start on the range the window keeps.
TEST_F(OverviewTest, ChipsStartOnTheKeptRange) {
  for (int hours : {1, 6, 24}) {
    OverviewPage::Setup setup;
    setup.perfHours = hours;
    build(std::move(setup));
    // Checks all three chips, so that a second chip left checked would fail too.
    for (int h : {1, 6, 24}) EXPECT_EQ(chip(h)->isChecked(), h == hours) << hours << " " << h;
  }
}

TEST_F(OverviewTest, ChipsAskForTheRange) {
  QSignalSpy asked(page.get(), &OverviewPage::perfHoursChosen);
  chip(1)->click();
  chip(6)->click();
  ASSERT_EQ(asked.count(), 2);
  EXPECT_EQ(asked.at(0).at(0).toInt(), 1);
  EXPECT_EQ(asked.at(1).at(0).toInt(), 6);
  // Choosing 6 must release 1: one range at a time.
  EXPECT_FALSE(chip(1)->isChecked());
  EXPECT_TRUE(chip(6)->isChecked());
  EXPECT_EQ(page->perfChart()->emptyText, T("perf.nodata"));
}

// The quote follows the verdict's mood; a stale view gives the general one.
TEST_F(OverviewTest, QuoteMood) {
  // Level Good splits by CPU load, with 50 already on the busy side. Check and Hot ignore the
  // load, and stale outranks even Hot.
  struct Case {
    const char* name;
    Level level;
    double cpu;
    bool stale;
    const char* category;
  } cases[] = {
      {"fine and calm", Level::Good, 30, false, "on"},
      {"cpu at 50 is busy", Level::Good, 50, false, "ban"},
      {"fine and busy", Level::Good, 90, false, "ban"},
      {"worth a look", Level::Check, 20, false, "canh"},
      {"hot", Level::Hot, 20, false, "canh"},
      {"stale", Level::Hot, 20, true, "chung"},
  };
  for (const Case& c : cases) {
    auto v = baseView();
    v->verdict.level = c.level;
    v->snapshot.load.cpuPercent.set(c.cpu, Source::OsCounters);
    input.stale = c.stale;
    show(v);
    EXPECT_TRUE(page->quoteKey().endsWith(QString("e") + c.category)) << c.name;
    EXPECT_FALSE(part<QLabel>(*page, "quote")->text().isEmpty()) << c.name;
  }
  // The other language gives another key the same day, and so a new read.
  input.lang = Lang::Vi;
  // Both the global language and the one in the input have to change. The stale flag is still set
  // from the last case, which is why the general category is expected again.
  setLang(Lang::Vi);
  show(baseView());
  EXPECT_TRUE(page->quoteKey().endsWith("vchung"));
}

TEST_F(OverviewTest, TemperatureTile) {
  // The sources rank: CPU sensor, then zone, then the system's own level. A level of -1 is a valid
  // reading, so -99 marks a missing one. The degree literals are split before the C, which is a
  // hex digit and would otherwise join the escape.
  struct Case {
    const char* name;
    double cpu, zone;  // negative: not reported
    int level;         // -99: not reported
    QString value;
    const char* caption;
    Source source;
  } cases[] = {
      {"cpu sensor", 61.4, 50, 2, "61 \xC2\xB0" "C", "ov.cputemp", Source::CpuSensor},
      {"zone", -1, 48.6, 2, "49 \xC2\xB0" "C", "ov.temp", Source::AcpiZone},
      {"level 3 is hot", -1, -1, 3, T("lvl.nong"), "ov.temp", Source::OsThermalState},
      {"level 1", -1, -1, 1, T("lvl.can-xem"), "ov.temp", Source::OsThermalState},
      {"negative level is fine", -1, -1, -1, T("lvl.tot"), "ov.temp", Source::OsThermalState},
      {"nothing", -1, -1, -99, T("ov.unsupported"), "ov.temp", Source::NotReported},
  };
  // Degrees are rounded to whole numbers: 61.4 shows as 61 and 48.6 as 49. In the first case the
  // zone and level are set too and must lose to the sensor.
  for (const Case& c : cases) {
    auto v = baseView();
    if (c.cpu >= 0) v->snapshot.thermal.cpuC.set(c.cpu, Source::CpuSensor);
    if (c.zone >= 0) v->snapshot.thermal.zoneC.set(c.zone, Source::AcpiZone);
    if (c.level != -99) v->snapshot.thermal.osLevel.set(c.level, Source::OsThermalState);
    show(v);
    EXPECT_EQ(text("tileValue", 1), QString::fromUtf8(c.value.toUtf8())) << c.name;
    EXPECT_EQ(text("tileCaption", 1), T(c.caption)) << c.name;
    // The chart's temperature lane names the same source.
    EXPECT_EQ(page->tempSource(), QString::fromUtf8(sourceLabel(c.source, Lang::En))) << c.name;
  }
  // Battery temperature and speed share the sub line.
  auto v = baseView();
  v->snapshot.battery.tempC.set(31.2, Source::BatteryGauge);
  v->snapshot.thermal.perfPercent.set(87, Source::OsThermalState);
  show(v);
  EXPECT_EQ(text("tileSub", 1), T("battery.temp") + QString::fromUtf8(" 31 \xC2\xB0" "C \xC2\xB7 ") +
                                    T("speed") + " 87%");
  // Without a battery temperature the speed stands alone, with no separator in front.
  v = baseView();
  v->snapshot.thermal.perfPercent.set(87, Source::OsThermalState);
  show(v);
  EXPECT_EQ(text("tileSub", 1), T("speed") + " 87%");
}

TEST_F(OverviewTest, BatteryMemoryAndDiskTiles) {
  auto v = baseView();
  Battery& b = v->snapshot.battery;
  b.present = true;
  b.percent.set(80.4, Source::BatteryGauge);
  b.charging.set(false, Source::BatteryGauge);
  b.onAc.set(true, Source::OsPowerStatus);
  // A negative rate shows by its size alone, to one decimal: -12.34 becomes 12.3 W. Mains power
  // without charging has a wording of its own.
  b.rateW.set(-12.34, Source::BatteryGauge);
  show(v);
  EXPECT_EQ(text("tileValue", 0), "80%");
  EXPECT_EQ(text("tileSub", 0), T("onac") + QString::fromUtf8(" \xC2\xB7 12.3 W"));
  EXPECT_EQ(label("tileValue", 0)->toolTip(), QString::fromUtf8(sourceLabel(Source::BatteryGauge, Lang::En)));
  EXPECT_EQ(text("tileValue", 2), "8.0 / 16.0 GB");
  EXPECT_EQ(text("tileSub", 2), T("ov.ramnote").arg("50", "8.0"));
  EXPECT_EQ(text("tileValue", 3), T("ov.diskused").arg("75"));
  EXPECT_EQ(text("tileSub", 3), T("ov.used").arg("100"));

  v = baseView();
  // The percent and the power state are judged separately: the value is not available, while
  // neither charging nor mains being reported reads as discharging.
  v->snapshot.battery.present = true;  // percent not reported
  // A total of zero must count as no reading, since a share of it can't be worked out. The disk
  // total below is not reported at all, with the same result.
  v->snapshot.load.ramTotal.set(0, Source::OsCounters);
  v->snapshot.load.diskTotal = {};
  show(v);
  EXPECT_EQ(text("tileValue", 0), T("na"));
  EXPECT_EQ(text("tileSub", 0), T("discharging"));
  EXPECT_EQ(text("tileValue", 2), T("na"));
  EXPECT_TRUE(text("tileSub", 2).isEmpty());
  EXPECT_EQ(text("tileValue", 3), T("na"));
  EXPECT_TRUE(text("tileSub", 3).isEmpty());

  show(baseView());  // no battery
  EXPECT_EQ(text("tileValue", 0), kDash);
  EXPECT_EQ(text("tileSub", 0), T("nobattery"));
}

TEST_F(OverviewTest, OwnUsageTag) {
  // Light means an average of at most 0.3% and at most 80 MB, both limits included. 0.31 is over
  // although it shows as 0.3%, so the tag goes by the exact figure. A negative number means not
  // measured; with no average, memory alone decides.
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
  // The tag takes the colours of the palette in force.
  input.palette = palette(true, Skin::Default);
  // The refresh hands the new palette to the page; showOwnUsage() takes no colours itself.
  show(baseView());
  QLabel* tag = part<QLabel>(*page, "selfTag");
  for (const Case& c : cases) {
    // Mind the order: the call takes the instant figure first, while the table lists the average
    // first.
    page->showOwnUsage(c.now, c.avg, c.mb);
    EXPECT_EQ(text("tileValue", 4), c.value) << c.avg << " " << c.mb;
    EXPECT_EQ(tag->text(), c.tag ? T(c.tag) : QString()) << c.avg << " " << c.mb;
    if (c.tag) {
      const QColor want = QString(c.tag) == "ov.tag.over" ? input.palette.warn : input.palette.ok;
      EXPECT_TRUE(tag->styleSheet().contains("background:" + want.name())) << c.avg << " " << c.mb;
      EXPECT_TRUE(tag->styleSheet().contains("color:" + input.palette.bg.name()));
    }
  }
}

TEST_F(OverviewTest, TopAppsRows) {
  auto v = baseView();
  // These loads sit on the borders between impact words: 0.49 is idle, 0.5 is low, and 2.0 and 4.9
  // are mid. The CPU text is rounded, so 4.9 shows as 5%.
  v->topApps = {app("<b>Bold</b>", 4.9, 1, 1500000000ULL), app("Multi", 2.0, 3), app("Low", 0.5),
                app("Idle", 0.49)};
  AppLoad sustained = app("Steady", 4.9);
  // The same 4.9% as the first app, but lasting, which lifts it from mid to high.
  sustained.sustained = true;
  v->topApps.push_back(sustained);
  show(v);
  EXPECT_EQ(text("topName", 0), "<b>Bold</b>");
  EXPECT_EQ(label("topName", 0)->textFormat(), Qt::PlainText);
  // Tooltips have no plain text setting and Qt renders what looks like HTML, so the name has to be
  // escaped there.
  EXPECT_FALSE(label("topName", 0)->toolTip().contains("<b>Bold"));  // escaped, shown as written
  // The process count is added for more than one process; the first row, with a count of 1, shows
  // the bare name.
  EXPECT_EQ(text("topName", 1), "Multi (" + T("ov.procs").arg("3") + ")");
  EXPECT_EQ(text("topCpu", 0), "CPU 5%");
  EXPECT_EQ(text("topRam", 0), "1.5 GB");
  const char* impacts[] = {"imp.mid", "imp.mid", "imp.low", "imp.idle", "imp.high"};
  for (std::size_t r = 0; r < 5; ++r) EXPECT_TRUE(text("topImpact", r).endsWith(" " + T(impacts[r]))) << r;
  // The five rows without an app must be blank, icon included.
  for (std::size_t r = 5; r < 10; ++r) {
    EXPECT_TRUE(text("topName", r).isEmpty());
    EXPECT_TRUE(text("topImpact", r).isEmpty());
    EXPECT_TRUE(label("topIcon", r)->pixmap(Qt::ReturnByValue).isNull());
  }

  // Fewer apps later clear the rows they no longer fill.
  v = baseView();
  v->topApps = {app("Only", 1)};
  show(v);
  EXPECT_EQ(text("topName", 0), "Only");
  EXPECT_TRUE(text("topName", 1).isEmpty());
  EXPECT_TRUE(text("topCpu", 1).isEmpty());
}

TEST_F(OverviewTest, TopAppNamesFollowTheWidthAndComeBackAfterAnEmptyRow) {
  auto v = baseView();
  // 300 letters are too long for either window width, so the name is cut with an ellipsis both
  // times.
  v->topApps = {app(std::string(300, 'n'), 1)};
  page->resize(1600, 680);
  page->show();
  // Lets the layout settle, so that the name is cut to the label's real width.
  QCoreApplication::processEvents();
  show(v);
  const QString wide = text("topName", 0);
  EXPECT_TRUE(wide.endsWith(QChar(0x2026)));
  page->resize(700, 680);
  QCoreApplication::processEvents();
  show(v);
  const QString narrow = text("topName", 0);
  EXPECT_LT(narrow.size(), wide.size());
  // Blanks the row, then shows the same name at the same width. A row that skips unchanged names
  // must forget its last one when it is cleared, or it would stay empty.
  show(baseView());
  EXPECT_TRUE(text("topName", 0).isEmpty());
  show(v);
  EXPECT_EQ(text("topName", 0), narrow);
}

TEST_F(OverviewTest, AppIconsAreLookedUpOncePerName) {
  int lookups = 0;
  QPixmap red(32, 32);
  red.fill(Qt::red);
  // Replaces the sources that find nothing. A path exists for pid 7 alone; the second function
  // counts how often an icon is fetched.
  setAppIconSources([](std::uint32_t pid) { return pid == 7 ? std::string("/opt/a/bin/a") : std::string(); },
                    [&](const QString&) {
                      ++lookups;
                      return QIcon(red);
                    });
  auto v = baseView();
  AppLoad withIcon = app("IconTestApp", 1);
  // The other app has no pids, so there is no path to follow and its row stays without an icon.
  withIcon.pids = {7};
  v->topApps = {withIcon, app("IconTestNoPids", 1)};
  show(v);
  EXPECT_FALSE(label("topIcon", 0)->pixmap(Qt::ReturnByValue).isNull());
  EXPECT_TRUE(label("topIcon", 1)->pixmap(Qt::ReturnByValue).isNull());
  // The same names again: the icon must come from what was kept, leaving the count at 1.
  show(v);
  EXPECT_EQ(lookups, 1);
}

// A machine that runs many short-lived programs brings ever new names: the
// icons of the names shown longest ago give way, the recent ones stay.
TEST_F(OverviewTest, AppIconCacheKeepsTheRecentNames) {
  int pathLookups = 0;
  setAppIconSources([&](std::uint32_t) {
                      ++pathLookups;
                      return std::string("/usr/bin/tool");
                    },
                    [](const QString&) {
                      QPixmap pm(16, 16);
                      pm.fill(Qt::blue);
                      return QIcon(pm);
                    });
  auto named = [](int i) {
    // The names differ but share one pid and one path, so one look-up per name shows that icons
    // are kept by name.
    AppLoad a = app("CacheTestApp" + std::to_string(i), 1);
    a.pids = {100};
    return a;
  };
  // One name more than the cache holds, so exactly one has to give way.
  const int names = OverviewPage::kIconCacheSize + 1;
  // A view fills at most kTopRows rows, so the names are brought in by batches of that size; min()
  // cuts the last batch short.
  for (int first = 0; first < names; first += OverviewPage::kTopRows) {
    auto v = baseView();
    for (int i = first; i < std::min(names, first + OverviewPage::kTopRows); ++i) v->topApps.push_back(named(i));
    show(v);
  }
  ASSERT_EQ(pathLookups, names);

  auto v = baseView();
  v->topApps = {named(names - 1)};
  show(v);
  EXPECT_EQ(pathLookups, names);  // recent: kept
  // Name 0 was shown longest ago and was pushed out by the extra name, so showing it costs one
  // more look-up and the icon returns.
  v->topApps = {named(0)};
  show(v);
  EXPECT_EQ(pathLookups, names + 1);  // the oldest gave way
  EXPECT_FALSE(label("topIcon", 0)->pixmap(Qt::ReturnByValue).isNull());
}

// Sends a press at `press` and a release at `release` to the card.
void clickCard(QWidget* card, QPoint press, QPoint release, Qt::MouseButton button = Qt::LeftButton) {
  // As with a real mouse, the button counts as held during the press and no longer at the release.
  // Sending straight to the card skips the search for the widget under the pointer, so a release
  // outside its area still arrives there.
  QMouseEvent down(QEvent::MouseButtonPress, press, card->mapToGlobal(press), button, button,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(card, &down);
  QMouseEvent up(QEvent::MouseButtonRelease, release, card->mapToGlobal(release), button,
                 Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card, &up);
}

TEST_F(OverviewTest, CardClicksExpandSwitchAndCollapse) {
  show(baseView());
  QSignalSpy told(page.get(), &OverviewPage::khandhaSelected);
  QWidget* c2 = card(2);
  // The page isn't on screen, so the card is given a size by hand: (10, 10) then lies inside it
  // and (500, 10) outside.
  c2->resize(120, 50);
  const QPoint in(10, 10);
  clickCard(c2, in, in);
  EXPECT_EQ(page->selectedKhandha(), 2);
  EXPECT_FALSE(detailTile()->isHidden());
  EXPECT_TRUE(c2->property("open").toBool());
  EXPECT_EQ(openCards(), 1);
  // A second click on the open card closes it, and -1 stands for no card.
  clickCard(c2, in, in);
  EXPECT_EQ(page->selectedKhandha(), -1);
  EXPECT_TRUE(detailTile()->isHidden());
  EXPECT_EQ(openCards(), 0);
  // The window hears of each change, to keep it across a rebuild.
  ASSERT_EQ(told.count(), 2);
  EXPECT_EQ(told.at(0).at(0).toInt(), 2);
  EXPECT_EQ(told.at(1).at(0).toInt(), -1);

  // Released outside, or with the right button: nothing.
  clickCard(c2, in, QPoint(500, 10));
  clickCard(c2, in, in, Qt::RightButton);
  EXPECT_EQ(page->selectedKhandha(), -1);
  // The count is still 2: clicks that are ignored must not be reported either.
  EXPECT_EQ(told.count(), 2);

  page->toggleKhandha(0);
  // Choosing another card moves the detail over in one step, without a close in between.
  page->toggleKhandha(3);
  EXPECT_EQ(page->selectedKhandha(), 3);
  EXPECT_FALSE(detailTile()->isHidden());
  EXPECT_TRUE(card(3)->property("open").toBool());
  EXPECT_EQ(openCards(), 1);
}

TEST_F(OverviewTest, DetailBeforeAnyView) {
  // A card can be opened before there is data; the first slot then says not available and the
  // others stay empty.
  page->toggleKhandha(2);
  EXPECT_EQ(detail(), (QStringList{T("na") + "|", "|", "|"}));
  page->toggleKhandha(3);
  EXPECT_EQ(detail(), (QStringList{T("na") + "|", "|", "|"}));
}

TEST_F(OverviewTest, DetailContents) {
  auto facts = std::make_shared<StaticInfo>();
  facts->cpuName.set("Chip X", Source::SystemInfo);
  facts->physicalCores.set(4, Source::SystemInfo);
  facts->logicalCores.set(8, Source::SystemInfo);
  facts->os = "Linux";
  // The trailing space must be trimmed: the texts below expect Linux 6.1 followed directly by the
  // bar or a comma.
  facts->osVersion = "6.1 ";
  facts->arch = "x86_64";

  // Each setup alters a fresh baseView(), so readings don't carry over between cases. In the
  // Sankhara case the counts add up to 2 + 5 + 5 = 12, and of the two apps with 5 processes the
  // first listed is named.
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
         // Health is full over design capacity, 45 / 50 = 90%. With cycles and temperature it
         // fills all three slots, so the speed is left out.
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
         // Cycles keep the second slot even though health is missing; the speed moves into the
         // empty first one.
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
    // Toggling the card that is already open would close it, so neighbouring cases for the same
    // card leave it alone.
    if (page->selectedKhandha() != c.card) page->toggleKhandha(c.card);
    auto v = baseView();
    c.setup(*v);
    show(v);  // an open detail follows each view
    EXPECT_EQ(detail(), c.want) << c.name;
  }
  facts->model = "Board 9";
  auto v = baseView();
  v->staticInfo = facts;
  // The last case left card 4 open, so this switches to card 0; the refresh that follows fills in
  // the model, with the architecture as its caption.
  page->toggleKhandha(0);
  show(v);
  EXPECT_EQ(detail()[2], "Board 9|x86_64");
  // The system card names the system once it is known.
  EXPECT_EQ(text("khandhaSub", 4), "Linux 6.1, " + T("ov.alertsword"));
}

// A card expanded before a rebuild comes back hidden and is shown again,
// marked, with the first view.
TEST_F(OverviewTest, KeptCardShowsWithTheFirstView) {
  OverviewPage::Setup setup;
  setup.selectedKhandha = 1;
  build(std::move(setup));
  // The choice is known from the start although the tile stays hidden until there is something to
  // show.
  EXPECT_EQ(page->selectedKhandha(), 1);
  EXPECT_TRUE(detailTile()->isHidden());
  show(baseView());
  EXPECT_FALSE(detailTile()->isHidden());
  EXPECT_TRUE(card(1)->property("open").toBool());
  EXPECT_EQ(openCards(), 1);
}

TEST_F(OverviewTest, NarrowArrangement) {
  auto* cards = part<QGridLayout>(*page, "khandhaGrid");
  auto* tiles = part<QGridLayout>(*page, "tileGrid");
  auto* bottom = part<QBoxLayout>(*page, "bottomRow");
  ASSERT_TRUE(cards && tiles && bottom);
  int row, col, rowSpan, colSpan;
  // Writes the widget's cell into the four variables above, which the checks then read; call it
  // before each group of checks.
  auto at = [&](QGridLayout* g, QWidget* w) {
    g->getItemPosition(g->indexOf(w), &row, &col, &rowSpan, &colSpan);
  };
  auto items = [&](QGridLayout* g, std::size_t i) {
    // Finds a tile's frame through its value label, since the grid holds the frames and not the
    // labels.
    return g == cards ? card(i) : label("tileValue", i)->parentWidget();
  };
  page->setNarrow(true);
  // Five items in two columns: item 3 lands in row 1, column 1, and item 4 takes the whole of row
  // 2.
  for (QGridLayout* g : {cards, tiles}) {
    at(g, items(g, 3));
    EXPECT_EQ(row, 1);
    EXPECT_EQ(col, 1);
    at(g, items(g, 4));
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(colSpan, 2);
    // Columns beyond the second must give up their stretch, or they would go on claiming width
    // while empty.
    EXPECT_EQ(g->columnStretch(2), 0);
    EXPECT_EQ(g->columnStretch(1), 1);
  }
  EXPECT_EQ(bottom->direction(), QBoxLayout::TopToBottom);
  EXPECT_EQ(page->perfChart()->minimumHeight(), 300);

  // Going back has to undo it all: one row of five, stretch on the last column, and the lower
  // chart height.
  page->setNarrow(false);
  for (QGridLayout* g : {cards, tiles}) {
    at(g, items(g, 4));
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 4);
    EXPECT_EQ(colSpan, 1);
    EXPECT_EQ(g->columnStretch(4), 1);
  }
  EXPECT_EQ(bottom->direction(), QBoxLayout::LeftToRight);
  EXPECT_EQ(page->perfChart()->minimumHeight(), 190);
}

// The performance box takes the bottom row's height; its header stays one
// line and the chart gets the rest.
TEST_F(OverviewTest, PerformanceChartTakesTheBoxHeight) {
  page->setNarrow(false);
  page->resize(900, 680);  // the stack of a window of 1100 x 780
  page->show();
  // Sizes are settled only once the pending layout events have run.
  QCoreApplication::processEvents();
  PerfChart* chart = page->perfChart();
  // Two levels up from the chart is the box, which holds the header as well.
  auto* head = chart->parentWidget()->parentWidget()->findChild<QFrame*>("boxHead");
  ASSERT_NE(head, nullptr);
  // Equal to its size hint means the header took none of the spare height.
  EXPECT_EQ(head->height(), head->sizeHint().height());
  EXPECT_GT(chart->height(), 3 * head->height());
}

// The chart fills itself with its box's colour, so its repaints need not
// draw the box behind it; on screen nothing may change by that.
TEST_F(OverviewTest, OpaqueChartLooksAsOnItsBox) {
  for (const bool dark : {false, true}) {
    for (const Skin skin : {Skin::Default, Skin::Temple}) {
      SCOPED_TRACE(std::string(dark ? "dark " : "light ") + (skin == Skin::Temple ? "temple" : "default"));
      // Set before build(), because the chart's background colour has to come with the new page.
      input.palette = palette(dark, skin);
      build();
      page->setStyleSheet(styleSheet(input.palette));
      page->resize(900, 680);
      page->show();
      QCoreApplication::processEvents();
      PerfChart* chart = page->perfChart();
      EXPECT_TRUE(chart->testAttribute(Qt::WA_OpaquePaintEvent));
      QWidget* box = chart->parentWidget()->parentWidget();
      // Renders the whole box and not the chart alone, so the surroundings and the colour behind
      // the chart are part of the comparison.
      const QImage opaque = test::renderOf(*box);
      // An invalid colour switches the chart's own fill off, and the opaque flag must go with it:
      // Qt doesn't paint the background behind a widget that claims to cover itself.
      chart->setBackground(QColor());
      EXPECT_FALSE(chart->testAttribute(Qt::WA_OpaquePaintEvent));
      // Compared without tolerance: a chart fill that differed from the box colour by one step
      // would fail.
      EXPECT_EQ(test::renderOf(*box), opaque);
    }
  }
}

}  // namespace
}  // namespace vl
