#pragma once
// Pieces of the battery page that stand on their own: the tile builder, the
// pill badge, the minutes text, the page's texts worked out from one battery
// reading block, and the calibration card's state from one view.

#include <QColor>
#include <QString>
#include <QUrl>

#include <array>
#include <vector>

#include "core/alert.h"
#include "core/readings.h"
#include "engine/calibration.h"
#include "engine/view.h"
#include "ui/common/palette.h"

class QFrame;
class QLabel;

namespace vl {

// A battery tile: caption with an info button for `tipKey`, a value row
// (value "—" at `valuePx` pixels, then the badge when `badge` is given,
// hidden at first) and a small word-wrapped sub line. The out-pointers get
// the labels; the tile has no parent until placed.
QFrame* batteryTile(const char* captionKey, const char* tipKey, QLabel** value, QLabel** sub,
                    QLabel** badge, int valuePx);

// "m min" below an hour, else "h h m min".
QString minutesText(int minutes);

// Hides the badge for an empty text; otherwise shows it as a pill in the two
// colours. The style is set only when it changes.
void setBadge(QLabel* badge, const QString& text, const QColor& fg, const QColor& bg);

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

// The calibration card's state for the latest view (null: none yet).
struct CalibrationTexts {
  bool running = false;
  std::array<QString, 4> stepStyles;  // style sheet of each step label
  QString note;                       // empty: hidden
  QString title;
  QString titleStyle;
};

CalibrationTexts calibrationTexts(const View* view, const Palette& pal);

// The address of the system's battery settings pane; empty where the system
// has none at a fixed address, and the page then leaves its button out.
QUrl powerSettingsUrl();

}  // namespace vl
