#pragma once
// The battery page: the verdict, five tiles (level, health, cycles,
// temperature, power), the battery trace with its range chips, the
// calibration card and the advice box, and under the health tile the
// health-history chart of the day history.
//
// It is filled when built and by the window's refresh while it is on screen;
// the day history is read at most once a minute, and only when the file
// changed. The trace is fed by the window's chart feed (batteryChart()).

#include <QColor>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/battery_history.h"
#include "engine/calibration.h"
#include "ui/pages/page_input.h"

class QBoxLayout;
class QFrame;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace vl {

class BatteryChart;
class CalibrationCard;
class HistoryChart;

// Hides the badge for an empty text; otherwise shows it as a pill in the two
// colours. The style is set only when it changes.
void setBadge(QLabel* badge, const QString& text, const QColor& fg, const QColor& bg);

// The address of the system's battery settings pane; empty where the system
// has none at a fixed address, and the page then leaves its button out.
QUrl powerSettingsUrl();

class BatteryPage : public QWidget {
  Q_OBJECT

 public:
  struct Deps {
    // The day history file ("pin.csv" of the data folder).
    std::string historyPath = History::defaultPath();
    // Wall-clock time in ms; the once-a-minute reload counts on it.
    std::function<std::int64_t()> wallMs;  // empty: the system clock
  };

  // Builds the page with the trace's range chip for `batteryHours` (1 or
  // 24) chosen, and fills it from `input`.
  BatteryPage(Deps deps, const PageInput& input, int batteryHours, QWidget* parent = nullptr);
  ~BatteryPage() override;

  // The day history (once a minute), the calibration card and, with a view,
  // the tiles; the health chart takes the input's colours at once.
  void refresh(const PageInput& input);
  // The narrow arrangement: tiles in two columns, the bottom boxes stacked.
  void setNarrow(bool narrow) { layoutBatteryTiles(narrow); }
  void layoutBatteryTiles(bool narrowMode);
  void refreshCalibration();
  // Opens (reading the day history at once) or closes the health chart.
  void onHealthDaysToggled();
  // The once-a-minute reload of the day history into the health chart and
  // the health trend; `now` in unix seconds.
  void reloadHealth(std::int64_t now);
  // The day history was changed by someone else (cleared): the next refresh
  // reads it again.
  void historyChanged();

  // The battery trace, for the window's chart feed.
  BatteryChart* batteryChart() const { return batteryChart_; }
  // The health drop of the day history as of the last reload.
  const HealthDrop& healthTrend() const { return healthTrend_; }
  // Unix seconds of the last reload; 0 before the first.
  std::int64_t healthLoadedAt() const { return healthLoadedAt_; }

 signals:
  // A range chip was chosen: the trace shows the last `hours` hours.
  void batteryHoursChosen(int hours);
  void calibrationStartRequested();
  void calibrationCancelRequested();
  // The user asked for the system's battery settings pane.
  void powerSettingsRequested();

 private:
  // The verdict, the tiles and the advice from the latest view.
  void refreshTiles();
  // Reads the day history into the health chart and says whether it could
  // be read.
  void loadHealth();

  Deps deps_;
  PageInput input_;
  QLabel* batterySubLine_ = nullptr;
  QLabel* batteryDot_ = nullptr;
  QLabel* verdictTitle_ = nullptr;
  QLabel* verdictSub_ = nullptr;
  QGridLayout* batteryGrid_ = nullptr;
  std::array<QFrame*, 5> batteryTiles_{};  // level, health, cycles, temperature, power
  std::array<QLabel*, 5> batteryValues_{};
  std::array<QLabel*, 5> batterySubs_{};
  QLabel* healthBadge_ = nullptr;
  QLabel* tempBadge_ = nullptr;
  QProgressBar* levelBar_ = nullptr;
  QPushButton* healthDaysButton_ = nullptr;
  BatteryChart* batteryChart_ = nullptr;
  QBoxLayout* batteryBottomRow_ = nullptr;
  QLabel* adviceLabel_ = nullptr;
  QPushButton* powerButton_ = nullptr;  // hidden where the system has no battery pane
  CalibrationCard* calCard_ = nullptr;
  HistoryChart* healthChart_ = nullptr;
  QLabel* healthFileNote_ = nullptr;  // shown while the day history cannot be read
  HealthDrop healthTrend_;
  std::int64_t healthLoadedAt_ = 0;  // unix seconds of the last reload
  // Size and modification time of the history file at the last reload;
  // size -1 before the first, so an unchanged file is not parsed again.
  std::int64_t healthFileSize_ = -1;
  std::int64_t healthFileMtimeMs_ = 0;
};

}  // namespace vl
