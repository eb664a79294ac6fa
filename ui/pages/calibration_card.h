#pragma once
// The battery page's calibration card: the state line, the four steps behind
// a button, the outcome note and the cancel button, all following the
// calibration of the latest view. Starting and cancelling are the service's,
// so the card only asks for them.

#include <QColor>
#include <QString>
#include <QWidget>

#include <array>

#include "engine/view.h"
#include "ui/common/palette.h"

class QLabel;
class QPushButton;

namespace vl {

// The calibration card's state for the latest view (null: none yet).
struct CalibrationTexts {
  bool running = false;
  std::array<QString, 4> stepStyles;  // style sheet of each step label
  QString note;                       // empty: hidden
  QString title;                      // empty: hidden (a view without a battery)
  QString titleStyle;
};

// A view whose snapshot has no battery says nothing about a calibration
// being needed or not: no suggestion, and no status line unless one runs.
CalibrationTexts calibrationTexts(const View* view, const Palette& pal);

class CalibrationCard : public QWidget {
  Q_OBJECT

 public:
  explicit CalibrationCard(QWidget* parent = nullptr);

  // Shows the calibration of `view` (null: none yet) in the colours of
  // `pal`; the start button is enabled only while a battery is present.
  // A running calibration opens the steps.
  void refresh(const View* view, const Palette& pal, bool batteryPresent);

 signals:
  void startRequested();
  void cancelRequested();

 private:
  void onStepsToggled();

  QLabel* title_ = nullptr;
  QPushButton* stepsButton_ = nullptr;
  QWidget* panel_ = nullptr;
  std::array<QLabel*, 4> steps_{};
  QLabel* note_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace vl
