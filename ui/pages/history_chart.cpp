/*
 * Draws battery health over time as one line with Qt's painter. Each paint reads the points and
 * palette the owner has set, drops points that cannot give a ratio, and spaces the rest evenly by
 * index, so gaps between dates do not show. Health is full over design capacity in percent, turned
 * into a height by yFor.
 */
#include "ui/pages/history_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

#include <algorithm>
#include <cmath>

#include "ui/common/texts.h"

namespace vl {

namespace {
constexpr double kLeft = 40;
constexpr double kTop = 10;

// Both capacities must be finite and above zero, so the division in paintEvent cannot yield
// infinity or NaN.
bool drawable(const DayPoint& p) {
  return std::isfinite(p.fullWh) && std::isfinite(p.designWh) && p.fullWh > 0 &&
         p.designWh > 0;
}
}  // namespace

HistoryChart::HistoryChart() : palette(vl::palette(false, Skin::Default)) {
  setMinimumHeight(170);
}

HistoryChart::~HistoryChart() = default;

double HistoryChart::yFor(double h, double bottom, double height) {
  // The negated test also sends NaN to the bottom edge. With bottom 110 and height 100, 80 gives
  // 110 - 20 / 40 * 100 = 60, and 120 is held to 100 and gives 10.
  if (!(h >= 60)) return bottom;
  return bottom - (std::min(h, 100.0) - 60.0) / 40.0 * height;
}

void HistoryChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  QFont f = font();
  f.setPixelSize(12);
  p.setFont(f);

  const double width = this->width() - 50;
  const double height = this->height() - 34;
  const double bottom = kTop + height;

  for (int v : {60, 80, 100}) {
    const double y = bottom - (v - 60) / 40.0 * height;
    p.setPen(QPen(palette.subtle, 1, Qt::SolidLine));
    p.drawLine(QPointF(kLeft, y), QPointF(kLeft + width, y));
    p.setPen(palette.muted);
    p.drawText(QRectF(0, y - 8, 34, 16), Qt::AlignRight | Qt::AlignVCenter,
               num(v, 0) + QStringLiteral("%"));
  }

  std::vector<const DayPoint*> shown;
  for (const DayPoint& d : points)
    if (drawable(d)) shown.push_back(&d);

  p.setPen(palette.muted);
  if (shown.empty()) {
    p.drawText(QRectF(kLeft, kTop, width, height), Qt::AlignCenter, T("hist.empty"));
    return;
  }

  const size_t n = shown.size();
  QPainterPath path;
  QPointF last;
  for (size_t i = 0; i < n; ++i) {
    // A single point is centred, which also avoids dividing by n - 1 = 0.
    const double x = n == 1 ? kLeft + width * 0.5
                            : kLeft + width * static_cast<double>(i) / static_cast<double>(n - 1);
    const double h = shown[i]->fullWh / shown[i]->designWh * 100.0;
    last = QPointF(x, yFor(h, bottom, height));
    if (i == 0)
      path.moveTo(last);
    else
      path.lineTo(last);
  }
  p.setPen(QPen(palette.accent, 2, Qt::SolidLine));
  p.setBrush(Qt::NoBrush);
  p.drawPath(path);
  p.setPen(Qt::NoPen);
  p.setBrush(palette.accent);
  // A path of one point strokes no line, so this dot is what makes a single day visible.
  p.drawEllipse(last, 3.0, 3.0);

  // Dates come from the history file: drawn as plain text.
  p.setPen(palette.muted);
  p.setBrush(Qt::NoBrush);
  p.drawText(QRectF(kLeft, bottom + 4, 120, 18), Qt::AlignLeft,
             QString::fromStdString(shown.front()->date));
  p.drawText(QRectF(kLeft + width - 120, bottom + 4, 120, 18), Qt::AlignRight,
             QString::fromStdString(shown.back()->date));
}

}  // namespace vl
