// Draws every built-in picture of the window skin with QPainter: monochrome
// icons on transparent ground (the window recolours them), the wheel emblem,
// the wordmark and the header's cover landscape; and the program's icon for
// the desktop's icon theme, from the window's own drawing. Output is
// deterministic, so the committed files change only when the drawing does.

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>
#include <QTextStream>
#include <QtMath>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "ui/common/app_icon.h"

namespace {

// Icons are drawn on a 96-pixel canvas in unit coordinates; the window scales
// them to 18-26 logical pixels at three device pixels each.
constexpr int kIcon = 96;
// Line width as a share of the canvas side: 0.085 * 96 is about 8 pixels, which shrinks to about
// 1.5 logical pixels in an icon shown at 18.
constexpr qreal kStroke = 0.085;

QImage blank(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so without this fill the ground around a drawing
    // would be random instead of transparent.
    img.fill(Qt::transparent);
    return img;
}

// Scales unit coordinates, 0 to 1 with y growing downwards, by the side s: with s = 96, pt(0.5,
// 0.25) is pixel (48, 24). It refers to the painter and must not outlive it. pen() and fill()
// change the painter's state until the next such call, so their order within a drawing matters.
struct Unit {
    QPainter& p;
    qreal s;

    QPointF pt(qreal x, qreal y) const { return QPointF(x * s, y * s); }
    QRectF rc(qreal x, qreal y, qreal w, qreal h) const { return QRectF(x * s, y * s, w * s, h * s); }
    // Clears the brush as well, so closed shapes drawn after a fill() are outlines again. Ink
    // reaches half the width beyond the given coordinates, and round caps lengthen lines by as
    // much.
    void pen(qreal width = kStroke) const
    {
        p.setPen(QPen(Qt::black, width * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    // Without a pen a solid shape ends exactly at its given box and does not grow by half a
    // stroke.
    void fill() const
    {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
    }
    void line(qreal x1, qreal y1, qreal x2, qreal y2) const { p.drawLine(pt(x1, y1), pt(x2, y2)); }
    void circle(qreal cx, qreal cy, qreal r) const { p.drawEllipse(pt(cx, cy), r * s, r * s); }
    void round(qreal x, qreal y, qreal w, qreal h, qreal r) const { p.drawRoundedRect(rc(x, y, w, h), r * s, r * s); }
};

using IconDraw = std::function<void(const Unit&)>;

QImage icon(const IconDraw& draw)
{
    QImage img = blank(kIcon, kIcon);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const Unit u{p, static_cast<qreal>(kIcon)};
    draw(u);
    // Painting has to end before the image is handed out, as a painter must not stay active on an
    // image that goes away.
    p.end();
    return img;
}

void navOverview(const Unit& u)
{
    u.pen();
    // The squares run from 0.14 to 0.45 and from 0.55 to 0.86, which leaves equal outer margins
    // and a gap of 0.10.
    u.round(0.14, 0.14, 0.31, 0.31, 0.07);
    u.round(0.55, 0.14, 0.31, 0.31, 0.07);
    u.round(0.14, 0.55, 0.31, 0.31, 0.07);
    u.round(0.55, 0.55, 0.31, 0.31, 0.07);
}

void navMachine(const Unit& u)
{
    u.pen();
    u.round(0.18, 0.20, 0.64, 0.44, 0.05);
    u.line(0.08, 0.78, 0.92, 0.78);
}

void navBattery(const Unit& u)
{
    u.pen();
    u.round(0.08, 0.30, 0.72, 0.40, 0.08);
    u.fill();
    // The outline ends at x = 0.80 and half a stroke carries its ink to 0.8425, so the terminal
    // starting at 0.84 touches it without a gap.
    u.round(0.84, 0.41, 0.08, 0.18, 0.03);
    u.round(0.19, 0.41, 0.32, 0.18, 0.03);
}

void navNoise(const Unit& u)
{
    u.pen(0.09);
    const qreal xs[] = {0.16, 0.33, 0.50, 0.67, 0.84};
    const qreal hs[] = {0.18, 0.44, 0.68, 0.44, 0.18};
    for (int i = 0; i < 5; ++i) {
        // Bars are centred on y = 0.5: the tallest, 0.68, runs from 0.16 to 0.84 before its round
        // caps.
        u.line(xs[i], 0.5 - hs[i] / 2, xs[i], 0.5 + hs[i] / 2);
    }
}

// Angles run counter-clockwise from the right, as in drawArc(), hence the minus on y. The result
// is already in pixels: it goes straight to the painter, while u.line() would scale it a second
// time.
QPointF onCircle(const Unit& u, qreal cx, qreal cy, qreal r, qreal deg)
{
    const qreal a = qDegreesToRadians(deg);
    return u.pt(cx + r * std::cos(a), cy - r * std::sin(a));
}

void navCare(const Unit& u)
{
    // A wrench: an open ring for the head, a thick handle to the lower left.
    const qreal cx = 0.64, cy = 0.36, r = 0.19;
    u.pen();
    // drawArc() counts in sixteenths of a degree. From 82 degrees a sweep of 286 ends at 368, that
    // is 8, which leaves the mouth open between 8 and 82 degrees at the upper right.
    u.p.drawArc(u.rc(cx - r, cy - r, 2 * r, 2 * r), 82 * 16, 286 * 16);
    // The next three lines cut the jaw: from both ends of the arc inwards to radius 0.08, then
    // across. Their outer angles, 82 and 8, have to match the ends of the arc.
    u.p.drawLine(onCircle(u, cx, cy, r, 82), onCircle(u, cx, cy, 0.08, 70));
    u.p.drawLine(onCircle(u, cx, cy, r, 8), onCircle(u, cx, cy, 0.08, 20));
    u.p.drawLine(onCircle(u, cx, cy, 0.08, 70), onCircle(u, cx, cy, 0.08, 20));
    u.pen(0.13);
    // At 225 degrees the handle leaves the ring towards the lower left, starting near (0.49,
    // 0.51).
    u.p.drawLine(onCircle(u, cx, cy, r + 0.02, 225), u.pt(0.18, 0.82));
}

void bellShape(const Unit& u)
{
    u.pen();
    QPainterPath path;
    path.moveTo(u.pt(0.26, 0.68));
    path.lineTo(u.pt(0.26, 0.46));
    // The box has its middle at y = 0.46, so the arc starts exactly where the left side ended and
    // no joining line appears. The negative sweep goes over the top to (0.74, 0.46). Unlike
    // drawArc(), arcTo() takes whole degrees.
    path.arcTo(u.rc(0.26, 0.20, 0.48, 0.52), 180, -180);
    path.lineTo(u.pt(0.74, 0.68));
    u.p.drawPath(path);
    u.line(0.16, 0.68, 0.84, 0.68);
    // Starting at the left and sweeping half a turn counter-clockwise gives the lower half of the
    // ellipse.
    u.p.drawArc(u.rc(0.41, 0.74, 0.18, 0.14), 180 * 16, 180 * 16);
    u.line(0.5, 0.12, 0.5, 0.19);
}

void navSettings(const Unit& u)
{
    // A gear: the outline of a disc joined with eight teeth, and its hole.
    QPainterPath gear;
    gear.addEllipse(u.pt(0.5, 0.5), 0.27 * u.s, 0.27 * u.s);
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        // The tooth is built around the origin and reaches from 0.40 down to 0.20, which is inside
        // the disc's radius of 0.27, so the union has no gap at its root.
        tooth.addRoundedRect(QRectF(-0.075 * u.s, -0.40 * u.s, 0.15 * u.s, 0.2 * u.s), 0.03 * u.s, 0.03 * u.s);
        QTransform t;
        // The tooth is rotated about the origin first and moved to the centre afterwards, although
        // the calls read the other way round. Swapping them would swing the centre itself around
        // the corner of the canvas.
        t.translate(0.5 * u.s, 0.5 * u.s);
        t.rotate(i * 45.0);
        // Merging before stroking matters: drawn one by one, the disc's edge would show across the
        // root of each tooth.
        gear = gear.united(t.map(tooth));
    }
    u.pen(0.075);
    u.p.drawPath(gear.simplified());
    u.circle(0.5, 0.5, 0.11);
}

void navUpdate(const Unit& u)
{
    u.pen();
    // The shaft's round cap reaches 0.60 + 0.0425 = 0.6425 and stays behind the tip of the head,
    // whose ink ends at 0.6625.
    u.line(0.5, 0.12, 0.5, 0.60);
    QPainterPath head;
    head.moveTo(u.pt(0.31, 0.43));
    head.lineTo(u.pt(0.5, 0.62));
    head.lineTo(u.pt(0.69, 0.43));
    u.p.drawPath(head);
    QPainterPath tray;
    tray.moveTo(u.pt(0.14, 0.62));
    tray.lineTo(u.pt(0.14, 0.84));
    tray.lineTo(u.pt(0.86, 0.84));
    tray.lineTo(u.pt(0.86, 0.62));
    u.p.drawPath(tray);
}

void tileBattery(const Unit& u)
{
    u.pen();
    u.round(0.28, 0.18, 0.44, 0.72, 0.09);
    u.fill();
    // The cap ends at y = 0.16 while the ink of the outline starts at 0.18 - 0.0425 = 0.1375, so
    // the two overlap and read as one body.
    u.round(0.40, 0.08, 0.20, 0.08, 0.03);
    QPolygonF bolt;
    bolt << u.pt(0.56, 0.28) << u.pt(0.38, 0.58) << u.pt(0.50, 0.58) << u.pt(0.45, 0.80) << u.pt(0.63, 0.48)
         << u.pt(0.51, 0.48);
    u.p.drawPolygon(bolt);
}

void tileTemp(const Unit& u)
{
    u.pen();
    // The corner radius is half the tube's width, which makes both ends full half circles.
    u.round(0.40, 0.08, 0.20, 0.58, 0.10);
    u.line(0.72, 0.22, 0.84, 0.22);
    u.line(0.72, 0.36, 0.84, 0.36);
    u.line(0.72, 0.50, 0.84, 0.50);
    u.fill();
    // The bulb's top, 0.76 - 0.16 = 0.60, lies above the end of the tube at 0.66, and the column
    // below runs down to 0.74, so tube, column and bulb join up.
    u.circle(0.5, 0.76, 0.16);
    u.round(0.46, 0.34, 0.08, 0.40, 0.04);
}

void tileRam(const Unit& u)
{
    u.pen();
    u.round(0.08, 0.28, 0.84, 0.34, 0.05);
    for (qreal x : {0.20, 0.35, 0.50, 0.65, 0.80}) {
        u.line(x, 0.70, x, 0.80);
    }
    u.fill();
    // The chips repeat every 0.24 from 0.18 and end at 0.82, which leaves 0.10 to either edge of
    // the board.
    u.round(0.18, 0.37, 0.16, 0.16, 0.02);
    u.round(0.42, 0.37, 0.16, 0.16, 0.02);
    u.round(0.66, 0.37, 0.16, 0.16, 0.02);
}

void tileDisk(const Unit& u)
{
    u.pen();
    u.round(0.10, 0.24, 0.80, 0.52, 0.09);
    u.line(0.10, 0.54, 0.90, 0.54);
    u.line(0.22, 0.66, 0.48, 0.66);
    u.fill();
    u.circle(0.75, 0.66, 0.05);
}

void kRupa(const Unit& u)
{
    // Form: a cube.
    u.pen();
    QPolygonF hex;
    hex << u.pt(0.5, 0.10) << u.pt(0.86, 0.30) << u.pt(0.86, 0.70) << u.pt(0.5, 0.90) << u.pt(0.14, 0.70)
        << u.pt(0.14, 0.30);
    u.p.drawPolygon(hex);
    // Three edges meeting at the centre turn the flat hexagon into a cube with three visible
    // faces.
    u.line(0.14, 0.30, 0.5, 0.50);
    u.line(0.86, 0.30, 0.5, 0.50);
    u.line(0.5, 0.50, 0.5, 0.90);
}

void kVedana(const Unit& u)
{
    // Feeling: a heart.
    u.pen();
    QPainterPath heart;
    heart.moveTo(u.pt(0.5, 0.84));
    // The right half mirrors the left with x replaced by 1 - x, for instance 0.28 and 0.72. A
    // change to one side needs the same change on the other, or the heart turns lopsided.
    heart.cubicTo(u.pt(0.10, 0.58), u.pt(0.08, 0.30), u.pt(0.28, 0.21));
    heart.cubicTo(u.pt(0.40, 0.16), u.pt(0.49, 0.24), u.pt(0.5, 0.33));
    heart.cubicTo(u.pt(0.51, 0.24), u.pt(0.60, 0.16), u.pt(0.72, 0.21));
    heart.cubicTo(u.pt(0.92, 0.30), u.pt(0.90, 0.58), u.pt(0.5, 0.84));
    u.p.drawPath(heart);
}

void kSanna(const Unit& u)
{
    // Perception: an eye.
    u.pen();
    QPainterPath eye;
    eye.moveTo(u.pt(0.07, 0.5));
    // A quadratic curve goes only halfway to its control point: with the control at y = 0.10 the
    // lid peaks at 0.30, and the lower one at 0.70.
    eye.quadTo(u.pt(0.5, 0.10), u.pt(0.93, 0.5));
    eye.quadTo(u.pt(0.5, 0.90), u.pt(0.07, 0.5));
    u.p.drawPath(eye);
    u.circle(0.5, 0.5, 0.14);
    u.fill();
    u.circle(0.5, 0.5, 0.055);
}

void kSankhara(const Unit& u)
{
    // Formations: three nodes bound together.
    const QPointF c[3] = {{0.5, 0.22}, {0.22, 0.74}, {0.78, 0.74}};
    const qreal r = 0.12;
    u.pen();
    for (const QPointF& n : c) {
        u.circle(n.x(), n.y(), r);
    }
    for (int i = 0; i < 3; ++i) {
        const QPointF a = c[i];
        const QPointF b = c[(i + 1) % 3];
        const QPointF d = b - a;
        const qreal len = std::hypot(d.x(), d.y());
        // Links start and stop 0.17 from the node centres, so no line crosses a ring. The bottom
        // one runs from x = 0.39 to 0.61. Half strokes of ring and cap, 0.0425 each, bridge the
        // remaining 0.05.
        const QPointF step = d * ((r + 0.05) / len);
        const QPointF from = a + step;
        const QPointF to = b - step;
        u.line(from.x(), from.y(), to.x(), to.y());
    }
}

void kVinnana(const Unit& u)
{
    // Consciousness: a point of awareness and its widening circles.
    u.pen();
    u.circle(0.5, 0.5, 0.37);
    u.circle(0.5, 0.5, 0.21);
    u.fill();
    u.circle(0.5, 0.5, 0.07);
}

void check(const Unit& u)
{
    u.pen(0.10);
    QPainterPath path;
    path.moveTo(u.pt(0.20, 0.52));
    path.lineTo(u.pt(0.42, 0.72));
    path.lineTo(u.pt(0.80, 0.30));
    u.p.drawPath(path);
}

// The sidebar emblem: a warm gold eight-spoke wheel that reads on light and
// dark sidebars alike. 68 logical pixels at three device pixels each.
QImage wheelEmblem()
{
    const int side = 68 * 3;
    QImage img = blank(side, side);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const qreal s = side;
    const QColor gold(0xB5, 0x88, 0x3E);
    // With the origin in the centre, the rings need no offsets and the spokes can be made by
    // turning the painter.
    p.translate(s / 2, s / 2);

    p.setPen(QPen(gold, 0.055 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(0, 0), 0.40 * s, 0.40 * s);
    p.setPen(QPen(gold, 0.022 * s));
    p.drawEllipse(QPointF(0, 0), 0.31 * s, 0.31 * s);
    p.drawEllipse(QPointF(0, 0), 0.14 * s, 0.14 * s);

    p.setPen(QPen(gold, 0.035 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (int i = 0; i < 8; ++i) {
        // The spokes start on the hub ring and end at 0.37, just short of the rim's inner edge at
        // 0.3725. Their round caps close that gap under the rim's own ink.
        p.drawLine(QPointF(0.14 * s, 0), QPointF(0.37 * s, 0));
        // Rotations add up, so after eight turns of 45 degrees the painter is back at its first
        // direction.
        p.rotate(45.0);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(QPointF(0, 0), 0.065 * s, 0.065 * s);
    p.end();
    return img;
}

// The product name for the temple header, light on the dark-tinted cover.
QImage wordmark()
{
    QFont font(QStringLiteral("P052"));
    // The hint guides the substitute where P052 is not installed. Letter shapes and picture size
    // follow whichever font is found.
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(96);
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 5);
    font.setKerning(true);
    QPainterPath text;
    text.addText(0, 0, font, QStringLiteral("Velmora"));
    // The baseline is at y = 0, so the letters lie mostly at negative y. The size and offset of
    // the picture come from this box and not from the origin.
    const QRectF box = text.boundingRect();
    const int pad = 6;
    // Height a multiple of three so the picture shows at whole logical pixels.
    auto third = [](qreal v) { return static_cast<int>(std::ceil(v / 3.0)) * 3; };
    // Rounds up to the next multiple, so 100 becomes 102. The extra 3 in the height makes room for
    // the shadow, which is drawn that much lower.
    QImage img = blank(third(box.width() + 2 * pad), third(box.height() + 2 * pad + 3));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(pad - box.left(), pad - box.top());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 70));
    // The shadow goes first, so the letters cover it and only its lower edge shows.
    p.drawPath(text.translated(0, 3));
    p.setBrush(QColor(0xF3, 0xEB, 0xDD));
    p.drawPath(text);
    p.end();
    return img;
}

// A smooth ridge line across the picture: sums of slow sines, fixed phases.
QPainterPath ridge(int w, int h, qreal base, const std::vector<QPointF>& waves, qreal phase)
{
    QPainterPath path;
    path.moveTo(0, h);
    // The width should be a multiple of 4, as 1600 is. Otherwise the last point falls short of the
    // right edge and the crest ends in a slanted line to the corner.
    for (int x = 0; x <= w; x += 4) {
        qreal y = base * h;
        for (const QPointF& wv : waves) {
            // For each wave x is the number of cycles across the width and y the height as a share
            // of h: 0.028 of 900 is about 25 pixels. The phase is multiplied by the frequency too,
            // so it slides the whole ridge sideways without changing its shape.
            y += wv.y() * h * std::sin(x / static_cast<qreal>(w) * wv.x() * 2 * M_PI + phase * wv.x());
        }
        path.lineTo(x, y);
    }
    path.lineTo(w, h);
    path.closeSubpath();
    return path;
}

// A small tiered temple on a hilltop, base centre at (x, y), height in pixels.
void temple(QPainter& p, qreal x, qreal y, qreal hgt, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Measures below are tenths of the height, counted upwards from the base at y.
    const qreal u = hgt / 10.0;
    p.drawRect(QRectF(x - 2.6 * u, y - 2.2 * u, 5.2 * u, 2.2 * u));
    // Each row gives the height of the roof's lower edge, half its width and the height of the
    // roof itself, in tenths.
    const qreal tiers[3][3] = {{2.2, 4.0, 1.4}, {4.4, 3.1, 1.2}, {6.3, 2.2, 1.0}};
    for (const auto& t : tiers) {
        const qreal top = y - t[0] * u;
        const qreal half = t[1] * u;
        QPainterPath roof;
        // The tips of the eaves lie outside and above the roof's lower edge, which gives the
        // upward curl.
        roof.moveTo(x - half - 0.6 * u, top - 0.5 * u);
        roof.quadTo(x - half * 0.6, top - 0.2 * u, x - half * 0.5, top - t[2] * u);
        roof.lineTo(x + half * 0.5, top - t[2] * u);
        roof.quadTo(x + half * 0.6, top - 0.2 * u, x + half + 0.6 * u, top - 0.5 * u);
        roof.lineTo(x + half * 0.8, top);
        roof.lineTo(x - half * 0.8, top);
        roof.closeSubpath();
        p.drawPath(roof);
        // The wall hangs 0.9 below its roof and reaches into the part beneath: the second one ends
        // at 4.4 - 0.9 = 3.5, under the first roof's top at 3.6. Without this overlap sky would
        // show between the tiers.
        p.drawRect(QRectF(x - half * 0.45, top, half * 0.9, 0.9 * u));
    }
    // The spire starts at 7.2, slightly below the top roof's upper edge at 7.3, for the same
    // reason.
    p.drawRect(QRectF(x - 0.18 * u, y - 9.8 * u, 0.36 * u, 2.6 * u));
    p.drawEllipse(QPointF(x, y - 7.4 * u), 0.5 * u, 0.5 * u);
}

void mist(QPainter& p, int w, int h, qreal centre, qreal depth, int alpha)
{
    // Centre and depth are shares of the height. The colour is the same at the three stops and
    // only its opacity changes, so the band fades out without an edge or a change of hue.
    QLinearGradient g(0, (centre - depth) * h, 0, (centre + depth) * h);
    g.setColorAt(0.0, QColor(244, 226, 200, 0));
    g.setColorAt(0.5, QColor(244, 226, 200, alpha));
    g.setColorAt(1.0, QColor(244, 226, 200, 0));
    p.fillRect(QRectF(0, (centre - depth) * h, w, 2 * depth * h), g);
}

// The header's cover: dawn over layered hills with a temple on a far ridge.
// The header shows a strip about halfway down, so the detail lives there.
QImage templeHills()
{
    const int w = 1600;
    const int h = 900;
    // An opaque format suits the JPEG, which has no transparency. No blank fill is needed because
    // the sky covers the whole picture: below 0.62 h the gradient goes on with its last colour.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);

    QLinearGradient sky(0, 0, 0, h * 0.62);
    sky.setColorAt(0.0, QColor(0x7E, 0x6A, 0x63));
    sky.setColorAt(0.45, QColor(0xC9, 0x9E, 0x7C));
    sky.setColorAt(0.85, QColor(0xE6, 0xBE, 0x8E));
    sky.setColorAt(1.0, QColor(0xEE, 0xCD, 0x9D));
    p.fillRect(img.rect(), sky);

    // The glow and the sun's disc below share the centre (0.70 w, 0.50 h) and have to be moved
    // together.
    QRadialGradient glow(QPointF(w * 0.70, h * 0.50), h * 0.30);
    glow.setColorAt(0.0, QColor(255, 236, 196, 200));
    glow.setColorAt(0.12, QColor(255, 226, 178, 150));
    glow.setColorAt(1.0, QColor(255, 220, 170, 0));
    p.fillRect(img.rect(), glow);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 212));
    p.drawEllipse(QPointF(w * 0.70, h * 0.50), h * 0.035, h * 0.035);

    struct Layer {
        qreal base;
        std::vector<QPointF> waves;
        qreal phase;
        QColor top;
        QColor bottom;
    };
    // Ordered from far to near, with bases from 0.520 down to 0.760 and darkening colours. Each
    // hill is filled to the bottom edge and covers the ones before it, so the order is what
    // creates the depth.
    const Layer layers[] = {
        {0.520, {{1.3, 0.020}, {3.1, 0.008}, {7.0, 0.003}}, 0.4, QColor(0xA8, 0x86, 0x78), QColor(0xB9, 0x99, 0x86)},
        {0.565, {{1.1, 0.028}, {2.6, 0.012}, {6.3, 0.004}}, 1.9, QColor(0x86, 0x66, 0x5A), QColor(0x97, 0x78, 0x68)},
        {0.610, {{0.8, 0.032}, {2.2, 0.014}, {5.1, 0.005}}, 3.2, QColor(0x63, 0x4A, 0x40), QColor(0x74, 0x59, 0x4C)},
        {0.665, {{0.6, 0.040}, {1.7, 0.016}, {4.4, 0.006}}, 5.0, QColor(0x45, 0x33, 0x2C), QColor(0x52, 0x3E, 0x35)},
        {0.760, {{0.5, 0.050}, {1.4, 0.018}, {3.7, 0.007}}, 0.9, QColor(0x2E, 0x22, 0x1D), QColor(0x38, 0x2A, 0x23)},
    };
    int index = 0;
    for (const Layer& layer : layers) {
        const QPainterPath hill = ridge(w, h, layer.base, layer.waves, layer.phase);
        // Starts 0.06 h, or 54 pixels, above the base line because the waves lift the crest above
        // it. Higher points simply keep the top colour.
        QLinearGradient g(0, (layer.base - 0.06) * h, 0, h);
        g.setColorAt(0.0, layer.top);
        g.setColorAt(1.0, layer.bottom);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(hill);
        // Drawn between the second and the third hill, so nearer ridges and fog can still cover
        // the temple's foot.
        if (index == 1) {
            // Stand the temple on this ridge where it crosses x = 0.60 w.
            const qreal tx = w * 0.60;
            qreal ty = layer.base * h;
            for (const QPointF& wv : layer.waves) {
                // Repeats the formula of ridge() for a single x. If one changes without the other,
                // the temple floats above the hill or sinks into it.
                ty += wv.y() * h * std::sin(tx / w * wv.x() * 2 * M_PI + layer.phase * wv.x());
            }
            // Four pixels lower than the crest, so that its flat base leaves no gap on sloping
            // ground.
            temple(p, tx, ty + 4, 66, QColor(0x6E, 0x52, 0x48));
        }
        ++index;
        // The index already points to the next layer here, so the check keeps layers[index] inside
        // the array and has to match its length. The fog thins towards the viewer, with alpha 60,
        // 50, 40 and 30.
        if (index < 5) {
            // Valley fog rising from behind the next ridge.
            mist(p, w, h, layers[index].base + 0.01, 0.04, 70 - index * 10);
        }
    }
    p.end();
    return img;
}

// The folder has to exist already, as QImage::save() creates none. A quality of -1 leaves the
// choice to Qt.
bool save(const QImage& img, const QDir& dir, const QString& name, const char* format, int quality = -1)
{
    const QString path = dir.filePath(name);
    if (!img.save(path, format, quality)) {
        std::fprintf(stderr, "vl_skin_gen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// The sizes desktops look for in the hicolor theme.
constexpr int kThemeSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// Becomes the file name in each size folder. Desktops look an icon up by this name, so an entry
// that refers to the icon has to use the same one.
constexpr char kAppId[] = "com.quorvell.Velmora";

bool saveThemeIcons(const QDir& theme)
{
    bool ok = true;
    for (int side : kThemeSizes) {
        // A single arg() replaces both places, so 16 gives "16x16/apps".
        const QString sub = QStringLiteral("%1x%1/apps").arg(side);
        if (!theme.mkpath(sub)) {
            std::fprintf(stderr, "vl_skin_gen: cannot create %s\n", qPrintable(theme.filePath(sub)));
            ok = false;
            continue;
        }
        const QString name = QString::fromLatin1(kAppId) + QStringLiteral(".png");
        // The call stands before "&& ok" so that it runs even after an earlier failure. The other
        // way round, the first error would skip the remaining sizes.
        ok = save(vl::appIconImage(side), QDir(theme.filePath(sub)), name, "PNG") && ok;
    }
    return ok;
}

bool makeDir(const QDir& dir)
{
    // exists() is true only for a folder, so a plain file of that name goes on to mkpath(), which
    // fails and is reported.
    if (dir.exists() || QDir().mkpath(dir.path())) {
        return true;
    }
    std::fprintf(stderr, "vl_skin_gen: cannot create %s\n", qPrintable(dir.path()));
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to be set before the application object picks its platform. Offscreen lets the tool draw
    // text on a machine without a display, and a value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // The count includes the program's own name. A wrong call ends with 2, a folder or file that
    // cannot be written with 1.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: vl_skin_gen <skin folder> <icon theme folder>\n");
        return 2;
    }
    const QDir dir(args.at(1));
    const QDir theme(args.at(2));
    if (!makeDir(dir) || !makeDir(theme)) {
        return 1;
    }

    // The name is the file's stem, and a new icon needs only a drawing function and a row here.
    const struct {
        const char* name;
        IconDraw draw;
    } icons[] = {
        {"nav-overview", navOverview}, {"nav-machine", navMachine}, {"nav-battery", navBattery},
        {"nav-noise", navNoise},       {"nav-care", navCare},       {"nav-alerts", bellShape},
        {"nav-settings", navSettings}, {"nav-update", navUpdate},   {"tile-battery", tileBattery},
        {"tile-temp", tileTemp},       {"tile-ram", tileRam},       {"tile-disk", tileDisk},
        {"k-rupa", kRupa},             {"k-vedana", kVedana},       {"k-sanna", kSanna},
        {"k-sankhara", kSankhara},     {"k-vinnana", kVinnana},     {"check", check},
    };
    bool ok = true;
    for (const auto& entry : icons) {
        // As with the theme icons, saving comes first in the expression, so one failed file does
        // not stop the rest and the exit code still reports it.
        ok = save(icon(entry.draw), dir, QString::fromLatin1(entry.name) + QStringLiteral(".png"), "PNG") && ok;
    }
    ok = save(wheelEmblem(), dir, QStringLiteral("wheel.png"), "PNG") && ok;
    ok = save(wordmark(), dir, QStringLiteral("wordmark.png"), "PNG") && ok;
    ok = save(templeHills(), dir, QStringLiteral("temple-hills.jpg"), "JPEG", 84) && ok;
    ok = saveThemeIcons(theme) && ok;
    return ok ? 0 : 1;
}
