#pragma once
// The battery page's small chart of battery health per day over the kept day
// history: one line from 60 % at the bottom to 100 % at the top, values
// outside held at the edges, the first and last dates under it.

#include <QWidget>

#include <vector>

#include "core/battery_history.h"
#include "ui/common/palette.h"

class QPaintEvent;

namespace vl {

class HistoryChart : public QWidget {
public:
  HistoryChart();
  ~HistoryChart() override;

  // Set by the owner, then update().
  std::vector<DayPoint> points;  // oldest first
  Palette palette;

  // Where a day point with health `h` (percent) is drawn for the plot's
  // bottom and height.
  static double yFor(double h, double bottom, double height);

protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vl
