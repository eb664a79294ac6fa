/*
 * Paints two percent lines over a time window that ends at endTime and is hours long. The owner
 * fills the public members, keeps the series alive while it is set, and asks for the repaint
 * itself; a paint walks the whole series once for each line.
 */
#include "ui/common/trend_chart.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vl {

TrendChart::TrendChart(QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(80);
}

TrendChart::~TrendChart() = default;

void TrendChart::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double H = height() - 8;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(gridColor, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (double f : {0.2, 0.5, 0.8}) {
        p.drawLine(QPointF(0, f * H + 4), QPointF(w, f * H + 4));
    }
    // The grid is already drawn, so a chart without a series still shows it.
    if (!series || hours <= 0) return;
    const std::int64_t span = static_cast<std::int64_t>(hours) * 3600;
    const std::int64_t start = endTime - span;

    auto drawLine = [&](double Point::*field, const QColor& colour) {
        QPainterPath path;
        bool prevCounted = false;
        std::int64_t prevT = 0;
        for (const Point& pt : *series) {
            const double v = pt.*field;
            const bool counts = v >= 0 && pt.t >= start;
            if (!counts) {
                prevCounted = false;
                continue;
            }
            // Four pixels stay free above and below: at height 80, H is 72, so 50 lands at y 40
            // and values over 100 stop at y 4.
            const QPointF pos((pt.t - start) * w / span, H + 4 - std::min(v, 100.0) * H / 100.0);
            // Points 120 s apart still join; 121 s, or a step back in time, starts a new piece.
            if (prevCounted && pt.t >= prevT && pt.t - prevT <= kMaxGapS) {
                path.lineTo(pos);
            } else {
                path.moveTo(pos);
            }
            prevCounted = true;
            prevT = pt.t;
        }
        p.setPen(QPen(colour, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    };
    drawLine(&Point::first, firstColor);
    drawLine(&Point::second, secondColor);
}

}  // namespace vl
