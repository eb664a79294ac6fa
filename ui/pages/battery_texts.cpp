/*
 * Turns one battery reading block, the open alerts and the health trend into the strings, colours
 * and flags the battery page shows, without touching a widget. The verdict and the power kind are
 * worked out first, and later switches select their wording by those numbers. Readings pass
 * through optionals, so a missing one ends as a dash, a "not reported" text or an empty line. The
 * function keeps no state between calls: each call starts from a default BatteryTexts, and a field
 * no branch sets stays at its default.
 */
#include "ui/pages/battery_texts.h"

#include <algorithm>
#include <cmath>

#include "engine/verdict.h"
#include "ui/common/texts.h"

namespace vl {

namespace {

const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// A reading can be true, false or missing. This tells missing from false, while isTrue below folds
// the two together.
bool known(const Reading<bool>& r) { return r.value.has_value(); }
bool isTrue(const Reading<bool>& r) { return r.value.value_or(false); }

// With a battery a missing reading is "not reported"; without one there is
// nothing to show.
QString missingText(bool present) { return present ? T("na") : kDash; }

QString watts(double w, int decimals) { return num(w, decimals); }

// The power line of the adapter kinds (fast and slow): with the rate when it
// is known and positive, else the adapter alone.
QString adapterLine(const char* withRate, const char* adapterOnly, const Battery& b) {
  // A missing adapter reading counts as 0 W here, so the sentence still gets a number.
  const double adapter = finiteValue(b.adapterW).value_or(0);
  const auto rate = finiteValue(b.rateW);
  if (rate && *rate > 0) return T(withRate).arg(watts(adapter, 0), watts(std::fabs(*rate), 1));
  return T(adapterOnly).arg(watts(adapter, 0));
}

// One open alert of this kind is enough; an empty list gives false.
bool pluggedLongOpen(const std::vector<Alert>& active) {
  return std::any_of(active.begin(), active.end(),
                     [](const Alert& a) { return a.kind == AlertKind::PluggedLong; });
}

}  // namespace

// Integer division and remainder split the minutes: 59 stays "59", 60 gives 1 and 0, and 135 gives
// 2 and 15.
QString minutesText(int m) {
  if (m < 60) return T("bat.min.m").arg(num(m, 0));
  return T("bat.min.hm").arg(num(m / 60, 0), num(m % 60, 0));
}

BatteryTexts batteryTexts(const Battery& b, const std::vector<Alert>& active,
                          const HealthDrop& trend, const Palette& pal) {
  BatteryTexts t;
  const bool present = b.present;
  t.verdict = batteryVerdict(b);
  t.power = powerKind(b);
  // These optionals are emptied when no battery is present, so values left in the block cannot
  // reach a tile. The code below then tests only the optional, not presence again.
  const auto percent = present ? finiteValue(b.percent) : std::nullopt;
  const auto temp = present ? finiteValue(b.tempC) : std::nullopt;
  const auto rate = present ? finiteValue(b.rateW) : std::nullopt;
  const auto adapter = present ? finiteValue(b.adapterW) : std::nullopt;
  std::optional<double> health;
  if (present) health = batteryHealthPercent(b);
  const double h = health ? *health : 0.0;

  // Sub line beside the title.
  if (present) {
    // Charging is tested before mains power because a charging battery is normally on mains too,
    // and the more specific state should win.
    const QString state = isTrue(b.charging) ? T("charging")
                          : isTrue(b.onAc)   ? T("onac")
                                             : T("discharging");
    t.subLine = percent ? T("bat.sub").arg(state, num(*percent, 0)) : state;
  } else {
    t.subLine = T("nobattery");
  }

  // Verdict.
  switch (t.verdict) {
    case 0:
      t.verdictTitle = T("bat.v.none");
      t.verdictSub = T("bat.v.none.sub");
      t.dot = pal.muted;
      break;
    case 1:
      t.verdictTitle = T("bat.v.nodata");
      t.verdictSub = T("bat.v.nodata.sub");
      t.dot = pal.muted;
      break;
    case 2:
      t.verdictTitle = T("bat.v.ok");
      t.verdictSub = T(temp ? "bat.v.ok.sub" : "bat.v.ok.sub2").arg(num(h, 0));
      t.dot = pal.ok;
      break;
    case 3:
      t.verdictTitle = T("bat.v.aging");
      t.verdictSub = T("bat.v.aging.sub").arg(num(h, 0));
      t.dot = pal.warn;
      break;
    case 4:
      t.verdictTitle = T("bat.v.hot");
      t.verdictSub = T("bat.v.hot.sub").arg(num(temp.value_or(0), 0));
      t.dot = pal.bad;
      break;
    case 5:
      t.verdictTitle = T("bat.v.weak");
      t.verdictSub = adapter ? T("bat.v.weak.sub").arg(watts(*adapter, 0)) : T("bat.v.weak.sub2");
      t.dot = pal.warn;
      break;
    // Reached for verdict 6, which the advice switch below names. The rate is mentioned only when
    // it is known and positive.
    default:
      t.verdictTitle = T("bat.v.slow");
      if (rate && *rate > 0)
        t.verdictSub =
            T("bat.v.slow.sub").arg(watts(adapter.value_or(0), 0), watts(std::fabs(*rate), 1));
      else
        t.verdictSub = T("bat.v.slow.sub2").arg(watts(adapter.value_or(0), 0));
      t.dot = pal.warn;
      break;
  }

  // Level tile.
  if (percent) {
    t.levelValue = num(*percent, 0) + QStringLiteral("%");
    // The clamp keeps the bar within 0 to 100 even if the reading strays: 103 % fills the bar to
    // 100, while the text above still prints the reading.
    t.levelBar = static_cast<int>(std::lround(std::clamp(*percent, 0.0, 100.0)));
    // The comparison uses the unrounded reading, so 15.0 warns and 15.4 does not. Charging
    // suppresses the warning.
    t.levelChunk = *percent <= 15 && !isTrue(b.charging) ? pal.warn : pal.ok;
  } else {
    t.levelValue = missingText(present);
    t.levelBar = 0;
    t.levelChunk = pal.ok;
  }
  t.levelBarVisible = present;
  if (present) {
    if (t.power == 1)
      t.levelSub = T("discharging");
    else if (isTrue(b.charging))
      t.levelSub = T("charging");
    else if (known(b.onAc))
      t.levelSub = T("onac");
    // When an estimate exists it replaces the state text set just above. The sign of the rate
    // picks the wording: positive means filling up, anything else, including an unknown rate,
    // means running down.
    if (const auto m = minutesLeft(b))
      t.levelSub = T(rate && *rate > 0 ? "bat.level.tofull" : "bat.level.toempty")
                       .arg(minutesText(*m));
  } else {
    t.levelSub = T("nobattery");
  }

  // Health tile.
  if (health) {
    t.healthValue = num(h, 0) + QStringLiteral("%");
    // The bands are 80 and up, 70 up to 80, and below 70, tested on the unrounded figure: 79.6
    // already gets the aging badge.
    if (h >= 80) {
      t.healthBadge = T("bat.badge.good");
      t.healthFg = pal.ok;
      t.healthBg = pal.okBg;
    } else if (h >= 70) {
      t.healthBadge = T("bat.badge.aging");
      t.healthFg = pal.warn;
      t.healthBg = pal.warnBg;
    } else {
      t.healthBadge = T("bat.badge.worn");
      t.healthFg = pal.bad;
      t.healthBg = pal.badBg;
    }
    t.healthSub = T("bat.health.sub")
                      .arg(num(finiteValue(b.fullWh).value_or(0), 1),
                           num(finiteValue(b.designWh).value_or(0), 1));
    // Appended to the capacity line rather than replacing it; the drop and months are read only
    // when the trend is valid.
    t.healthSub += trend.valid ? T("bat.health.drop").arg(num(trend.drop, 0), num(trend.months, 0))
                               : T("bat.health.nodrop");
  } else {
    t.healthValue = missingText(present);
  }
  t.healthDaysVisible = present;

  // Cycles tile.
  if (present && b.cycles.has()) {
    t.cyclesValue = QString::number(*b.cycles.value);
    t.cyclesSub = T("bat.cycles.sub");
  } else {
    t.cyclesValue = missingText(present);
  }

  // Temperature tile.
  if (temp) {
    // The literal is split before the C because C is a hex digit: joined up, it would be read as
    // part of the preceding escape.
    t.tempValue = num(*temp, 0) + QString::fromUtf8(" \xC2\xB0" "C");
    // Strictly above: exactly 40 still counts as normal. Badge, sub line and both colours all
    // follow this one flag, so they cannot disagree.
    const bool hot = *temp > 40;
    t.tempBadge = T(hot ? "bat.temp.hot" : "bat.temp.ok");
    t.tempSub = T(hot ? "bat.temp.hot.sub" : "bat.temp.ok.sub");
    t.tempFg = hot ? pal.bad : pal.ok;
    t.tempBg = hot ? pal.badBg : pal.okBg;
  } else {
    t.tempValue = missingText(present);
  }

  // Power tile.
  switch (t.power) {
    // The rate is negative while discharging, so its magnitude is shown. Without a rate the sub
    // line stays empty.
    case 1:
      t.powerValue = T("bat.p.batt");
      if (rate) t.powerSub = T("bat.p.batt.sub").arg(watts(std::fabs(*rate), 1));
      break;
    case 2:
      t.powerValue = T("bat.p.fast");
      t.powerSub = adapterLine("bat.p.fast.sub", "bat.p.fast.sub2", b);
      break;
    case 3:
      t.powerValue = T("bat.p.slow");
      t.powerSub = adapterLine("bat.p.slow.sub", "bat.p.slow.sub2", b);
      break;
    case 4:
      t.powerValue = T("bat.p.chg");
      if (rate && *rate > 0) t.powerSub = T("bat.p.chg.sub").arg(watts(std::fabs(*rate), 1));
      break;
    case 5:
      t.powerValue = T("bat.p.full");
      t.powerSub = T("bat.p.full.sub");
      break;
    case 6:
      t.powerValue = T("bat.p.weak");
      t.powerSub = T("bat.p.weak.sub").arg(watts(std::fabs(rate.value_or(0)), 1));
      break;
    default:
      t.powerValue = missingText(present);
      break;
  }

  // Advice. Without a battery there is nothing to advise about it, least of
  // all that it is fine.
  switch (t.verdict) {
    case 0: t.advice = T("bat.adv.none"); break;
    case 3: t.advice = T("bat.adv.aging"); break;
    case 4: t.advice = T("bat.adv.hot"); break;
    case 5: t.advice = T("bat.adv.weak"); break;
    case 6: t.advice = T("bat.adv.slow"); break;
    // The long-plugged alert changes the advice only when no verdict above has claimed it, so
    // heat, wear and charger advice take precedence.
    default: t.advice = T(pluggedLongOpen(active) ? "bat.adv.plugged" : "bat.adv.ok"); break;
  }
  return t;
}

}  // namespace vl
