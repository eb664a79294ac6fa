/*
 * Makes square pixmaps with three device pixels per logical pixel, and paints the wheel picture.
 * Both pixmap functions start from a cleared canvas, paint in raw device pixels and set the device
 * pixel ratio last. One recolours a stored skin picture, the other strokes shapes given as
 * fractions of the side. The widget loads its picture once when built and only draws it
 * afterwards.
 */
#include "ui/common/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <QString>
#include <cstring>

#include "ui/common/skin_resources.h"

namespace vl {

namespace {

// Must agree with the factor 3 used for the canvas sides: size 20 gives 60 device pixels, shown as
// 20 logical ones.
constexpr qreal kRatio = 3.0;

QPixmap transparentCanvas(int side)
{
    QPixmap canvas(side, side);
    // A new QPixmap holds undefined pixels, so without this fill the unpainted parts would show
    // garbage.
    canvas.fill(Qt::transparent);
    return canvas;
}

}  // namespace

QPixmap tinted(const char* name, const QColor& colour, int size)
{
    initSkinResources();
    const int side = size > 0 ? size * 3 : 0;
    if (side == 0) {
        return QPixmap();
    }
    QPixmap canvas = transparentCanvas(side);
    const QPixmap picture(QStringLiteral(":/skin/%1.png").arg(QString::fromLatin1(name ? name : "")));
    if (!picture.isNull()) {
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        // The picture is stretched to the full square, so one that is not square loses its
        // proportions.
        p.drawPixmap(canvas.rect(), picture);
        // Keep each pixel's alpha and give it the one colour.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        // The colour's own alpha multiplies in as well: alpha 128 over a pixel of alpha 128 leaves
        // about 64.
        p.fillRect(canvas.rect(), colour);
    }
    // Set only after painting: a painter opened at ratio 3 would scale coordinates by 3 and push
    // the drawing past the canvas.
    canvas.setDevicePixelRatio(kRatio);
    return canvas;
}

QPixmap cfgSymbol(const char* name, const QColor& colour, int size)
{
    const qreal s = size * 3.0;
    const int side = static_cast<int>(s);
    if (side <= 0) {
        return QPixmap();
    }
    QPixmap canvas = transparentCanvas(side);
    // strcmp must not get a null pointer, so a null name counts as an unknown symbol.
    const char* n = name ? name : "";
    const auto is = [n](const char* want) { return std::strcmp(n, want) == 0; };
    // Coordinates are fractions of the side: at size 20, s is 60 and x = 0.14 lands at 8.4.
    const auto R = [s](qreal x, qreal y, qreal w, qreal h) { return QRectF(x * s, y * s, w * s, h * s); };
    const auto P = [s](qreal x, qreal y) { return QPointF(x * s, y * s); };
    constexpr int deg = 16;  // QPainter arc angles are in sixteenths of a degree

    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour, 0.075 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);

    if (is("theme")) {
        p.drawEllipse(R(0.14, 0.14, 0.72, 0.72));
        p.setBrush(colour);
        // Negative spans run clockwise, so this fills the right half, from the top round to the
        // bottom.
        p.drawChord(R(0.14, 0.14, 0.72, 0.72), 90 * deg, -180 * deg);
        p.setBrush(Qt::NoBrush);
    } else if (is("bell")) {
        QPainterPath path;
        path.moveTo(P(0.27, 0.68));
        path.lineTo(P(0.27, 0.46));
        // The arc's box has its middle at 0.20 + 0.26 = 0.46, where the left side ends, so the
        // outline joins without a step.
        path.arcTo(R(0.27, 0.20, 0.46, 0.52), 180, -180);
        path.lineTo(P(0.73, 0.68));
        p.drawPath(path);
        p.drawLine(P(0.18, 0.68), P(0.82, 0.68));
        p.drawArc(R(0.42, 0.74, 0.16, 0.14), 180 * deg, 180 * deg);
    } else if (is("heat")) {
        p.drawRoundedRect(R(0.41, 0.12, 0.18, 0.58), 0.09 * s, 0.09 * s);
        p.setBrush(colour);
        p.drawEllipse(R(0.36, 0.64, 0.28, 0.28));
        p.setBrush(Qt::NoBrush);
    } else if (is("mic")) {
        p.drawRoundedRect(R(0.36, 0.12, 0.28, 0.46), 0.14 * s, 0.14 * s);
        QPainterPath path;
        path.moveTo(P(0.24, 0.48));
        path.arcTo(R(0.24, 0.26, 0.52, 0.44), 180, 180);
        p.drawPath(path);
        p.drawLine(P(0.5, 0.70), P(0.5, 0.84));
        p.drawLine(P(0.36, 0.86), P(0.64, 0.86));
    } else if (is("data")) {
        p.drawEllipse(R(0.2, 0.16, 0.6, 0.22));
        p.drawLine(P(0.2, 0.27), P(0.2, 0.73));
        p.drawLine(P(0.8, 0.27), P(0.8, 0.73));
        // A positive span from 180 degrees draws the lower half only. The last arc's ends lie at
        // 0.62 + 0.11 = 0.73, meeting the side lines.
        p.drawArc(R(0.2, 0.42, 0.6, 0.22), 180 * deg, 180 * deg);
        p.drawArc(R(0.2, 0.62, 0.6, 0.22), 180 * deg, 180 * deg);
    } else if (is("machine")) {
        p.drawRoundedRect(R(0.14, 0.18, 0.72, 0.48), 0.05 * s, 0.05 * s);
        p.drawLine(P(0.5, 0.66), P(0.5, 0.82));
        p.drawLine(P(0.34, 0.84), P(0.66, 0.84));
    }
    // Ended by hand, as the painter would otherwise still be active on the canvas while its ratio
    // changes and it is returned.
    p.end();
    canvas.setDevicePixelRatio(kRatio);
    return canvas;
}

WheelEmblem::WheelEmblem(QWidget* parent) : QWidget(parent)
{
    initSkinResources();
    emblem_.load(QStringLiteral(":/skin/wheel.png"));
    setFixedSize(68, 68);
}

WheelEmblem::~WheelEmblem() = default;

void WheelEmblem::paintEvent(QPaintEvent* /*event*/)
{
    // After a failed load the widget stays blank but still takes up its fixed size.
    if (emblem_.isNull()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawPixmap(rect(), emblem_);
}

}  // namespace vl
