/*
 * Turns a battery reading, the active alerts, the health trend and the palette into the ready
 * strings and colours of the battery page, and builds the tile frames that display them.
 * batteryTexts takes one verdict and one power kind from the engine, then fills each tile's part
 * of the result; calibrationTexts does the same for the calibration steps. Neither touches a
 * widget, so they can run without a window. batteryTile creates the labels once, and setBadge
 * updates a badge label in place.
 */
#include "ui/window/battery_page.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "engine/verdict.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"

namespace vl {

namespace {

const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// A reading of false is still known. isTrue folds unknown into false, so use known wherever the
// two must differ.
bool known(const Reading<bool>& r) { return r.value.has_value(); }
bool isTrue(const Reading<bool>& r) { return r.value.value_or(false); }

// With a battery a missing reading is "not reported"; without one there is
// nothing to show.
QString missingText(bool present) { return present ? T("na") : kDash; }

QString watts(double w, int decimals) { return num(w, decimals); }

// The power line of the adapter kinds (fast and slow): with the rate when it
// is known and positive, else the adapter alone.
QString adapterLine(const char* withRate, const char* adapterOnly, const Battery& b) {
  // A missing adapter rating is printed as 0. The rate must be positive to be named, so a zero,
  // negative or unknown one gives the adapter-only sentence.
  const double adapter = finiteValue(b.adapterW).value_or(0);
  const auto rate = finiteValue(b.rateW);
  if (rate && *rate > 0) return T(withRate).arg(watts(adapter, 0), watts(std::fabs(*rate), 1));
  return T(adapterOnly).arg(watts(adapter, 0));
}

bool pluggedLongOpen(const std::vector<Alert>& active) {
  return std::any_of(active.begin(), active.end(),
                     [](const Alert& a) { return a.kind == AlertKind::PluggedLong; });
}

}  // namespace

// The returned frame has no parent, so the caller must place it in a layout or delete it. The
// labels handed out belong to the frame and die with it. value and sub may be null; a null badge
// means that no badge label is created at all.
QFrame* batteryTile(const char* captionKey, const char* tipKey, QLabel** value, QLabel** sub,
                    QLabel** badge, int valuePx) {
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("tile"));
  auto* lay = new QVBoxLayout(tile);
  lay->setContentsMargins(12, 8, 10, 8);
  lay->setSpacing(2);

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* caption = new QLabel(T(captionKey));
  caption->setProperty("sub", true);
  head->addWidget(caption);
  head->addStretch(1);
  head->addWidget(new InfoButton(tipKey));
  lay->addLayout(head);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* v = new QLabel(kDash);
  v->setStyleSheet(QStringLiteral("font-size:%1px; font-weight:700;").arg(valuePx));
  row->addWidget(v, 0, Qt::AlignVCenter);
  if (badge) {
    auto* b = new QLabel;
    // Plain text keeps Qt from reading markup into a badge. The label stays hidden until setBadge
    // gives it a text.
    b->setTextFormat(Qt::PlainText);
    b->hide();
    row->addWidget(b, 0, Qt::AlignVCenter);
    *badge = b;
  }
  row->addStretch(1);
  lay->addLayout(row);

  QLabel* s = wrapLabel(QString(), "sub");
  s->setStyleSheet(QStringLiteral("font-size:11px;"));
  lay->addWidget(s);

  if (value) *value = v;
  if (sub) *sub = s;
  return tile;
}

// Whole hours and the remainder: 135 gives 2 and 15, 60 gives 1 and 0, while 59 stays in the
// minutes-only form.
QString minutesText(int m) {
  if (m < 60) return T("bat.min.m").arg(num(m, 0));
  return T("bat.min.hm").arg(num(m / 60, 0), num(m % 60, 0));
}

// A null badge is accepted, matching tiles built without one. An empty text only hides the label;
// its old text and style stay until the next non-empty call.
void setBadge(QLabel* badge, const QString& text, const QColor& fg, const QColor& bg) {
  if (!badge) return;
  if (text.isEmpty()) {
    badge->hide();
    return;
  }
  if (badge->text() != text) badge->setText(text);
  const QString style =
      QStringLiteral(
          "font-size:11px; font-weight:600; padding:1px 8px; border-radius:8px; color:%1; "
          "background:%2;")
          .arg(fg.name(), bg.name());
  // Setting a style sheet makes Qt restyle the widget even when the string is the same, so
  // repeated refreshes compare first.
  if (badge->styleSheet() != style) badge->setStyleSheet(style);
  badge->show();
}

BatteryTexts batteryTexts(const Battery& b, const std::vector<Alert>& active,
                          const HealthDrop& trend, const Palette& pal) {
  BatteryTexts t;
  const bool present = b.present;
  t.verdict = batteryVerdict(b);
  t.power = powerKind(b);
  // Without a battery these optionals stay empty whatever numbers b carries, and the tiles that
  // test them fall back to the dash.
  const auto percent = present ? finiteValue(b.percent) : std::nullopt;
  const auto temp = present ? finiteValue(b.tempC) : std::nullopt;
  const auto rate = present ? finiteValue(b.rateW) : std::nullopt;
  const auto adapter = present ? finiteValue(b.adapterW) : std::nullopt;
  std::optional<double> health;
  if (present) health = batteryHealthPercent(b);
  // The 0 stands in for an unknown health. The health tile tests the optional itself, but the
  // verdict sentences print h directly.
  const double h = health ? *health : 0.0;

  // Sub line beside the title.
  if (present) {
    // Charging is tested first because it can be true together with onAc. When neither is known to
    // be true, the line says discharging.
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
      // The temperature only chooses the sentence here; its number is not passed on.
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
    // Takes 6, the slow-charging verdict that the advice switch names, and also any value not
    // listed above.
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
    // Only the bar is clamped: a reading of 103 keeps its number in the text while the bar stops
    // at 100.
    t.levelBar = static_cast<int>(std::lround(std::clamp(*percent, 0.0, 100.0)));
    // 15 itself still warns. An unknown charging state counts as not charging, so it warns as
    // well.
    t.levelChunk = *percent <= 15 && !isTrue(b.charging) ? pal.warn : pal.ok;
  } else {
    t.levelValue = missingText(present);
    t.levelBar = 0;
    t.levelChunk = pal.ok;
  }
  t.levelBarVisible = present;
  if (present) {
    // Unlike the line beside the title, an unknown adapter state adds no text here unless the
    // power kind or the charging flag settles it.
    if (t.power == 1)
      t.levelSub = T("discharging");
    else if (isTrue(b.charging))
      t.levelSub = T("charging");
    else if (known(b.onAc))
      t.levelSub = T("onac");
    // A time estimate replaces the state text. The sign of the rate picks the direction: positive
    // counts towards full, while zero, negative or unknown counts towards empty.
    if (const auto m = minutesLeft(b))
      t.levelSub = T(rate && *rate > 0 ? "bat.level.tofull" : "bat.level.toempty")
                       .arg(minutesText(*m));
  } else {
    t.levelSub = T("nobattery");
  }

  // Health tile.
  if (health) {
    t.healthValue = num(h, 0) + QStringLiteral("%");
    // The bounds compare the unrounded value: 80 is good, 79.6 is already aging, and anything
    // below 70 is worn.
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
    // The drop and its months are read only when the trend is valid; otherwise a fixed sentence
    // follows the capacities.
    t.healthSub += trend.valid ? T("bat.health.drop").arg(num(trend.drop, 0), num(trend.months, 0))
                               : T("bat.health.nodrop");
  } else {
    t.healthValue = missingText(present);
  }
  // Depends on the battery alone, so it stays visible while the health is unknown.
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
    t.tempValue = num(*temp, 0) + QString::fromUtf8(" \xC2\xB0" "C");
    // Strictly above 40, on the unrounded value: 40.0 is fine and 40.3 is hot. The badge does not
    // consult t.verdict, which is decided separately.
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
    case 1:
      t.powerValue = T("bat.p.batt");
      // The magnitude is shown, so a rate of -12.4 reads as 12.4.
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

  // Advice.
  switch (t.verdict) {
    case 3: t.advice = T("bat.adv.aging"); break;
    case 4: t.advice = T("bat.adv.hot"); break;
    case 5: t.advice = T("bat.adv.weak"); break;
    case 6: t.advice = T("bat.adv.slow"); break;
    // The long-plugged hint appears only when the verdict has no advice of its own, so aging,
    // heat, a weak adapter and slow charging outrank it.
    default: t.advice = T(pluggedLongOpen(active) ? "bat.adv.plugged" : "bat.adv.ok"); break;
  }
  return t;
}

// A null view gives step 0 and no suggestion, so the result is built from the same branches as an
// idle calibration.
CalibrationTexts calibrationTexts(const View* view, const Palette& pal) {
  CalibrationTexts c;
  std::int32_t step = 0;
  double whBefore = 0;
  double whAfter = 0;
  int reason = 0;
  bool suggested = false;
  if (view) {
    step = view->calibration.step;
    whBefore = view->calibration.whBefore;
    whAfter = view->calibration.whAfter;
    reason = view->calibration.abortReason;
    suggested = view->calibrationSuggested;
  }
  c.running = step >= calstep::ChargeHold && step <= calstep::FinalCharge;
  // Turns the step into a row index, which needs the running steps to be numbered 1 to 4. Outside
  // a run, -1 matches no row.
  const int current = c.running ? step - 1 : -1;

  // At step 3 the current row is 2: rows 0 and 1 get the ok colour, row 2 the accent, and row 3
  // keeps an empty style. Outside a run all four stay empty.
  for (int i = 0; i < 4; ++i) {
    if (i == current)
      c.stepStyles[static_cast<size_t>(i)] =
          QStringLiteral("color:") + pal.accent.name() + QStringLiteral("; font-weight:600;");
    else if (c.running && i < current)
      c.stepStyles[static_cast<size_t>(i)] =
          QStringLiteral("color:") + pal.ok.name() + QStringLiteral(";");
  }

  if (step == calstep::Done) {
    c.note = T("cal.done") + QStringLiteral(" ") + num(whBefore, 1) +
             QString::fromUtf8(" \xE2\x86\x92 ") + num(whAfter, 1) + QStringLiteral(" Wh");
  } else if (step == calstep::Aborted) {
    // Reasons above 5 share the text of 5, so 9 looks up "cal.abort.5". The named key keeps the
    // buffer alive for the lookup.
    const QByteArray key = "cal.abort." + QByteArray::number(std::min(reason, 5));
    c.note = T("cal.aborted") + QStringLiteral(" ") + T(key.constData());
  } else if (suggested && !c.running) {
    c.note = T("cal.why");
  }

  // A run outranks a suggestion. The suggestion still shapes the title after a finished or aborted
  // run, although the note then reports the outcome.
  c.title = T(c.running ? "bat.cal.run" : suggested ? "bat.cal.advise" : "bat.cal.ok");
  c.titleStyle = QStringLiteral("font-weight:700; color:%1;")
                     .arg((c.running || suggested ? pal.warn : pal.ok).name());
  return c;
}

// The result can be empty, so a caller has to check it before offering or opening the link.
QUrl powerSettingsUrl() {
#if defined(__APPLE__)
  return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.battery"));
#else
  // Linux desktops have no battery settings pane at a fixed address.
  return QUrl();
#endif
}

}  // namespace vl
