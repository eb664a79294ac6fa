/*
 * Keeps a sliding window of percentages and draws it as a line over a faint fill. A push schedules
 * a repaint, which spreads the stored values across the full width.
 */
#include "ui/common/sparkline.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vl {

Sparkline::Sparkline(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(28);
}

Sparkline::~Sparkline() = default;

void Sparkline::push(double value)
{
    values_.push_back(std::clamp(value, 0.0, 100.0));
    while (values_.size() > kMaxValues) values_.pop_front();
    update();
}

void Sparkline::paintEvent(QPaintEvent*)
{
    const size_t n = values_.size();
    // A single value makes no line, and n - 1 below would be zero.
    if (n < 2) return;
    const double w = width();
    const double h = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (size_t i = 0; i < n; ++i) {
        // Two pixels stay free at top and bottom for the stroke: at height 28, value 0 lands at y
        // 26 and 100 at y 2.
        const QPointF pt(i * w / (n - 1), (h - 2) - values_[i] * (h - 4) / 100.0);
        if (i == 0) {
            path.moveTo(pt);
        } else {
            path.lineTo(pt);
        }
    }
    QPainterPath fill = path;
    fill.lineTo(w, h);
    fill.lineTo(0, h);
    fill.closeSubpath();
    QColor f = lineColor;
    f.setAlpha(36);
    p.fillPath(fill, f);
    p.setPen(QPen(lineColor, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

}  // namespace vl
