#pragma once
// The base of the windows' time charts: a fixed number of value series whose
// points animate, in 300 ms, from what is on screen to new targets. NaN marks
// a missing value. Also the point mapping and curve smoothing the charts share.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <vector>

class QVariantAnimation;

namespace vl {

class TweenedChart : public QWidget {
public:
    struct Series {
        QVector<double> from;  // values when the current animation started
        QVector<double> to;    // target values
        QVector<double> cur;   // values on screen
    };

    TweenedChart(int seriesCount, QWidget* parent = nullptr);
    ~TweenedChart() override;

    // One vector per series, in series order. The same targets again leave a
    // running animation alone; otherwise every series animates from what is
    // shown (or jumps, when the length changed). A hidden chart shows its
    // targets at once.
    void setTargets(const std::vector<QVector<double>>& targets);

    // Recomputes the shown values at animation progress 0..1 and repaints.
    void onTween(double progress);

    // The animation's ticks come at the screen's rate; the chart is drawn
    // again at most once per this many ms of it, and at its end.
    static constexpr int kFrameMs = 40;

    // Whether any series' targets hold a value.
    bool hasData() const;

    int seriesCount() const { return static_cast<int>(series_.size()); }
    const Series& series(int i) const { return series_[static_cast<size_t>(i)]; }
    QVariantAnimation* animation() const { return anim_; }

    // Shown when there is nothing to draw; owners write it and repaint.
    QString emptyText;

private:
    std::vector<Series> series_;
    QVariantAnimation* anim_;
    int frameShown_ = -1;  // the kFrameMs step of the animation last drawn
};

// Maps values to positions across `plot`: the first at its left edge, the last
// at its right; maxValue at the top, 0 at the bottom, values clamped to that
// range. A NaN value is not valid and sits on the bottom edge.
void chartPoints(const QVector<double>& values, const QRectF& plot, QVector<QPointF>& points,
                 QVector<bool>& valid, double maxValue);

// A copy of bucket values in which each run of NaN between two values that lie
// at most maxGapSeconds apart (counted in buckets of bucketSeconds) is filled
// by a straight line between them. Samples come at most every 30 s, so with a
// short window most buckets are empty; without this a one-hour chart would
// break at every bucket and draw nothing. Longer gaps stay gaps.
QVector<double> bridgeShortGaps(const QVector<double>& values, double bucketSeconds,
                                double maxGapSeconds);

// The longest gap between samples that the charts draw across, as the trend
// chart does.
constexpr double kBridgeGapSeconds = 120.0;

// A smooth curve through each run of consecutive valid points; an invalid
// point breaks the line.
QPainterPath smoothPath(const QVector<QPointF>& points, const QVector<bool>& valid);

// The area under each run of smoothPath, closed down to `baseline` under that
// run's own span only: no area where there is no data (before the first
// value, in a gap), and no chord across a gap.
QPainterPath fillUnder(const QVector<QPointF>& points, const QVector<bool>& valid, double baseline);

}  // namespace vl
