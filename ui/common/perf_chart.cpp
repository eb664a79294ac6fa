#include "ui/common/perf_chart.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "engine/trace.h"

namespace vl {

namespace {

struct Lane {
    double PerfSample::*field;
    const char* unit;
    double scaleMax;
    double limit;  // 0: no limit line
    QRgb colour;   // 0: the own-usage colour
    int weight;
};

constexpr int kWeightSum = 172;

const Lane kLaneTable[PerfChart::kLanes] = {
    {&PerfSample::cpu, "%", 100.0, 0.0, 0xFF2F81C7, 40},
    {&PerfSample::ram, "%", 100.0, 0.0, 0xFF2DA44E, 32},
    {&PerfSample::disk, "%", 100.0, 0.0, 0xFFA68B5B, 22},
    {&PerfSample::temp, " \u00B0C", 100.0, 0.0, 0xFFD97757, 22},
    {&PerfSample::ownCpu, "%", 1.0, 0.3, 0, 28},
    {&PerfSample::ownMb, " MB", 100.0, 80.0, 0, 28},
};

}  // namespace

PerfChart::PerfChart(QWidget* parent) : TweenedChart(kLanes, parent)
{
    setMinimumHeight(190);
}

PerfChart::~PerfChart() = default;

void PerfChart::setBackground(const QColor& colour)
{
    if (colour == background_) return;
    background_ = colour;
    applyOpacity();
    update();
}

void PerfChart::applyOpacity()
{
    setAttribute(Qt::WA_OpaquePaintEvent, background_.isValid() && background_.alpha() == 255);
}

bool PerfChart::event(QEvent* event)
{
    const bool done = TweenedChart::event(event);
    // A style sheet's transparent background clears the attribute when it
    // polishes the widget.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange) applyOpacity();
    return done;
}

void PerfChart::setLabels(const QString& heading, const QString& cpuSub, const QString& tempName,
                          const QString& diskName, const QString& tempSub, const QString& ownCpuSub,
                          const QString& ownRamSub)
{
    heading_ = heading;
    cpuSub_ = cpuSub;
    tempName_ = tempName;
    diskName_ = diskName;
    tempSub_ = tempSub;
    ownCpuSub_ = ownCpuSub;
    ownRamSub_ = ownRamSub;
    update();
}

void PerfChart::setData(const std::vector<PerfSample>& samples, std::int64_t from, std::int64_t to)
{
    from_ = from;
    to_ = to;
    latest.fill(-1.0);
    std::vector<QVector<double>> targets;
    targets.reserve(kLanes);
    std::vector<TracePoint> points;
    points.reserve(samples.size());
    for (int lane = 0; lane < kLanes; ++lane) {
        points.clear();
        for (const PerfSample& s : samples) {
            const double v = s.*kLaneTable[lane].field;
            if (!(v >= 0)) continue;  // negative: not measured; NaN too
            points.push_back({s.t, v});
            latest[static_cast<size_t>(lane)] = v;
        }
        const std::vector<double> b = bucketAverages(points, from, to, kBuckets);
        targets.emplace_back(b.begin(), b.end());
    }
    setTargets(targets);
}

QString PerfChart::valueText(int lane, double value)
{
    if (lane < 0 || lane >= kLanes) return QString();
    if (!(value >= 0)) return QStringLiteral("\u2014");
    // QString::number ignores the locale: these figures keep a decimal point
    // in both languages.
    const QString figure = lane == 4 ? QString::number(value, 'f', 1)
                                     : QString::number(static_cast<qlonglong>(std::llround(value)));
    return figure + QString::fromUtf8(kLaneTable[lane].unit);
}

void PerfChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!hasData()) {
        if (background_.isValid()) p.fillRect(rect(), background_);
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(rect(), Qt::AlignCenter, emptyText);
        return;
    }

    // A tween draws the chart some ten times over and its rounded frames
    // are the dearest part: over a known background they are drawn once into
    // a picture. Texts are not, as glyphs laid on a picture and on the window
    // may differ by a shade. A fractional pixel ratio could not lay the
    // picture on exactly.
    const qreal dpr = devicePixelRatioF();
    if (background_.isValid() && background_.alpha() == 255 && dpr == std::floor(dpr)) {
        const Frames now{size(), dpr, background_, palette().color(QPalette::Mid)};
        if (!(now == frames_) || framesPicture_.isNull()) {
            frames_ = now;
            framesPicture_ = QPixmap(size() * dpr);
            framesPicture_.setDevicePixelRatio(dpr);
            framesPicture_.fill(background_);
            QPainter d(&framesPicture_);
            d.setRenderHint(QPainter::Antialiasing);
            drawFrames(d);
        }
        p.drawPixmap(0, 0, framesPicture_);
    } else {
        if (background_.isValid()) p.fillRect(rect(), background_);
        drawFrames(p);
    }
    drawTexts(p);
    drawCurves(p);
}

namespace {

// Where each lane sits in a chart of height h: its top and its plot.
struct LaneBox {
    int y;
    QRectF plot;
};

std::array<LaneBox, PerfChart::kLanes> laneBoxes(int w, int h)
{
    const int H = std::max(h, 164);
    const int A = H - 44;
    std::array<LaneBox, PerfChart::kLanes> out{};
    int y = 2;
    for (int lane = 0; lane < PerfChart::kLanes; ++lane) {
        if (lane == 4) y += 20;  // the heading of the own lanes
        int r = kLaneTable[lane].weight * A / kWeightSum;
        if (r < 19) r = 18;
        out[static_cast<size_t>(lane)] = {y, QRectF(116, y + 1, w - 120, r - 3)};
        y += r;
    }
    return out;
}

}  // namespace

// The line over the own lanes' heading and each plot's frame.
void PerfChart::drawFrames(QPainter& p) const
{
    const QColor mid = palette().color(QPalette::Mid);
    const auto boxes = laneBoxes(width(), height());
    p.setPen(QPen(mid, 1, Qt::SolidLine));
    const int hy = boxes[4].y - 20;
    p.drawLine(QPointF(0, hy + 2), QPointF(width(), hy + 2));
    p.setPen(QPen(mid, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    for (const LaneBox& b : boxes) p.drawRoundedRect(b.plot, 3, 3);
}

// The heading, each lane's value, name and sub-label, and the caption: none
// of them reaches into a plot or onto a frame.
void PerfChart::drawTexts(QPainter& p) const
{
    const QColor text = palette().color(QPalette::Text);
    const QColor placeholder = palette().color(QPalette::PlaceholderText);
    const int w = width();
    const int h = height();
    const int A = std::max(h, 164) - 44;
    QFont base = p.font();
    base.setPixelSize(12);
    QFont bold = base;
    bold.setWeight(QFont::Bold);
    QFont small = base;
    small.setPixelSize(10);

    const QString names[kLanes] = {QStringLiteral("CPU"), QStringLiteral("RAM"), diskName_,
                                   tempName_,            QStringLiteral("CPU"), QStringLiteral("RAM")};
    const QString subs[kLanes] = {cpuSub_, QString(), QString(), tempSub_, ownCpuSub_, ownRamSub_};

    const auto boxes = laneBoxes(w, h);
    for (int lane = 0; lane < kLanes; ++lane) {
        const Lane& L = kLaneTable[lane];
        const int y = boxes[static_cast<size_t>(lane)].y;
        if (lane == 4) {
            p.setFont(bold);
            p.setPen(text);
            p.drawText(QRectF(0, y - 16, w, 16), Qt::AlignLeft | Qt::AlignVCenter, heading_);
        }

        const QString value = valueText(lane, latest[static_cast<size_t>(lane)]);
        p.setFont(bold);
        p.setPen(text);
        p.drawText(QRectF(0, y, 116, 16), Qt::AlignLeft | Qt::AlignVCenter, value);
        const double valueWidth = QFontMetricsF(bold).horizontalAdvance(value + QStringLiteral("  "));

        p.setFont(base);
        p.drawText(QRectF(valueWidth, y, 116 - valueWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   names[lane]);

        if (L.weight * A >= 5504 && !subs[lane].isEmpty()) {
            p.setFont(small);
            p.setPen(placeholder);
            const QString elided = QFontMetricsF(small).elidedText(subs[lane], Qt::ElideRight, 112);
            p.drawText(QRectF(0, y + 16, 112, 14), Qt::AlignLeft | Qt::AlignVCenter, elided);
        }
    }

    p.setFont(base);
    p.setPen(placeholder);
    p.drawText(QRectF(0, h - 16, w - 4, 16), Qt::AlignRight | Qt::AlignVCenter, caption);
}

// The curves lie inside the plots, clear of every text, so drawing them after
// all the frames gives the same picture as lane by lane.
void PerfChart::drawCurves(QPainter& p) const
{
    const double bucketS = static_cast<double>(to_ - from_) / kBuckets;
    const auto boxes = laneBoxes(width(), height());
    QVector<QPointF> points;
    QVector<bool> valid;
    for (int lane = 0; lane < kLanes; ++lane) {
        const Lane& L = kLaneTable[lane];
        const QColor colour = L.colour ? QColor::fromRgb(L.colour) : selfColor;
        const QRectF& plot = boxes[static_cast<size_t>(lane)].plot;
        chartPoints(bridgeShortGaps(series(lane).cur, bucketS, kBridgeGapSeconds), plot, points, valid,
                    L.scaleMax);
        const QPainterPath path = smoothPath(points, valid);
        if (!path.isEmpty()) {
            QColor f = colour;
            f.setAlpha(80);
            p.fillPath(fillUnder(points, valid, plot.bottom()), f);
            p.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        }

        if (L.limit > 0) {
            const double ly = plot.bottom() - L.limit * plot.height() / L.scaleMax;
            p.setPen(QPen(colour, 1, Qt::DashLine, Qt::SquareCap, Qt::BevelJoin));
            p.drawLine(QPointF(plot.left(), ly), QPointF(plot.right(), ly));
        }
    }
}

}  // namespace vl
