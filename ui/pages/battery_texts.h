#pragma once
// What the battery page shows, worked out from one battery reading block
// without widgets, and the minutes text it uses.

#include <QColor>
#include <QString>

#include <vector>

#include "core/alert.h"
#include "core/readings.h"
#include "engine/calibration.h"
#include "ui/common/palette.h"

namespace vl {

// "m min" below an hour, else "h h m min".
QString minutesText(int minutes);

// Everything the battery page shows for one battery reading block.
struct BatteryTexts {
  int verdict = 0;  // batteryVerdict
  int power = 0;    // powerKind
  QString subLine;
  QString verdictTitle;
  QString verdictSub;
  QColor dot;

  QString levelValue;
  QString levelSub;
  int levelBar = 0;  // 0-100
  bool levelBarVisible = false;
  QColor levelChunk;

  QString healthValue;
  QString healthSub;
  QString healthBadge;  // empty: hidden
  QColor healthFg, healthBg;
  bool healthDaysVisible = false;

  QString cyclesValue;
  QString cyclesSub;

  QString tempValue;
  QString tempSub;
  QString tempBadge;  // empty: hidden
  QColor tempFg, tempBg;

  QString powerValue;
  QString powerSub;

  QString advice;
};

// `active` are the view's open alerts; `trend` the health drop of the day
// history; colours come from `pal`.
BatteryTexts batteryTexts(const Battery& battery, const std::vector<Alert>& active,
                          const HealthDrop& trend, const Palette& pal);

}  // namespace vl
