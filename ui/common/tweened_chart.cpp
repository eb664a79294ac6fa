/*
 * Eases a set of curves from what is on screen to new values and turns values into drawable paths.
 * setTargets() stores the goal in to and the starting point in from; an accepted animation tick
 * then makes onTween() write the blend to cur and schedule a repaint. NaN marks a missing value
 * throughout and becomes a false flag in chartPoints(), which the path functions read as a break
 * in the line.
 */
#include "ui/common/tweened_chart.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace vl {

namespace {

bool hasValue(const QVector<double>& v)
{
    return std::any_of(v.cbegin(), v.cend(), [](double x) { return !std::isnan(x); });
}

// NaN never equals anything, so a series holding one only counts as equal
// when it is the very same data.
bool sameTargets(const QVector<double>& a, const QVector<double>& b)
{
    if (a.isSharedWith(b)) return true;
    if (a.size() != b.size()) return false;
    for (int i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i])) return false;
    }
    return true;
}

}  // namespace

TweenedChart::TweenedChart(int seriesCount, QWidget* parent)
    : QWidget(parent), series_(static_cast<size_t>(std::max(0, seriesCount))),
      anim_(new QVariantAnimation(this))
{
    anim_->setDuration(300);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    anim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // Each repaint draws every curve anew: ~25 frames a second look as
        // smooth for a 300 ms ease and cost half of the screen's rate.
        const int t = anim_->currentTime();
        const int frame = t / kFrameMs;
        // Ticks within the frame already shown are dropped, but the last one passes regardless, so
        // the curves end on their targets.
        if (frame == frameShown_ && t < anim_->duration()) return;
        frameShown_ = frame;
        onTween(v.toDouble());
    });
}

TweenedChart::~TweenedChart() = default;

void TweenedChart::setTargets(const std::vector<QVector<double>>& targets)
{
    const size_t n = std::min(targets.size(), series_.size());
    bool allSame = true;
    for (size_t i = 0; i < n && allSame; ++i) {
        allSame = sameTargets(series_[i].to, targets[i]);
    }
    // Without data the early return is not taken, so empty or all-NaN targets still lead to a
    // repaint.
    if (allSame && hasData()) return;

    for (size_t i = 0; i < n; ++i) {
        Series& s = series_[i];
        s.to = targets[i];
        // Starting from cur lets new targets arrive mid-animation without a jump. With a different
        // length the points no longer correspond, so the new values show at once.
        s.from = s.cur.size() == s.to.size() ? s.cur : s.to;
        s.cur = s.from;
    }
    anim_->stop();
    // No frame has number -1, so the first tick of the new run gets through.
    frameShown_ = -1;
    if (isVisible()) {
        anim_->start();
    } else {
        onTween(1.0);
    }
}

void TweenedChart::onTween(double x)
{
    for (Series& s : series_) {
        if (s.from.size() != s.to.size()) {
            s.cur = s.to;
            continue;
        }
        const int n = s.to.size();
        s.cur.resize(n);
        for (int i = 0; i < n; ++i) {
            const double a = s.from[i];
            const double b = s.to[i];
            // Halfway from 20 to 60 gives 40. If either end is NaN the target applies at once, so
            // gaps open and close without a blend.
            s.cur[i] = (std::isnan(a) || std::isnan(b)) ? b : (b - a) * x + a;
        }
    }
    update();
}

bool TweenedChart::hasData() const
{
    return std::any_of(series_.cbegin(), series_.cend(), [](const Series& s) { return hasValue(s.to); });
}

// Fills points and valid with one entry for each value, NaN included, so indexes stay aligned.
// maxValue must be above zero. In a plot with top 10 and height 50, the value 25 of 100 gives y
// 47.5.
void chartPoints(const QVector<double>& values, const QRectF& plot, QVector<QPointF>& points,
                 QVector<bool>& valid, double maxValue)
{
    const int n = values.size();
    points.resize(n);
    valid.resize(n);
    const double x0 = plot.left();
    const double y0 = plot.top();
    const double w = plot.width();
    const double h = plot.height();
    for (int i = 0; i < n; ++i) {
        const double v = values[i];
        const double px = n == 1 ? x0 : x0 + i * w / (n - 1);
        valid[i] = !std::isnan(v);
        const double c = std::isnan(v) ? 0.0 : std::clamp(v, 0.0, maxValue);
        points[i] = QPointF(px, y0 + h - c * h / maxValue);
    }
}

QVector<double> bridgeShortGaps(const QVector<double>& values, double bucketSeconds,
                                double maxGapSeconds)
{
    QVector<double> out = values;
    if (!(bucketSeconds > 0)) return out;
    int prev = -1;
    for (int i = 0; i < out.size(); ++i) {
        if (std::isnan(out[i])) continue;
        // With 60 s buckets and a limit of 180 s, 10, NaN, NaN, 40 becomes 10, 20, 30, 40; one
        // more NaN makes 240 s and stays open. Gaps at either end of the series have no second
        // value and are left alone.
        if (prev >= 0 && i - prev > 1 && (i - prev) * bucketSeconds <= maxGapSeconds) {
            const double a = out[prev];
            const double b = out[i];
            for (int k = prev + 1; k < i; ++k) {
                out[k] = a + (b - a) * (k - prev) / (i - prev);
            }
        }
        prev = i;
    }
    return out;
}

namespace {

// Calls f(s, e) for each run of consecutive valid points, s..e inclusive.
template <typename F>
void forEachRun(const QVector<bool>& valid, int n, F f)
{
    int i = 0;
    while (i < n) {
        if (!valid[i]) {
            ++i;
            continue;
        }
        int e = i;
        while (e + 1 < n && valid[e + 1]) ++e;
        f(i, e);
        i = e + 1;
    }
}

// Adds the smooth curve of the run s..e to path, which already stands at point s.
void addRun(QPainterPath& path, const QVector<QPointF>& points, int s, int e)
{
    for (int k = s; k < e; ++k) {
        // At the ends of a run the end point stands in for the missing neighbour, so nothing
        // across a gap bends the curve.
        const QPointF p0 = k > s ? points[k - 1] : points[k];
        const QPointF p1 = points[k];
        const QPointF p2 = points[k + 1];
        const QPointF p3 = k + 2 <= e ? points[k + 2] : points[k + 1];
        // A Catmull-Rom segment written as a cubic Bezier: adjoining segments share a tangent at
        // their common point. The curve passes through the points but can swing slightly beyond
        // them.
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
}

}  // namespace

QPainterPath smoothPath(const QVector<QPointF>& points, const QVector<bool>& valid)
{
    QPainterPath path;
    forEachRun(valid, std::min(points.size(), valid.size()), [&](int s, int e) {
        path.moveTo(points[s]);
        addRun(path, points, s, e);
    });
    return path;
}

QPainterPath fillUnder(const QVector<QPointF>& points, const QVector<bool>& valid, double baseline)
{
    QPainterPath fill;
    forEachRun(valid, std::min(points.size(), valid.size()), [&](int s, int e) {
        if (e == s) return;  // a lone point has no area under it
        fill.moveTo(points[s].x(), baseline);
        fill.lineTo(points[s]);
        // The same curve as in smoothPath(), so the edge of the fill follows the line exactly.
        addRun(fill, points, s, e);
        fill.lineTo(points[e].x(), baseline);
        fill.closeSubpath();
    });
    return fill;
}

}  // namespace vl
