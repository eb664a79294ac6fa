#pragma once
// The overview, the page a user sees first: a title with the daily quote,
// the khandha cards with their detail tile, five value tiles (battery,
// temperature, memory, disk and this program's own cost), the performance
// chart with its range chips and the ten heaviest apps.
//
// The window feeds it every view while it is on screen, hands it the own
// usage it measures, and feeds its chart from the series it keeps.

#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

#include "ui/pages/page_input.h"

class QBoxLayout;
class QFrame;
class QGridLayout;
class QLabel;
class QPushButton;

namespace vl {

class KhandhaCards;
class PerfChart;

class OverviewPage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTopRows = 10;
  // Icons of at most this many app names are kept: outside names must not
  // grow the cache for the life of the program.
  static constexpr int kIconCacheSize = 64;

  // What the window keeps across rebuilds of the page.
  struct Setup {
    QIcon appIcon;             // the own-usage tile's icon
    int perfHours = 24;        // the chart's range in hours: 1, 6 or 24
    int selectedKhandha = -1;  // the expanded card, -1 for none
  };

  // Builds the page and fills it from `input`.
  OverviewPage(Setup setup, const PageInput& input, QWidget* parent = nullptr);

  // Shows the latest view: icons (on a palette change), the quote (on a
  // change of day, language or mood), the cards, the tiles and the apps.
  void refresh(const PageInput& input);
  // The own-usage tile from the program's CPU percent now and over five
  // minutes and its memory in MB (-1 unknown).
  void showOwnUsage(double cpuNow, double cpuAvg, double mb);
  // Cards and tiles in three rows, the chart above the apps and taller.
  void setNarrow(bool narrow);
  // Expands card i, or closes it when it is the expanded one.
  void toggleKhandha(int i);

  int selectedKhandha() const;
  // The chart the window's series feed.
  PerfChart* perfChart() const { return perfChart_; }
  // Where the temperature shown comes from; empty before the first view.
  QString tempSource() const;
  // Julian day, language letter and mood category of the quote shown.
  QString quoteKey() const { return quoteKey_; }

 signals:
  // A range chip was clicked: the chart should show the last `hours`.
  void perfHoursChosen(int hours);
  // A card was expanded (its index) or closed (-1).
  void khandhaSelected(int index);

 private:
  void buildTiles(QBoxLayout* lay);
  void buildBottomRow(QBoxLayout* lay, int perfHours);
  void fillTiles(const Snapshot& snap);
  void fillTopApps(const std::vector<AppLoad>& apps);

  QIcon appIcon_;
  Palette palette_;
  QString quoteKey_;
  QString themeSig_;
  QLabel* quoteLabel_ = nullptr;
  KhandhaCards* cards_ = nullptr;
  QGridLayout* tileGrid_ = nullptr;
  // Battery, temperature, memory, disk, own usage.
  std::array<QFrame*, 5> valueTiles_{};
  std::array<QLabel*, 5> tileIcons_{};
  std::array<QLabel*, 5> tileCaptions_{};
  std::array<QLabel*, 5> tileValues_{};
  std::array<QLabel*, 5> tileSubs_{};
  QLabel* selfTag_ = nullptr;
  QBoxLayout* bottomRow_ = nullptr;
  PerfChart* perfChart_ = nullptr;
  std::array<QLabel*, kTopRows> topIcons_{};
  std::array<QLabel*, kTopRows> topNames_{};
  std::array<QLabel*, kTopRows> topCpu_{};
  std::array<QLabel*, kTopRows> topRam_{};
  std::array<QLabel*, kTopRows> topImpact_{};
  // What each name label was last elided from, and at what width and font:
  // eliding is the dearest step of a refresh and mostly finds the same.
  struct Elided {
    QString full;
    int width = -1;
    QFont font;
    QString shown;
  };
  std::array<Elided, kTopRows> topElided_{};
};

}  // namespace vl
