/*
 * Paints noise levels with QPainter in three widgets that share small pen and colour helpers. Each
 * paintEvent derives its geometry afresh from the current width and height, maps decibels linearly
 * to pixels through a local lambda, and draws back to front: bands or guide lines first, then
 * labels and data. Values outside a widget's scale are clamped to its edge, so data never lands
 * outside the plot. Nothing is cached between paints, so a changed member shows with the next
 * repaint.
 */
#include "ui/pages/noise_widgets.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTime>

#include <algorithm>

#include "ui/common/texts.h"

namespace vl {
namespace {

// Square caps extend a line by half the pen width past both ends; callers that want another join
// change the returned pen.
QPen linePen(const QColor& color, qreal width, Qt::PenStyle style = Qt::SolidLine) {
    QPen pen(color, width, style, Qt::SquareCap, Qt::BevelJoin);
    return pen;
}

// Alpha here is an integer from 0 to 255; withAlphaF takes a fraction from 0 to 1.
QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

QColor withAlphaF(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Levels below 2 share the ok colour, and anything from 3 up is bad, so an unexpected higher level
// still shows as the worst.
QColor levelColor(int level, const Palette& p) {
    if (level >= 3) return p.bad;
    if (level == 2) return p.warn;
    return p.ok;
}

}  // namespace

// ---------------------------------------------------------------- gauge

NoiseGauge::NoiseGauge(QWidget* parent) : QWidget(parent) { setMinimumHeight(40); }

void NoiseGauge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal w = width();
    // 30 dB falls on the left edge and 90 dB on the right: with a width of 600, 55 dB gives 25 *
    // 600 / 60 = 250.
    auto x = [w](double d) { return (d - 30.0) * w / 60.0; };

    struct Band {
        double from, to;
        QColor color;
    };
    // The bands must touch and together span 30 to 90, or the bar shows gaps. The second is a
    // lighter ok colour to set it apart from the first.
    const Band bands[] = {{30, 40, palette.ok},
                          {40, 55, palette.ok.lighter(130)},
                          {55, 70, palette.warn},
                          {70, 90, palette.bad}};
    for (const Band& b : bands) p.fillRect(QRectF(x(b.from), 4, x(b.to) - x(b.from), 12), withAlpha(b.color, 150));

    p.setPen(linePen(palette.muted, 1));
    struct Tick {
        double d;
        Qt::Alignment align;
    };
    const Tick ticks[] = {{30, Qt::AlignLeft}, {40, Qt::AlignHCenter}, {55, Qt::AlignHCenter},
                          {70, Qt::AlignHCenter}, {90, Qt::AlignRight}};
    for (const Tick& t : ticks) {
        // Centres a 40 pixel label box on its tick, then pushes it back inside the widget. At
        // width 600 the box for 90 dB would start at 580 and is moved to 560; the end labels are
        // aligned outwards to match.
        const qreal left = std::min(w - 40.0, std::max(0.0, x(t.d) - 20.0));
        QString text = num(t.d, 0);
        if (t.d == 90) text += QStringLiteral(" dB");
        p.drawText(QRectF(left, 18, 40, 16), int(t.align | Qt::AlignVCenter), text);
    }

    // A negative value means no reading. Other values are clamped, so 12 dB puts the marker at the
    // left end instead of off the widget.
    if (value >= 0) {
        const qreal mx = x(std::clamp(value, 30.0, 90.0));
        p.setPen(linePen(palette.text, 3));
        p.drawLine(QPointF(mx, 1), QPointF(mx, 19));
    }
}

// ---------------------------------------------------------------- live strip

LiveStrip::LiveStrip(QWidget* parent) : QWidget(parent) { setMinimumHeight(150); }

void LiveStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal w = width();
    const qreal h = height();
    const qreal left = 58;
    const qreal right = w - 8;
    // Equals right - left, the 58 and 8 pixel margins taken together; likewise ph is the height
    // less 6 pixels above and 46 below. Change a margin and its sum together.
    const qreal pw = w - 66;
    const qreal bottom = h - 46;
    const qreal ph = h - 52;
    // Pixel rows grow downwards, so louder is a smaller y. At height 150, bottom is 104 and ph 98,
    // which puts 60 dB at 104 - 30 * 98 / 60 = 55.
    auto y = [&](double d) { return bottom - (std::min(std::max(d, 30.0), 90.0) - 30.0) * ph / 60.0; };

    struct Band {
        double from, to;
        QColor color;
    };
    const Band bands[] = {{30, 40, palette.ok}, {40, 55, palette.ok}, {55, 70, palette.warn}, {70, 90, palette.bad}};
    // The band's louder end is its top edge, so y(b.to) comes first and the height stays positive.
    for (const Band& b : bands) p.fillRect(QRectF(left, y(b.to), pw, y(b.from) - y(b.to)), withAlphaF(b.color, 0.16));

    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);

    for (double d : {40.0, 55.0, 70.0}) {
        p.setPen(linePen(palette.subtle, 1, Qt::DashLine));
        p.drawLine(QPointF(left, y(d)), QPointF(right, y(d)));
        p.setPen(linePen(palette.muted, 1));
        p.drawText(QRectF(0, y(d) - 8, 52, 16), int(Qt::AlignRight | Qt::AlignVCenter),
                   num(d, 0) + QStringLiteral(" dB"));
    }

    const std::size_t n = values.size();
    // A line needs two points; with fewer the strip shows its scale and legend alone.
    if (n >= 2) {
        const std::size_t m = std::min<std::size_t>(n, 100);
        const std::size_t first = n - m;
        QPainterPath path;
        for (std::size_t k = 0; k < m; ++k) {
            // The newest value is pinned to the right edge and older ones step left by pw / 99,
            // since 100 points have 99 gaps. A short history therefore grows in from the right:
            // with pw 396, three values sit 8, 4 and 0 pixels from the edge.
            const QPointF pt(right - qreal(m - 1 - k) * pw / 99.0, y(values[first + k]));
            if (k == 0)
                path.moveTo(pt);
            else
                path.lineTo(pt);
        }
        QPen pen = linePen(palette.accent, 2);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }

    p.setPen(linePen(palette.muted, 1));
    p.drawText(QRectF(left, h - 43, 160, 16), int(Qt::AlignLeft | Qt::AlignVCenter), T("noise.live.past"));
    p.drawText(QRectF(w - 168, h - 43, 160, 16), int(Qt::AlignRight | Qt::AlignVCenter), T("noise.live.now"));

    // Measures with the same 11 pixel font the painter uses, so the legend items are spaced by
    // their real text widths.
    const QFontMetrics fm(font);
    const struct {
        const char* key;
        QColor color;
    } legend[] = {{"noise.lvl.quiet", palette.ok},
                  {"noise.lvl.normal", palette.ok},
                  {"noise.lvl.loud", palette.warn},
                  {"noise.lvl.very", palette.bad}};
    qreal x = left;
    for (const auto& item : legend) {
        const QString text = T(item.key);
        p.setPen(Qt::NoPen);
        p.setBrush(item.color);
        p.drawEllipse(QRectF(x, h - 12, 8, 8));
        p.setBrush(Qt::NoBrush);
        // The dot was drawn without an outline; text needs a pen again or it would not appear.
        p.setPen(linePen(palette.muted, 1));
        p.drawText(QPointF(x + 12, h - 4), text);
        // Of the 26 pixels, 12 are the text's offset from its dot and 14 the gap before the next
        // item.
        x += fm.horizontalAdvance(text) + 26;
    }
}

// ---------------------------------------------------------------- day chart

NoiseDots::NoiseDots(QWidget* parent) : QWidget(parent) { setMinimumHeight(110); }

void NoiseDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal w = width();
    const qreal h = height();
    const qreal left = 8;
    const qreal right = w - 8;
    const qreal bottom = h - 18;
    const qreal pw = w - 16;
    const qreal ph = h - 24;
    const QRectF plot(left, 6, pw, ph);
    // This scale starts at 20 dB, not 30 as in the other two widgets. At height 110, 55 dB gives
    // 92 - 35 * 86 / 70 = 49.
    auto y = [&](double d) { return bottom - (std::min(std::max(d, 20.0), 90.0) - 20.0) * ph / 70.0; };

    p.setPen(linePen(palette.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);

    p.setPen(linePen(palette.subtle, 1, Qt::DashLine));
    p.drawLine(QPointF(left, y(40)), QPointF(right, y(40)));
    p.setPen(linePen(palette.warn, 1, Qt::DashLine));
    p.drawLine(QPointF(left, y(55)), QPointF(right, y(55)));

    p.setPen(linePen(palette.muted, 1));
    p.drawText(QRectF(8, bottom + 2, 40, 14), int(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("00:00"));
    p.drawText(QRectF(w - 48, bottom + 2, 40, 14), int(Qt::AlignRight | Qt::AlignVCenter), QStringLiteral("24:00"));

    if (results.empty()) {
        // In the band between the plot's top edge and the upper dashed line,
        // the widest one no line crosses, so no line strikes the text out. It
        // wraps within the band, or is cut short on one line where two lines
        // would not fit.
        const QRectF band(left + 4, 6 + 2, pw - 8, y(55) - 6 - 4);
        const QFontMetricsF fm(font());
        const int flags = int(Qt::AlignCenter | Qt::TextWordWrap);
        if (fm.boundingRect(band, flags, emptyText).height() <= band.height())
            p.drawText(band, flags, emptyText);
        else
            p.drawText(band, Qt::AlignCenter, fm.elidedText(emptyText, Qt::ElideRight, band.width()));
        return;
    }

    p.setPen(Qt::NoPen);
    for (const NoiseResult& r : results) {
        // Local wall-clock time gives the position and the date is ignored: 18:00 is 64800 / 86400
        // = 0.75 of the plot width.
        const QTime t = QDateTime::fromSecsSinceEpoch(r.t).time();
        const double f = (t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0;
        p.setBrush(levelColor(noiseLevelOf(r.avgDb), palette));
        p.drawEllipse(QPointF(left + f * pw, y(r.avgDb)), 5, 5);
    }
}

}  // namespace vl
