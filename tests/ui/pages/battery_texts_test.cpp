/*
 * Checks the strings, colours and verdict numbers that batteryTexts derives from a Battery, a list
 * of alerts and a health trend. Tests mostly start from one sample laptop battery, change a few
 * readings through with(), and compare fields of the returned BatteryTexts. A reading is either
 * set with a source or cleared with a reason, so several tests come in pairs, with and without the
 * value. Expected text mostly goes through T(), which answers in the language SetUp picked, and
 * expected colours come from the same palette that was passed in.
 */
#include "ui/pages/battery_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/battery_fixture.h"
#include "support/qt_app.h"
#include "ui/common/texts.h"

namespace vl {
namespace {

// Em dash as UTF-8 bytes. It stands for "no battery"; a battery that is there but lacks a reading
// shows T("na") instead.
const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// Baseline the expectations rely on: 60% charge, 30 of 54 Wh left, 60 Wh by design, draining at 10
// W off external power. Changing one of these in the fixture shifts results here, such as the 90%
// health from 54 / 60.
Battery laptop() { return test::laptopBattery(); }

// Edits a fresh battery on each call, so a change made for one case cannot leak into the next.
// Readings that f leaves alone keep the baseline values, and some cases depend on that.
Battery with(std::function<void(Battery&)> f) {
  Battery b = laptop();
  f(b);
  return b;
}

Alert openAlert(AlertKind kind) {
  Alert a;
  a.id = 1;
  a.kind = kind;
  return a;
}

class BatteryTextsTest : public ::testing::Test {
 protected:
  // The language lives outside the fixture, so it is set again before each test. English matters
  // because healthSub and the durations are compared with literal English text, not only with T().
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
  // Nothing is said about a battery that is not there, not even that it has
  // been plugged in long.
  EXPECT_EQ(t.advice, T("bat.adv.none"));
  EXPECT_EQ(texts(none, {openAlert(AlertKind::PluggedLong)}).advice, T("bat.adv.none"));
}

TEST_F(BatteryTextsTest, BatteryWithoutReadingsSaysNotReported) {
  // Present, but with no reading set. This separates "not reported" from "no battery": the level
  // bar and the health days stay visible here, and the verdict is 1 instead of 0.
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
  EXPECT_TRUE(t.levelBarVisible);
  EXPECT_TRUE(t.healthDaysVisible);
  // With neither charging nor external power known, the state word falls back to discharging, and
  // no percent is appended.
  EXPECT_EQ(t.subLine, T("discharging"));
}

TEST_F(BatteryTextsTest, SubLineState) {
  EXPECT_EQ(texts(laptop()).subLine, T("discharging") + QString::fromUtf8(" \xC2\xB7 60%"));
  // Charging is enough for the charging word; onAc is left as the baseline has it. The last case
  // has external power without charging, and its missing percent drops the whole "· 60%" part.
  EXPECT_EQ(texts(with([](Battery& b) { b.charging.set(true, Source::OsCounters); })).subLine,
            T("bat.sub").arg(T("charging"), QStringLiteral("60")));
  EXPECT_EQ(texts(with([](Battery& b) {
              b.onAc.set(true, Source::OsCounters);
              b.percent.clear(missing::NotAvailable);
            })).subLine,
            T("onac"));
}

TEST_F(BatteryTextsTest, LevelBarColourAtTheLowMark) {
  // The low mark is inclusive: 15 draining warns, 15.5 does not. Only a charging state known to be
  // true holds the warning back, so an unknown one is treated like draining.
  struct Case {
    const char* name;
    double percent;
    // When false, the reading is cleared and the charging field below is ignored.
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
    const BatteryTexts t = texts(b);
    EXPECT_EQ(t.levelChunk, c.warn ? pal.warn : pal.ok) << c.name;
  }
  // The bar takes the rounded percent, within its range.
  EXPECT_EQ(texts(with([](Battery& b) { b.percent.set(15.5, Source::OsCounters); })).levelBar, 16);
  EXPECT_EQ(texts(with([](Battery& b) { b.percent.set(104, Source::OsCounters); })).levelBar, 100);
}

TEST_F(BatteryTextsTest, HotBattery) {
  // 45 degrees is hot and 40 is not; the exact limit between them is not pinned here. Heat takes
  // over the verdict, the dot and the advice even though the battery's health is a good 90%.
  const BatteryTexts hot = texts(with([](Battery& b) { b.tempC.set(45, Source::OsCounters); }));
  EXPECT_EQ(hot.verdict, 4);
  EXPECT_EQ(hot.verdictTitle, T("bat.v.hot"));
  EXPECT_EQ(hot.verdictSub, T("bat.v.hot.sub").arg(QStringLiteral("45")));
  EXPECT_EQ(hot.dot, pal.bad);
  // The literal is split because C is a hex digit: written in one piece, the escape would read on
  // as \xB0C.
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

TEST_F(BatteryTextsTest, HealthBadgeThresholds) {
  // The design capacity is set to 100 Wh in the loop, so fullWh reads directly as a percentage.
  // The badge follows the unrounded share while the text is rounded: 79.6 shows "80%" but is
  // already aging, and 69.9 shows "70%" but is worn. Aging and worn share verdict 3.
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
  // A default HealthDrop is not valid, so the line ends with the "no drop" wording instead of a
  // figure.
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
    // The sign of rateW gives the direction: positive fills the battery, negative drains it. The
    // estimate divides the energy still to move by the rate, so 24 Wh / 12 W is 2 h.
    b.onAc.set(true, Source::OsCounters);
    b.charging.set(true, Source::OsCounters);
    b.rateW.set(12, Source::OsCounters);
  }));
  EXPECT_EQ(charging.levelSub, T("bat.level.tofull").arg(QStringLiteral("2 h 0 min")));
  // -8 W out of 30 Wh: 225 minutes to empty.
  const BatteryTexts draining = texts(with([](Battery& b) { b.rateW.set(-8, Source::OsCounters); }));
  EXPECT_EQ(draining.levelSub, T("bat.level.toempty").arg(QStringLiteral("3 h 45 min")));
  // No estimate: the state word.
  const BatteryTexts idle = texts(with([](Battery& b) { b.rateW.clear(missing::NotAvailable); }));
  EXPECT_EQ(idle.levelSub, T("discharging"));
}

TEST_F(BatteryTextsTest, MinutesText) {
  // Minutes stay in the text even when they are 0, and hours do not roll over into days: 2879 = 47
  // * 60 + 59.
  EXPECT_EQ(minutesText(59), QStringLiteral("59 min"));
  EXPECT_EQ(minutesText(60), QStringLiteral("1 h 0 min"));
  EXPECT_EQ(minutesText(0), QStringLiteral("0 min"));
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
  // 6.25 lies exactly halfway between two one-decimal values, so "6.3" pins rounding up on a tie.
  EXPECT_EQ(texts(slow).verdictSub, T("bat.v.slow.sub").arg(QStringLiteral("20"), QStringLiteral("6.3")));
  EXPECT_EQ(texts(slow).dot, pal.warn);
  EXPECT_EQ(texts(slow).advice, T("bat.adv.slow"));
  slow.rateW.clear(missing::NotAvailable);
  EXPECT_EQ(texts(slow).verdictSub, T("bat.v.slow.sub2").arg(QStringLiteral("20")));

  // Draining while plugged in, with and without the adapter rating.
  Battery weak = with([](Battery& b) {
    b.onAc.set(true, Source::OsCounters);
    b.adapterW.set(45, Source::OsCounters);
  });
  EXPECT_EQ(texts(weak).verdict, 5);
  EXPECT_EQ(texts(weak).verdictSub, T("bat.v.weak.sub").arg(QStringLiteral("45")));
  EXPECT_EQ(texts(weak).advice, T("bat.adv.weak"));
  // The rating only adds a number to the sentence; without it the wording changes to one with no
  // placeholder to fill.
  weak.adapterW.clear(missing::NotAvailable);
  EXPECT_EQ(texts(weak).verdictSub, T("bat.v.weak.sub2"));
}

TEST_F(BatteryTextsTest, PowerTile) {
  // Each case edits the baseline. value is a text key looked up in the loop, while line is the
  // finished sub line, empty where there is nothing to add.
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
         // A rate of 0 is left out of the line just like a missing one, so only the adapter's 30 W
         // is named.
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
         b.rateW.set(7.5, Source::OsCounters);
       },
       "bat.p.chg", T("bat.p.chg.sub").arg(QStringLiteral("7.5"))},
      {"full",
       [](Battery& b) {
         b.onAc.set(true, Source::OsCounters);
         // The rate has to be set to 0 here: with the baseline's -10 W the same battery would be
         // the "draining while plugged in" case below.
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
  // The plugged-long alert comes second, so the advice must search the list and not just look at
  // the first entry.
  const std::vector<Alert> plugged{openAlert(AlertKind::CpuHot), openAlert(AlertKind::PluggedLong)};
  EXPECT_EQ(texts(laptop(), plugged).advice, T("bat.adv.plugged"));
  EXPECT_EQ(texts(laptop(), {openAlert(AlertKind::CpuHot)}).advice, T("bat.adv.ok"));
  // 40 of 60 Wh is about 67% health, and the advice on aging then wins over the plugged-long
  // alert.
  const Battery worn = with([](Battery& b) { b.fullWh.set(40, Source::OsCounters); });
  EXPECT_EQ(texts(worn, plugged).advice, T("bat.adv.aging"));
}

TEST_F(BatteryTextsTest, NotANumberCountsAsNotReported) {
  // These readings are set, yet hold no usable number. They must be caught before the bar's
  // conversion to int, which is undefined for NaN in C++.
  const Battery b = with([](Battery& x) {
    x.percent.set(std::nan(""), Source::OsCounters);
    x.tempC.set(std::nan(""), Source::OsCounters);
  });
  const BatteryTexts t = texts(b);
  EXPECT_EQ(t.levelValue, T("na"));
  EXPECT_EQ(t.tempValue, T("na"));
  EXPECT_EQ(t.levelBar, 0);
}

}  // namespace
}  // namespace vl
