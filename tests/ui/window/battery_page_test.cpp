/*
 * Checks the battery page at three levels: the functions that turn readings into texts and
 * colours, the history chart drawn into an image, and the page inside a real MainWindow. The text
 * tests start from laptop() or an empty Battery and change only what a case needs. The window
 * tests stop the service, pass hand-made views through takeView and then refresh, and supply the
 * clock and the history file themselves, so results do not depend on the machine's own battery.
 * Fixtures set English first, because expected texts are looked up in the current language or
 * written out in English.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/battery_history.h"
#include "core/fsx.h"
#include "engine/service.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/window/battery_page.h"
#include "ui/window/history_chart.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

// Stands in a tile when there is no battery, or no view yet. A battery that is present but lacks a
// reading shows T("na") instead.
const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// --- Battery fixtures -------------------------------------------------------

// A healthy laptop battery on battery power (60 %, health 90 %, 31 °C) with
// every reading known, so each case changes only what it is about.
Battery laptop() {
  Battery b;
  b.present = true;
  b.percent.set(60, Source::OsCounters);
  b.charging.set(false, Source::OsCounters);
  b.onAc.set(false, Source::OsCounters);
  b.designWh.set(60, Source::OsCounters);
  b.fullWh.set(54, Source::OsCounters);  // 90 %
  // 30 of 54 Wh would be about 56 %, not the 60 set above, so a text that says 60 must come from
  // the reported percent and not from the energy figures.
  b.nowWh.set(30, Source::OsCounters);
  // The rate is signed: below zero the battery drains, above zero it charges. The texts show it
  // without the sign.
  b.rateW.set(-10, Source::OsCounters);
  b.tempC.set(31, Source::OsCounters);
  b.cycles.set(123, Source::OsCounters);
  return b;
}

// Changes a fresh copy, so no case can affect another.
Battery with(std::function<void(Battery&)> f) {
  Battery b = laptop();
  f(b);
  return b;
}

// Alerts made here share id 1; the advice tests tell them apart by kind alone.
Alert openAlert(AlertKind kind) {
  Alert a;
  a.id = 1;
  a.kind = kind;
  return a;
}

// The verdict numbers used below are 0 no battery, 1 no data, 2 healthy, 3 aging or worn, 4 hot, 5
// draining while plugged in and 6 slow charging.
class BatteryTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    setLang(Lang::En);
  }
  BatteryTexts texts(const Battery& b, std::vector<Alert> alerts = {}, HealthDrop trend = {}) {
    return batteryTexts(b, alerts, trend, pal);
  }
  Palette pal = palette(false, Skin::Default);
};

TEST_F(BatteryTextsTest, NoBatteryShowsDashesAndTheNoneVerdict) {
  Battery none;
  none.percent.set(50, Source::OsCounters);  // stray readings without a battery are not shown
  const BatteryTexts t = texts(none);
  EXPECT_EQ(t.verdict, 0);
  EXPECT_EQ(t.subLine, T("nobattery"));
  EXPECT_EQ(t.verdictTitle, T("bat.v.none"));
  EXPECT_EQ(t.verdictSub, T("bat.v.none.sub"));
  EXPECT_EQ(t.dot, pal.muted);
  for (const QString& v : {t.levelValue, t.healthValue, t.cyclesValue, t.tempValue, t.powerValue})
    EXPECT_EQ(v, kDash);
  EXPECT_EQ(t.levelSub, T("nobattery"));
  EXPECT_EQ(t.levelBar, 0);
  EXPECT_FALSE(t.levelBarVisible);
  EXPECT_FALSE(t.healthDaysVisible);
  EXPECT_TRUE(t.healthBadge.isEmpty());
  EXPECT_TRUE(t.tempBadge.isEmpty());
  EXPECT_TRUE(t.healthSub.isEmpty());
  EXPECT_TRUE(t.powerSub.isEmpty());
  EXPECT_EQ(t.advice, T("bat.adv.ok"));
  // The plugged-in advice follows the open alert even when no battery is present.
  EXPECT_EQ(texts(none, {openAlert(AlertKind::PluggedLong)}).advice, T("bat.adv.plugged"));
}

TEST_F(BatteryTextsTest, BatteryWithoutReadingsSaysNotReported) {
  Battery bare;
  bare.present = true;
  const BatteryTexts t = texts(bare);
  EXPECT_EQ(t.verdict, 1);
  EXPECT_EQ(t.verdictTitle, T("bat.v.nodata"));
  EXPECT_EQ(t.dot, pal.muted);
  for (const QString& v : {t.levelValue, t.healthValue, t.cyclesValue, t.tempValue, t.powerValue})
    EXPECT_EQ(v, T("na"));
  EXPECT_TRUE(t.powerSub.isEmpty());  // power kind 0 with a battery
  EXPECT_TRUE(t.levelSub.isEmpty());
  // The bar and the days button depend on a battery being present, not on its level or health
  // being known.
  EXPECT_TRUE(t.levelBarVisible);
  EXPECT_TRUE(t.healthDaysVisible);
  // Neither charging nor external power is known here, and the state word falls back to
  // discharging.
  EXPECT_EQ(t.subLine, T("discharging"));
}

TEST_F(BatteryTextsTest, SubLineState) {
  EXPECT_EQ(texts(laptop()).subLine, T("discharging") + QString::fromUtf8(" \xC2\xB7 60%"));
  EXPECT_EQ(texts(with([](Battery& b) { b.charging.set(true, Source::OsCounters); })).subLine,
            T("bat.sub").arg(T("charging"), QStringLiteral("60")));
  // With the percent unknown only the state word is left, without the dot that would separate the
  // two.
  EXPECT_EQ(texts(with([](Battery& b) {
              b.onAc.set(true, Source::OsCounters);
              b.percent.clear(missing::NotAvailable);
            })).subLine,
            T("onac"));
}

// The warning colour needs a percent of at most 15 and a battery not known to be charging. An
// unknown charging state therefore warns like a draining one, while 15.5 is already past the mark.
TEST_F(BatteryTextsTest, LevelBarColourAtTheLowMark) {
  struct Case {
    const char* name;
    double percent;
    bool chargingKnown;
    bool charging;
    bool warn;
  } cases[] = {
      {"15 draining", 15, true, false, true},
      {"15 charging", 15, true, true, false},
      {"15 charging unknown", 15, false, false, true},
      {"15.5 draining", 15.5, true, false, false},
      {"0 draining", 0, true, false, true},
  };
  for (const Case& c : cases) {
    Battery b = laptop();
    b.percent.set(c.percent, Source::OsCounters);
    if (c.chargingKnown)
      b.charging.set(c.charging, Source::OsCounters);
    else
      b.charging.clear(missing::NotAvailable);
    // Each case starts again from laptop(), and clear() makes the charging state unknown, which is
    // not the same as setting it to false.
    const BatteryTexts t = texts(b);
    EXPECT_EQ(t.levelChunk, c.warn ? pal.warn : pal.ok) << c.name;
  }
  // The bar takes the rounded percent, within its range.
  EXPECT_EQ(texts(with([](Battery& b) { b.percent.set(15.5, Source::OsCounters); })).levelBar, 16);
  EXPECT_EQ(texts(with([](Battery& b) { b.percent.set(104, Source::OsCounters); })).levelBar, 100);
}

TEST_F(BatteryTextsTest, HotBattery) {
  // Health is still 90 % and would give the healthy verdict, so heat has to be judged before it.
  // 45 counts as hot and 40 below does not.
  const BatteryTexts hot = texts(with([](Battery& b) { b.tempC.set(45, Source::OsCounters); }));
  EXPECT_EQ(hot.verdict, 4);
  EXPECT_EQ(hot.verdictTitle, T("bat.v.hot"));
  EXPECT_EQ(hot.verdictSub, T("bat.v.hot.sub").arg(QStringLiteral("45")));
  EXPECT_EQ(hot.dot, pal.bad);
  // The literal is split before the C because C is a hex digit and would otherwise be read as part
  // of the \xB0 escape.
  EXPECT_EQ(hot.tempValue, QString::fromUtf8("45 \xC2\xB0" "C"));
  EXPECT_EQ(hot.tempBadge, T("bat.temp.hot"));
  EXPECT_EQ(hot.tempFg, pal.bad);
  EXPECT_EQ(hot.tempBg, pal.badBg);
  EXPECT_EQ(hot.tempSub, T("bat.temp.hot.sub"));
  EXPECT_EQ(hot.advice, T("bat.adv.hot"));

  const BatteryTexts forty = texts(with([](Battery& b) { b.tempC.set(40, Source::OsCounters); }));
  EXPECT_EQ(forty.verdict, 2);
  EXPECT_EQ(forty.tempBadge, T("bat.temp.ok"));
  EXPECT_EQ(forty.tempFg, pal.ok);
  EXPECT_EQ(forty.tempSub, T("bat.temp.ok.sub"));
}

// The badge goes by the exact health, the value by the rounded one. 79.6 reads "80%" but is
// already aging, and 69.9 reads "70%" but is worn. Judging the rounded number would move both up a
// step. Aging and worn share verdict 3, so only the badge tells them apart.
TEST_F(BatteryTextsTest, HealthBadgeThresholds) {
  struct Case {
    double fullWh;  // of 100 Wh design
    const char* value;
    const char* badge;
    int verdict;
  } cases[] = {
      {80, "80%", "bat.badge.good", 2},
      {79.6, "80%", "bat.badge.aging", 3},
      {70, "70%", "bat.badge.aging", 3},
      {69.9, "70%", "bat.badge.worn", 3},
      {120, "100%", "bat.badge.good", 2},  // held at 100
  };
  for (const Case& c : cases) {
    Battery b = laptop();
    b.designWh.set(100, Source::OsCounters);
    b.fullWh.set(c.fullWh, Source::OsCounters);
    const BatteryTexts t = texts(b);
    EXPECT_EQ(t.healthValue, QString::fromLatin1(c.value)) << c.fullWh;
    EXPECT_EQ(t.healthBadge, T(c.badge)) << c.fullWh;
    EXPECT_EQ(t.verdict, c.verdict) << c.fullWh;
  }
}

TEST_F(BatteryTextsTest, HealthLineWithAndWithoutTrend) {
  const Battery b = laptop();
  // A default HealthDrop is not valid, so the line ends with the no-drop words. A valid one
  // replaces that ending, as the next check shows.
  EXPECT_EQ(texts(b).healthSub, QStringLiteral("54.0 / 60.0 Wh versus design") + T("bat.health.nodrop"));
  HealthDrop trend;
  trend.valid = true;
  trend.drop = 3;
  trend.months = 5;
  EXPECT_EQ(texts(b, {}, trend).healthSub,
            QStringLiteral("54.0 / 60.0 Wh versus design · down 3% in 5 months"));
  // Healthy verdict sentence: with and without a temperature.
  EXPECT_EQ(texts(b).verdictSub, T("bat.v.ok.sub").arg(QStringLiteral("90")));
  EXPECT_EQ(texts(with([](Battery& x) { x.tempC.clear(missing::NotAvailable); })).verdictSub,
            T("bat.v.ok.sub2").arg(QStringLiteral("90")));
}

TEST_F(BatteryTextsTest, MinutesLeftDirection) {
  // +12 W into 54 - 30 Wh: 120 minutes to full.
  const BatteryTexts charging = texts(with([](Battery& b) {
    b.onAc.set(true, Source::OsCounters);
    b.charging.set(true, Source::OsCounters);
    b.rateW.set(12, Source::OsCounters);
  }));
  // The target is the present full capacity of 54 Wh, not the design capacity. Counting up to 60
  // Wh would give 150 minutes.
  EXPECT_EQ(charging.levelSub, T("bat.level.tofull").arg(QStringLiteral("2 h 0 min")));
  // -8 W out of 30 Wh: 225 minutes to empty.
  const BatteryTexts draining = texts(with([](Battery& b) { b.rateW.set(-8, Source::OsCounters); }));
  EXPECT_EQ(draining.levelSub, T("bat.level.toempty").arg(QStringLiteral("3 h 45 min")));
  // No estimate: the state word.
  const BatteryTexts idle = texts(with([](Battery& b) { b.rateW.clear(missing::NotAvailable); }));
  EXPECT_EQ(idle.levelSub, T("discharging"));
}

TEST_F(BatteryTextsTest, MinutesText) {
  EXPECT_EQ(minutesText(59), QStringLiteral("59 min"));
  EXPECT_EQ(minutesText(60), QStringLiteral("1 h 0 min"));
  EXPECT_EQ(minutesText(0), QStringLiteral("0 min"));
  // 47 * 60 + 59 = 2879. Hours go on past 24 without turning into days, and minutes are not padded
  // with a zero.
  EXPECT_EQ(minutesText(2879), QStringLiteral("47 h 59 min"));
}

TEST_F(BatteryTextsTest, ChargerVerdicts) {
  // Slow charging from a 20 W adapter, with and without a rate.
  Battery slow = with([](Battery& b) {
    b.onAc.set(true, Source::OsCounters);
    b.charging.set(true, Source::OsCounters);
    b.adapterW.set(20, Source::OsCounters);
    b.rateW.set(6.25, Source::OsCounters);
  });
  EXPECT_EQ(texts(slow).verdict, 6);
  // The rate is shown with one decimal, and 6.25 must come out as 6.3.
  EXPECT_EQ(texts(slow).verdictSub, T("bat.v.slow.sub").arg(QStringLiteral("20"), QStringLiteral("6.3")));
  EXPECT_EQ(texts(slow).dot, pal.warn);
  EXPECT_EQ(texts(slow).advice, T("bat.adv.slow"));
  // Without a rate the verdict stays slow, since the adapter rating alone decides it, and only the
  // sentence changes.
  slow.rateW.clear(missing::NotAvailable);
  EXPECT_EQ(texts(slow).verdictSub, T("bat.v.slow.sub2").arg(QStringLiteral("20")));

  // Draining while plugged in, with and without the adapter rating.
  Battery weak = with([](Battery& b) {
    // The rate of -10 W and the charging state of false stay from laptop(). Together with external
    // power they mean that the adapter cannot keep up.
    b.onAc.set(true, Source::OsCounters);
    b.adapterW.set(45, Source::OsCounters);
  });
  EXPECT_EQ(texts(weak).verdict, 5);
  EXPECT_EQ(texts(weak).verdictSub, T("bat.v.weak.sub").arg(QStringLiteral("45")));
  EXPECT_EQ(texts(weak).advice, T("bat.adv.weak"));
  weak.adapterW.clear(missing::NotAvailable);
  EXPECT_EQ(texts(weak).verdictSub, T("bat.v.weak.sub2"));
}

// External power decides first: unknown gives "na", absent gives battery power. While charging,
// the adapter rating picks slow (18 W) or fast (30 W and 61 W), and no rating gives plain
// charging. Plugged in without charging is full at rate 0 and weak at a negative rate. The second
// line stays empty when the rate it needs is missing, or names the adapter alone.
TEST_F(BatteryTextsTest, PowerTile) {
  struct Case {
    const char* name;
    std::function<void(Battery&)> f;
    const char* value;
    QString line;
  } cases[] = {
      {"on battery", [](Battery&) {}, "bat.p.batt", T("bat.p.batt.sub").arg(QStringLiteral("10.0"))},
      {"on battery, no rate", [](Battery& b) { b.rateW.clear(missing::NotAvailable); }, "bat.p.batt",
       QString()},
      {"fast",
       [](Battery& b) {
         b.onAc.set(true, Source::OsCounters);
         b.charging.set(true, Source::OsCounters);
         b.adapterW.set(61, Source::OsCounters);
         b.rateW.set(20, Source::OsCounters);
       },
       "bat.p.fast", T("bat.p.fast.sub").arg(QStringLiteral("61"), QStringLiteral("20.0"))},
      {"fast, rate 0",
       [](Battery& b) {
         b.onAc.set(true, Source::OsCounters);
         b.charging.set(true, Source::OsCounters);
         b.adapterW.set(30, Source::OsCounters);
         // A rate of 0 is known but says nothing useful while charging, so the line is the one
         // without a rate.
         b.rateW.set(0, Source::OsCounters);
       },
       "bat.p.fast", T("bat.p.fast.sub2").arg(QStringLiteral("30"))},
      {"slow",
       [](Battery& b) {
         b.onAc.set(true, Source::OsCounters);
         b.charging.set(true, Source::OsCounters);
         b.adapterW.set(18, Source::OsCounters);
         b.rateW.clear(missing::NotAvailable);
       },
       "bat.p.slow", T("bat.p.slow.sub2").arg(QStringLiteral("18"))},
      {"charging, no rating",
       [](Battery& b) {
         b.onAc.set(true, Source::OsCounters);
         b.charging.set(true, Source::OsCounters);
         // laptop() sets no adapter rating, so neither slow nor fast can be claimed.
         b.rateW.set(7.5, Source::OsCounters);
       },
       "bat.p.chg", T("bat.p.chg.sub").arg(QStringLiteral("7.5"))},
      {"full",
       [](Battery& b) {
         b.onAc.set(true, Source::OsCounters);
         // Charging stays false from laptop(), and it is the rate of 0 that separates full from
         // draining while plugged in.
         b.rateW.set(0, Source::OsCounters);
       },
       "bat.p.full", T("bat.p.full.sub")},
      {"draining while plugged in", [](Battery& b) { b.onAc.set(true, Source::OsCounters); },
       "bat.p.weak", T("bat.p.weak.sub").arg(QStringLiteral("10.0"))},
      {"no external-power reading", [](Battery& b) { b.onAc.clear(missing::NotAvailable); }, "na",
       QString()},
  };
  for (const Case& c : cases) {
    const BatteryTexts t = texts(with(c.f));
    EXPECT_EQ(t.powerValue, T(c.value)) << c.name;
    EXPECT_EQ(t.powerSub, c.line) << c.name;
  }
}

TEST_F(BatteryTextsTest, PluggedLongAdviceOnlyForHealthyVerdicts) {
  // The alert that matters comes second, so the search may not stop at the first one.
  const std::vector<Alert> plugged{openAlert(AlertKind::CpuHot), openAlert(AlertKind::PluggedLong)};
  EXPECT_EQ(texts(laptop(), plugged).advice, T("bat.adv.plugged"));
  EXPECT_EQ(texts(laptop(), {openAlert(AlertKind::CpuHot)}).advice, T("bat.adv.ok"));
  // 40 of 60 Wh is about 67 %, which gives the aging verdict. Its own advice wins over the
  // plugged-in one.
  const Battery worn = with([](Battery& b) { b.fullWh.set(40, Source::OsCounters); });
  EXPECT_EQ(texts(worn, plugged).advice, T("bat.adv.aging"));
}

// These readings are set, yet NaN has to be treated as if they were not. Converting NaN to an
// integer is undefined in C++, so the bar must get 0 without going through that conversion.
TEST_F(BatteryTextsTest, NotANumberCountsAsNotReported) {
  const Battery b = with([](Battery& x) {
    x.percent.set(std::nan(""), Source::OsCounters);
    x.tempC.set(std::nan(""), Source::OsCounters);
  });
  const BatteryTexts t = texts(b);
  EXPECT_EQ(t.levelValue, T("na"));
  EXPECT_EQ(t.tempValue, T("na"));
  EXPECT_EQ(t.levelBar, 0);
}

TEST(BatteryBadge, HidesWhenEmptyAndStylesWhenShown) {
  test::ensureApp();
  QWidget parent;
  auto* badge = new QLabel(&parent);
  // QColor::name() writes lower-case hex, so 0xD1242F appears as #d1242f in the expected style.
  setBadge(badge, QStringLiteral("Hot"), QColor(0xD1242F), QColor(0xFFEBE9));
  EXPECT_FALSE(badge->isHidden());
  EXPECT_EQ(badge->text(), QStringLiteral("Hot"));
  EXPECT_EQ(badge->styleSheet(),
            QStringLiteral("font-size:11px; font-weight:600; padding:1px 8px; border-radius:8px; "
                           "color:#d1242f; background:#ffebe9;"));
  setBadge(badge, QString(), QColor(), QColor());
  EXPECT_TRUE(badge->isHidden());
  setBadge(nullptr, QStringLiteral("x"), QColor(), QColor());  // no label: nothing happens
}

// --- Calibration card state ------------------------------------------------

class CalibrationTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    setLang(Lang::En);
  }
  Palette pal = palette(false, Skin::Default);
  QString okStyle() const { return "color:" + pal.ok.name() + ";"; }
  QString currentStyle() const { return "color:" + pal.accent.name() + "; font-weight:600;"; }
};

TEST_F(CalibrationTextsTest, NoViewYet) {
  // A null view is valid input: the card is filled before the first view arrives.
  const CalibrationTexts c = calibrationTexts(nullptr, pal);
  EXPECT_FALSE(c.running);
  for (const QString& s : c.stepStyles) EXPECT_TRUE(s.isEmpty());
  EXPECT_TRUE(c.note.isEmpty());
  EXPECT_EQ(c.title, T("bat.cal.ok"));
  EXPECT_EQ(c.titleStyle, "font-weight:700; color:" + pal.ok.name() + ";");
}

TEST_F(CalibrationTextsTest, StepsHighlightTheCurrentOne) {
  for (int step = 1; step <= 4; ++step) {
    View v;
    v.calibration.step = step;
    v.calibrationSuggested = true;  // a running calibration says nothing about the suggestion
    const CalibrationTexts c = calibrationTexts(&v, pal);
    EXPECT_TRUE(c.running);
    for (int i = 0; i < 4; ++i) {
      // The step number counts from 1 and i from 0. At step 3, entries 0 and 1 are done, entry 2
      // is the current one and entry 3 keeps an empty style.
      const QString want = i < step - 1 ? okStyle() : i == step - 1 ? currentStyle() : QString();
      EXPECT_EQ(c.stepStyles[static_cast<size_t>(i)], want) << step << " " << i;
    }
    EXPECT_EQ(c.title, T("bat.cal.run"));
    EXPECT_EQ(c.titleStyle, "font-weight:700; color:" + pal.warn.name() + ";");
    EXPECT_TRUE(c.note.isEmpty());
  }
}

TEST_F(CalibrationTextsTest, OutcomeNotes) {
  View done;
  // Steps 1 to 4 are a running calibration, 5 is one that finished and 6 one that stopped early.
  done.calibration.step = 5;
  done.calibration.whBefore = 48.25;
  done.calibration.whAfter = 51.0;
  const CalibrationTexts d = calibrationTexts(&done, pal);
  EXPECT_FALSE(d.running);
  // 48.25 lies exactly between two values of one decimal. The check ends at the point, so 48.2 and
  // 48.3 both pass.
  EXPECT_TRUE(d.note.startsWith(T("cal.done") + " 48."));
  EXPECT_TRUE(d.note.endsWith(QString::fromUtf8(" \xE2\x86\x92 51.0 Wh"))) << d.note.toStdString();
  EXPECT_EQ(d.title, T("bat.cal.ok"));

  View aborted;
  aborted.calibration.step = 6;
  aborted.calibration.abortReason = 4;
  // The suggestion changes only the title here; the note keeps the reason for stopping.
  aborted.calibrationSuggested = true;
  const CalibrationTexts a = calibrationTexts(&aborted, pal);
  EXPECT_EQ(a.note, QStringLiteral("Calibration stopped. It took too long."));
  EXPECT_EQ(a.title, T("bat.cal.advise"));
  EXPECT_EQ(a.titleStyle, "font-weight:700; color:" + pal.warn.name() + ";");

  aborted.calibration.abortReason = 200;  // beyond the known reasons
  EXPECT_EQ(calibrationTexts(&aborted, pal).note, T("cal.aborted") + " " + T("cal.abort.5"));

  View suggested;
  // With no step set there is no outcome to report, so the note is free to explain why a
  // calibration is suggested.
  suggested.calibrationSuggested = true;
  EXPECT_EQ(calibrationTexts(&suggested, pal).note, T("cal.why"));
}

// --- Health-history chart ---------------------------------------------------

DayPoint day(const char* date, double full, double design) {
  DayPoint p;
  p.date = date;
  p.fullWh = full;
  p.designWh = design;
  return p;
}

// Draws the chart at 250 x 170 with a pure red accent, so the line and the
// dot are easy to find.
QImage render(const std::vector<DayPoint>& points) {
  test::ensureApp();
  // The widget is never shown. render() paints it straight into the image at the size given here,
  // which the coordinates in the tests below depend on.
  HistoryChart chart;
  chart.resize(250, 170);
  chart.points = points;
  chart.palette.accent = QColor(255, 0, 0);
  QImage img(chart.size(), QImage::Format_ARGB32);
  // A new QImage holds undefined pixels, so it is filled before drawing, with a colour that
  // isAccent rejects.
  img.fill(Qt::white);
  chart.render(&img);
  return img;
}

// The limits accept nearly pure red. A smoothed edge blended half with white has green near 128
// and is not counted, so only pixels mostly covered by the line or the dot pass.
bool isAccent(const QImage& img, int x, int y) {
  const QColor c = img.pixelColor(x, y);
  return c.red() > 200 && c.green() < 80 && c.blue() < 80;
}

int accentPixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += isAccent(img, x, y);
  return n;
}

// Plot: left 40, top 10, width 200, height 136, bottom 146.
TEST(HistoryChart, AxisRunsFromSixtyToHundredAndHoldsOutsideValues) {
  // The arguments are percent, bottom and height, and the result is bottom - (percent - 60) / 40 *
  // height. For 80 that is 146 - 0.5 * 136 = 78. Values outside 60 to 100 are held at the nearest
  // edge, and NaN goes to the bottom.
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(100, 146, 136), 10);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(80, 146, 136), 78);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(60, 146, 136), 146);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(104, 146, 136), 10);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(55, 146, 136), 146);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(std::nan(""), 146, 136), 146);
}

TEST(HistoryChart, NothingDrawnWithoutUsablePoints) {
  // A point is usable only when both the full and the design capacity are above zero. Each of
  // these lacks one of them.
  const QImage img = render({day("2024-01-01", 0, 50), day("2024-01-02", 45, 0)});
  EXPECT_EQ(accentPixels(img), 0);
  EXPECT_EQ(accentPixels(render({})), 0);
}

TEST(HistoryChart, SinglePointSitsInTheMiddle) {
  // The first point has no capacities and is dropped. The one that remains has no neighbour to set
  // its place along the axis, so it goes to x = 40 + 200 / 2 = 140, with 80 % at y = 78.
  const QImage img = render({day("2024-01-01", 0, 0), day("2024-03-01", 40, 50)});  // 80 %
  EXPECT_TRUE(isAccent(img, 140, 78));
  EXPECT_FALSE(isAccent(img, 60, 78));
}

TEST(HistoryChart, ValuesOutsideTheAxisAreHeldAtItsEdges) {
  // Oldest 104 % (top edge), newest 55 % (bottom edge, where the dot is).
  const QImage img = render({day("2024-01-01", 52, 50), day("2024-06-01", 55, 100)});
  // The two points lie on the corners (40, 10) and (240, 146), and the checks look one pixel
  // inside them.
  EXPECT_TRUE(isAccent(img, 41, 11));
  EXPECT_TRUE(isAccent(img, 239, 145));
  // Unheld values would be drawn above the top edge or below the bottom one. The rows next to the
  // edges are skipped, because the line and the dot have thickness.
  for (int y = 0; y < 9; ++y) EXPECT_FALSE(isAccent(img, 41, y)) << y;
  for (int y = 150; y < 170; ++y) EXPECT_FALSE(isAccent(img, 239, y)) << y;
}

// --- The page in the window ---------------------------------------------------

class BatteryPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before the window is made: a widget needs a running application, and nothing
    // else here sets one up.
    test::windowEnv();
    setLang(Lang::En);
    w = std::make_unique<MainWindow>();
    // Views come from the tests alone.
    w->service->stop();
    // Moves the day history into the temporary directory, where the tests can write and replace
    // it.
    w->history.path = dir.file("pin.csv");
    // The window asks this for the time in milliseconds, so a test moves the clock by changing
    // nowS, which is in seconds.
    w->wallMsSink = [this] { return nowS * 1000; };
  }

  // Makes a new View on each call, so nothing carries over from an earlier one except what the
  // window itself keeps. The view has to be taken before refresh, which fills the page from it.
  void show(const Battery& b, std::function<void(View&)> f = {}) {
    auto v = std::make_shared<View>();
    v->snapshot.battery = b;
    if (f) f(*v);
    w->takeView(v);
    w->refresh();
  }

  // Replaces the whole file. An empty list still writes the header, and the stream closes on
  // return, so the rows are on disk before the next refresh.
  void writeHistory(const std::vector<DayPoint>& points) {
    std::ofstream out(w->history.path, std::ios::trunc);
    out << History::fileHeader();
    for (const DayPoint& p : points) out << History::formatRow(p) << "\n";
  }

  // Tiles are numbered 0 level, 1 health, 2 cycles, 3 temperature and 4 power.
  QString value(int i) const { return w->batteryValues[static_cast<size_t>(i)]->text(); }
  QString sub(int i) const { return w->batterySubs[static_cast<size_t>(i)]->text(); }

  test::TempDir dir;
  std::int64_t nowS = 1800000000;
  // Declared last so that it is destroyed first: its clock callback reads nowS, and its history
  // path lies inside dir.
  std::unique_ptr<MainWindow> w;
};

TEST_F(BatteryPageTest, NothingFilledBeforeAView) {
  ASSERT_NE(w->verdictTitle, nullptr);
  w->refresh();
  EXPECT_TRUE(w->verdictTitle->text().isEmpty());
  EXPECT_EQ(value(0), kDash);
  // The calibration card is filled without a view.
  EXPECT_EQ(w->calTitle->text(), T("bat.cal.ok"));
  EXPECT_TRUE(w->calNote->isHidden());
  EXPECT_TRUE(w->calCancel->isHidden());
  EXPECT_TRUE(w->calStart->isHidden());
}

// A day history kept unread is said under the health tile in one plain
// line, and the line goes once the file can be read.
TEST_F(BatteryPageTest, UnreadableHistoryIsSaidOnThePage) {
  // A FIFO exists at the path but is not a regular file, and unlike a permission bit it also works
  // when the tests run as root. A plain blocking open would wait for a writer, so the loader must
  // turn it down without hanging.
  ASSERT_EQ(::mkfifo(w->history.path.c_str(), 0600), 0);
  w->reloadHealth(nowS);
  ASSERT_NE(w->healthFileNote, nullptr);
  EXPECT_FALSE(w->healthFileNote->isHidden());
  EXPECT_EQ(w->healthFileNote->text(), T("file.unread").arg("pin.csv"));
  EXPECT_EQ(w->healthFileNote->textFormat(), Qt::PlainText);
  // The FIFO is removed first so that the write creates a regular file in its place.
  ASSERT_TRUE(fsx::removeFile(w->history.path));
  ASSERT_TRUE(fsx::writeAll(w->history.path, History::fileHeader()));
  w->reloadHealth(nowS + 60);
  EXPECT_TRUE(w->healthFileNote->isHidden());
}

TEST_F(BatteryPageTest, MachineWithoutBattery) {
  show(Battery{});
  EXPECT_EQ(w->batterySubLine->text(), T("nobattery"));
  EXPECT_EQ(w->verdictTitle->text(), T("bat.v.none"));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(value(i), kDash) << i;
  EXPECT_EQ(sub(0), T("nobattery"));
  EXPECT_TRUE(w->levelBar->isHidden());
  EXPECT_TRUE(w->healthDaysButton->isHidden());
  EXPECT_TRUE(w->healthBadge->isHidden());
  EXPECT_TRUE(w->tempBadge->isHidden());
  EXPECT_EQ(w->adviceLabel->text(), T("bat.adv.ok"));
  EXPECT_EQ(w->batteryDot->styleSheet(),
            "background:" + currentPalette.muted.name() + "; border-radius:5px;");
  // The button is enabled only when a battery is present. Whether it is visible is a separate
  // matter, and it stays hidden in both cases.
  EXPECT_FALSE(w->calStart->isEnabled());
}

TEST_F(BatteryPageTest, BatteryFillsTheTilesAndAGoneBatteryClearsThem) {
  show(laptop());
  EXPECT_EQ(value(0), QStringLiteral("60%"));
  EXPECT_EQ(w->levelBar->value(), 60);
  EXPECT_FALSE(w->levelBar->isHidden());
  EXPECT_EQ(value(1), QStringLiteral("90%"));
  EXPECT_EQ(w->healthBadge->text(), T("bat.badge.good"));
  EXPECT_FALSE(w->healthBadge->isHidden());
  EXPECT_EQ(value(2), QStringLiteral("123"));
  EXPECT_EQ(sub(2), T("bat.cycles.sub"));
  EXPECT_EQ(value(3), QString::fromUtf8("31 \xC2\xB0" "C"));
  EXPECT_EQ(value(4), T("bat.p.batt"));
  EXPECT_FALSE(w->healthDaysButton->isHidden());
  EXPECT_TRUE(w->calStart->isEnabled());
  EXPECT_TRUE(w->calStart->isHidden());  // no calibration starts from the window

  // The same window now gets a view without a battery, so old values, sub-lines and badges must be
  // cleared and not just left unfilled.
  show(Battery{});
  EXPECT_EQ(value(1), kDash);
  EXPECT_TRUE(sub(1).isEmpty());
  EXPECT_TRUE(sub(2).isEmpty());
  EXPECT_TRUE(w->healthBadge->isHidden());
  EXPECT_EQ(w->levelBar->value(), 0);
  EXPECT_TRUE(w->levelBar->isHidden());
}

TEST_F(BatteryPageTest, TilesFollowTheNarrowMode) {
  struct Place {
    int row, column, rowSpan, columnSpan;
  };
  auto placeOf = [this](int i) {
    Place p{};
    const int index = w->batteryGrid->indexOf(w->batteryTiles[static_cast<size_t>(i)]);
    // EXPECT is used because ASSERT returns without a value and does not compile in a lambda that
    // returns one.
    EXPECT_GE(index, 0);
    w->batteryGrid->getItemPosition(index, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
    return p;
  };
  // Each entry is row, column, row span, column span. Wide uses four columns with the level tile
  // two rows high; narrow uses two columns.
  const Place wide[5] = {{0, 0, 2, 1}, {0, 1, 1, 3}, {1, 1, 1, 1}, {1, 2, 1, 1}, {1, 3, 1, 1}};
  const Place narrow[5] = {{0, 0, 1, 2}, {1, 0, 1, 2}, {2, 0, 1, 1}, {2, 1, 1, 1}, {3, 0, 1, 2}};
  // Goes to narrow twice, the second time from wide, to show that nothing of the wide layout is
  // left behind.
  for (bool n : {true, false, true}) {
    w->layoutBatteryTiles(n);
    for (int i = 0; i < 5; ++i) {
      const Place want = n ? narrow[i] : wide[i];
      const Place got = placeOf(i);
      EXPECT_EQ(got.row, want.row) << n << i;
      EXPECT_EQ(got.column, want.column) << n << i;
      EXPECT_EQ(got.rowSpan, want.rowSpan) << n << i;
      EXPECT_EQ(got.columnSpan, want.columnSpan) << n << i;
    }
    // Tiles are moved and not added a second time, so the count stays at five after each switch.
    EXPECT_EQ(w->batteryGrid->count(), 5);
    // Columns 2 and 3 hold nothing in narrow mode. Their stretch must return to 0, or the empty
    // columns would still take up width.
    for (int c = 0; c < 4; ++c)
      EXPECT_EQ(w->batteryGrid->columnStretch(c), n ? (c < 2 ? 1 : 0) : 2) << n << c;
    EXPECT_EQ(w->batteryBottomRow->direction(),
              n ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  }
}

TEST_F(BatteryPageTest, NarrowWindowArrangesTheNewPage) {
  w->resize(700, 600);
  // Qt holds back the resize event of a window that is not shown, so the arrangement is asked for
  // directly.
  w->applyNarrow();
  EXPECT_EQ(w->batteryBottomRow->direction(), QBoxLayout::TopToBottom);
  w->buildUi();  // a rebuild starts wide and is then arranged for the width
  EXPECT_EQ(w->batteryBottomRow->direction(), QBoxLayout::TopToBottom);
}

TEST_F(BatteryPageTest, CalibrationCardFollowsTheView) {
  ASSERT_TRUE(w->calPanel->isHidden());
  show(laptop(), [](View& v) { v.calibration.step = 3; });
  EXPECT_FALSE(w->calPanel->isHidden());  // opened for the running calibration
  EXPECT_EQ(w->calStepsButton->text(), T("bat.cal.hide"));
  EXPECT_FALSE(w->calCancel->isHidden());
  EXPECT_TRUE(w->calStart->isHidden());
  EXPECT_EQ(w->calTitle->text(), T("bat.cal.run"));
  // Step 3 is the third label, index 2.
  EXPECT_EQ(w->calSteps[2]->styleSheet(),
            "color:" + currentPalette.accent.name() + "; font-weight:600;");
  EXPECT_TRUE(w->calNote->isHidden());

  show(laptop(), [](View& v) {
    v.calibration.step = 6;
    v.calibration.abortReason = 1;
  });
  EXPECT_TRUE(w->calCancel->isHidden());
  EXPECT_FALSE(w->calNote->isHidden());
  EXPECT_EQ(w->calNote->text(), T("cal.aborted") + " " + T("cal.abort.1"));
  for (QLabel* s : w->calSteps) EXPECT_TRUE(s->styleSheet().isEmpty());

  // The steps button closes and opens the panel.
  w->calStepsButton->click();
  // The panel was still open after the calibration stopped, so the first click closes it.
  EXPECT_TRUE(w->calPanel->isHidden());
  EXPECT_EQ(w->calStepsButton->text(), T("bat.cal.steps"));
  w->calStepsButton->click();
  EXPECT_FALSE(w->calPanel->isHidden());
  EXPECT_EQ(w->calStepsButton->text(), T("bat.cal.hide"));
}

TEST_F(BatteryPageTest, HourChipsSetTheBatteryWindow) {
  // The battery page's own chips (the overview has hour chips of its own).
  QList<QPushButton*> chips;
  // Index 2 in the stack is the battery page. Searching the whole window would also find the
  // overview's chips, which can carry the same captions.
  for (QPushButton* b : w->stack->widget(2)->findChildren<QPushButton*>())
    if (b->property("chip").toBool()) chips << b;
  QPushButton* h1 = nullptr;
  QPushButton* d7 = nullptr;
  for (QPushButton* b : chips) {
    if (b->text() == T("ov.h1") && b->isEnabled()) h1 = b;
    if (b->text() == T("ov.d7")) d7 = b;
  }
  ASSERT_NE(h1, nullptr);
  ASSERT_NE(d7, nullptr);
  EXPECT_FALSE(d7->isEnabled());
  EXPECT_FALSE(h1->isChecked());  // 24 hours at first
  h1->click();
  EXPECT_EQ(w->batteryHours, 1);
  EXPECT_TRUE(h1->isChecked());
  // The rebuild makes new chips, so h1 and d7 are not used after it; the choice is read from the
  // window's own field.
  w->buildUi();  // the choice outlives the rebuild
  EXPECT_EQ(w->batteryHours, 1);
}

TEST_F(BatteryPageTest, HealthHistoryReloadAndToggle) {
  writeHistory({day("2024-01-01", 50, 50), day("2024-03-01", 48, 50)});
  // Zero is so far in the past that the next refresh loads the file at once.
  w->healthLoadedAt = 0;
  w->refresh();
  ASSERT_NE(w->healthChart, nullptr);
  EXPECT_EQ(w->healthChart->points.size(), 2u);
  // Two points are enough for a trend. With the single point left further down there is none.
  EXPECT_TRUE(w->healthTrend.valid);
  EXPECT_EQ(w->healthLoadedAt, nowS);

  // Within the minute the file is not read again.
  writeHistory({day("2024-01-01", 50, 50)});
  nowS += 59;
  w->refresh();
  EXPECT_EQ(w->healthChart->points.size(), 2u);
  // Now exactly 60 seconds since the last load, which already counts as due.
  nowS += 1;
  w->refresh();
  EXPECT_EQ(w->healthChart->points.size(), 1u);
  EXPECT_FALSE(w->healthTrend.valid);

  // A clock set back counts as due.
  writeHistory({day("2024-01-01", 50, 50), day("2024-02-01", 49, 50), day("2024-03-01", 48, 50)});
  // The time since the last load is now negative. A plain test for 60 seconds or more would hold
  // back the reload until the clock had caught up, here for over an hour.
  nowS -= 3600;
  w->refresh();
  EXPECT_EQ(w->healthChart->points.size(), 3u);

  // Opening reloads at once; closing does not.
  ASSERT_TRUE(w->healthChart->isHidden());
  writeHistory({day("2024-01-01", 50, 50)});
  // The clock has not moved since the last load, so only the click can have brought in the new
  // file.
  w->healthDaysButton->click();
  EXPECT_FALSE(w->healthChart->isHidden());
  EXPECT_EQ(w->healthDaysButton->text(), T("bat.health.hide"));
  EXPECT_EQ(w->healthChart->points.size(), 1u);
  // If closing reloaded as well, the chart would become empty here; the one old point shows that
  // it does not.
  writeHistory({});
  w->healthDaysButton->click();
  EXPECT_TRUE(w->healthChart->isHidden());
  EXPECT_EQ(w->healthDaysButton->text(), T("bat.health.days"));
  EXPECT_EQ(w->healthChart->points.size(), 1u);
}

// The minute check reads the file again only when it changed on disk.
TEST_F(BatteryPageTest, HealthHistoryUnchangedFileIsNotParsedAgain) {
  writeHistory({day("2024-01-01", 50, 50), day("2024-03-01", 48, 50)});
  w->healthLoadedAt = 0;
  w->refresh();
  ASSERT_EQ(w->healthChart->points.size(), 2u);
  w->healthChart->points.clear();  // a reload would bring the two back
  nowS += 60;
  // The minute has passed and the check is due, but the file is the same, so the emptied points
  // stay empty.
  w->refresh();
  EXPECT_TRUE(w->healthChart->points.empty());
  writeHistory({day("2024-01-01", 50, 50), day("2024-02-01", 49, 50), day("2024-03-01", 48, 50)});
  nowS += 60;
  w->refresh();
  EXPECT_EQ(w->healthChart->points.size(), 3u);
  // A rebuilt page starts with an empty chart and loads at once.
  w->buildUi();
  // Neither the clock nor the file has changed since the last load. The rebuild must therefore set
  // aside both the minute limit and the check for an unchanged file, or the new chart would stay
  // empty.
  w->refresh();
  EXPECT_EQ(w->healthChart->points.size(), 3u);
}

TEST_F(BatteryPageTest, HealthTrendReachesTheHealthLine) {
  writeHistory({day("2024-01-01", 60, 60), day("2024-07-01", 54, 60)});
  w->healthLoadedAt = 0;
  // One refresh has to load the history before it fills the health tile, or the line would still
  // say there was no drop.
  show(laptop());
  ASSERT_TRUE(w->healthTrend.valid);
  // The expected text takes its figures from healthTrend, so it shows that the trend reaches the
  // tile but not that the trend is computed correctly.
  EXPECT_EQ(sub(1), QStringLiteral("54.0 / 60.0 Wh versus design") +
                        T("bat.health.drop").arg(QString::number(w->healthTrend.drop),
                                                 QString::number(w->healthTrend.months)));
}

TEST_F(BatteryPageTest, PowerSettingsButtonLeftOutWithoutAPane) {
  QPushButton* b = w->powerButton;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->text(), T("open.power"));
  // Holds on any desktop: the button is hidden exactly when there is no valid address to open.
  EXPECT_EQ(b->isHidden(), !powerSettingsUrl().isValid());
}

}  // namespace
}  // namespace vl
