/*
 * Condenses two battery traces into equal time buckets and paints them as one chart. setData
 * averages each trace and hands both to the base class as targets, in a fixed order: series 0 is
 * the percent line, series 1 the plugged-in share. paintEvent reads the base's current values back
 * under the same indices. The window bounds stored by setData also give it the bucket length and
 * the time label on the left.
 */
#include "ui/common/battery_chart.h"

#include <QDateTime>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "ui/common/texts.h"

namespace vl {

BatteryChart::BatteryChart(QWidget* parent) : TweenedChart(2, parent)
{
    setMinimumHeight(200);
}

BatteryChart::~BatteryChart() = default;

void BatteryChart::setData(const std::vector<TracePoint>& percent, const std::vector<TracePoint>& plugged,
                           std::int64_t from, std::int64_t to)
{
    from_ = from;
    to_ = to;
    const std::vector<double> a = bucketAverages(percent, from, to, kBuckets);
    const std::vector<double> b = bucketAverages(plugged, from, to, kBuckets);
    setTargets({QVector<double>(a.begin(), a.end()), QVector<double>(b.begin(), b.end())});
}

void BatteryChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 40 on the left leaves room for the 34-wide percent labels; the 22 left over at the
    // bottom holds the time labels, 16 high after a gap of 4.
    const QRectF plot(40.0, 8.0, width() - 48.0, height() - 30.0);
    const QColor text = palette().color(QPalette::Text);
    const QColor grid = palette().color(QPalette::Mid);
    const QColor line(0x2F, 0x81, 0xC7);
    const QColor band(0x2D, 0xA4, 0x4E);

    if (!hasData()) {
        p.setPen(text);
        p.drawText(plot, Qt::AlignCenter, emptyText);
        return;
    }

    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);

    for (int v : {0, 50, 100}) {
        // Screen y grows downwards, so the value is subtracted from the bottom edge: in a widget
        // 230 high the plot is 200 high, and 50% lands at 8 + 200 - 100 = 108.
        const double y = plot.top() + plot.height() - v * plot.height() / 100.0;
        p.setPen(QPen(grid, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.left() + plot.width(), y));
        p.setPen(text);
        p.drawText(QRectF(0, y - 8, 34, 16), Qt::AlignRight | Qt::AlignVCenter, num(v, 0) + "%");
    }

    p.setPen(text);
    const QRectF labels(plot.left(), plot.top() + plot.height() + 4, plot.width(), 16);
    const QRectF leftHalf(labels.left(), labels.top(), labels.width() / 2, labels.height());
    const QRectF rightHalf(labels.left() + labels.width() / 2, labels.top(), labels.width() / 2,
                           labels.height());
    p.drawText(leftHalf, Qt::AlignLeft | Qt::AlignVCenter,
               QDateTime::fromSecsSinceEpoch(from()).toString(QStringLiteral("HH:mm")));
    p.drawText(rightHalf, Qt::AlignRight | Qt::AlignVCenter, T("chart.now"));

    // Seconds covered by one bucket, needed to measure gaps in time: a 24-hour window gives 86400
    // / 240 = 360.
    const double bucketS = static_cast<double>(to() - from()) / kBuckets;
    QVector<QPointF> points;
    QVector<bool> valid;
    chartPoints(bridgeShortGaps(series(0).cur, bucketS, kBridgeGapSeconds), plot, points, valid, 100.0);

    const QVector<double> plug = bridgeShortGaps(series(1).cur, bucketS, kBridgeGapSeconds);
    const int n = plug.size();
    if (n > 0) {
        // n points span n - 1 gaps, and each band is centred on its point, so the outer two reach
        // half a step past the plot. The small-n branch keeps a single point from dividing by
        // zero.
        const double step = n >= 3 ? plot.width() / (n - 1) : plot.width();
        for (int i = 0; i < n; ++i) {
            const double v = plug[i];
            // Written as a negated test so that NaN is skipped too; v <= 0 would let it through to
            // the integer cast below.
            if (!(v > 0)) continue;
            QColor c = band;
            // Opacity follows the plugged-in share of the bucket: 0.5 gives alpha 35, and a full
            // bucket gives the cap of 70.
            c.setAlpha(std::clamp(static_cast<int>(v * 70), 0, 70));
            p.fillRect(QRectF(plot.left() + i * step - step / 2, plot.top(), step, plot.height()), c);
        }
    }

    // Painted after the bands so that the line and its fill lie on top of them.
    const QPainterPath path = smoothPath(points, valid);
    if (!path.isEmpty()) {
        QColor f = line;
        f.setAlpha(56);
        p.fillPath(fillUnder(points, valid, plot.top() + plot.height()), f);
        p.setPen(QPen(line, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
}

}  // namespace vl
