/*
 * Renders a HistoryChart into an image and looks for accent pixels, and checks the value-to-height
 * mapping yFor directly. A point counts by fullWh / designWh in percent, so 40 of 50 is 80 %. The
 * pixel positions follow from the plot rectangle at 250 x 170 and move if the widget's size or
 * margins change.
 */
#include "ui/pages/history_chart.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <vector>

#include "support/qt_app.h"

namespace vl {
namespace {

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
  HistoryChart chart;
  chart.resize(250, 170);
  chart.points = points;
  chart.palette.accent = QColor(255, 0, 0);
  QImage img(chart.size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  chart.render(&img);
  return img;
}

// Allows for antialiasing: on white, red covering a share a leaves green and blue at 255 * (1 -
// a), so a pixel passes from about 69 % cover.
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
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(100, 146, 136), 10);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(80, 146, 136), 78);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(60, 146, 136), 146);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(104, 146, 136), 10);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(55, 146, 136), 146);
  EXPECT_DOUBLE_EQ(HistoryChart::yFor(std::nan(""), 146, 136), 146);
}

TEST(HistoryChart, NothingDrawnWithoutUsablePoints) {
  const QImage img = render({day("2024-01-01", 0, 50), day("2024-01-02", 45, 0)});
  EXPECT_EQ(accentPixels(img), 0);
  EXPECT_EQ(accentPixels(render({})), 0);
}

TEST(HistoryChart, SinglePointSitsInTheMiddle) {
  // The first point has no design value and is dropped; the one left sits at 40 + 200 / 2 = 140.
  const QImage img = render({day("2024-01-01", 0, 0), day("2024-03-01", 40, 50)});  // 80 %
  EXPECT_TRUE(isAccent(img, 140, 78));
  EXPECT_FALSE(isAccent(img, 60, 78));
}

TEST(HistoryChart, ValuesOutsideTheAxisAreHeldAtItsEdges) {
  // Oldest 104 % (top edge), newest 55 % (bottom edge, where the dot is).
  const QImage img = render({day("2024-01-01", 52, 50), day("2024-06-01", 55, 100)});
  EXPECT_TRUE(isAccent(img, 41, 11));
  EXPECT_TRUE(isAccent(img, 239, 145));
  // Unheld, 104 % would land at 146 - 44 / 40 * 136 = -3.6, and the line would cross these rows.
  for (int y = 0; y < 9; ++y) EXPECT_FALSE(isAccent(img, 41, y)) << y;
  for (int y = 150; y < 170; ++y) EXPECT_FALSE(isAccent(img, 239, y)) << y;
}

}  // namespace
}  // namespace vl
