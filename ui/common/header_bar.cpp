/*
 * Paints a picture behind the top bar and offers two static drawing helpers. setSkin stores the
 * state that painting depends on and schedules a repaint; paintEvent then lets the frame draw
 * itself and, for the temple skin, adds the part of the picture chosen by coverRect and a tint.
 * coverRect and wheel work from their arguments alone, so they need no bar.
 */
#include "ui/common/header_bar.h"

#include <QPainter>
#include <QPen>
#include <QtMath>
#include <algorithm>
#include <cmath>

#include "ui/common/skin_resources.h"

namespace vl {

HeaderBar::HeaderBar(QWidget* parent) : QFrame(parent)
{
    // The window's labels load ":/skin" pictures right after the bar exists.
    initSkinResources();
    setObjectName(QStringLiteral("topbar"));
}

HeaderBar::~HeaderBar() = default;

void HeaderBar::setSkin(Skin skin, const Palette& palette)
{
    skin_ = skin;
    palette_ = palette;
    // A failed load leaves the cover null: paintEvent then shows just the plain frame, and the
    // next temple setSkin tries again.
    if (skin_ == Skin::Temple && cover_.isNull()) {
        cover_.load(QStringLiteral(":/skin/temple-hills.jpg"));
    }
    update();
}

QRect HeaderBar::coverRect(const QSize& source, const QSize& target)
{
    if (source.width() <= 0 || source.height() <= 0 || target.width() <= 0 || target.height() <= 0) {
        return QRect();
    }
    const double r = static_cast<double>(target.width()) / static_cast<double>(target.height());
    const double sourceRatio = static_cast<double>(source.width()) / static_cast<double>(source.height());
    int cropW = 0;
    int cropH = 0;
    // A source wider in shape than the target loses its sides, otherwise its top and bottom. For a
    // 1600x400 source and a 1200x100 target, r is 12 and the source ratio 4, so the crop is
    // 1600x133 at x = 0, y = 267 * 6 / 10 = 160.
    if (sourceRatio > r) {
        cropH = source.height();
        cropW = static_cast<int>(std::lround(source.height() * r));
    } else {
        cropW = source.width();
        cropH = static_cast<int>(std::lround(source.width() / r));
    }
    const int x = (source.width() - cropW) / 2;
    const int y = ((source.height() - cropH) * 6) / 10;
    return QRect(x, y, cropW, cropH);
}

QPixmap HeaderBar::wheel(int size, const QColor& colour, double angle)
{
    const int side = 2 * size;
    if (side <= 0) {
        return QPixmap();
    }
    QPixmap canvas(side, side);
    canvas.fill(Qt::transparent);
    // Set before the painter opens, so that drawing uses logical units: the canvas measures size
    // by size and its centre is size / 2.
    canvas.setDevicePixelRatio(2.0);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.translate(size / 2.0, size / 2.0);
    p.rotate(angle);
    // The stroke grows with the wheel but never drops below 1.2. At size 36 it is 2 wide, and with
    // R = 17 its outer edge just meets the canvas edge at 18.
    p.setPen(QPen(colour, std::max(size / 18.0, 1.2), Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    const double R = size / 2.0 - 1.0;
    p.drawEllipse(QPointF(0, 0), R, R);
    p.drawEllipse(QPointF(0, 0), 0.3 * R, 0.3 * R);
    for (int i = 0; i < 8; ++i) {
        p.drawLine(QPointF(0.3 * R, 0), QPointF(0.92 * R, 0));
        // Rotations add up, so the same horizontal spoke is drawn at eight angles, starting from
        // the given one.
        p.rotate(45.0);
    }
    return canvas;
}

void HeaderBar::paintEvent(QPaintEvent* event)
{
    // The base class paints first, since the picture would otherwise be covered by the frame's own
    // background.
    QFrame::paintEvent(event);
    if (skin_ != Skin::Temple || cover_.isNull()) {
        return;
    }
    // The bottom row holds the style sheet's border line and stays untouched.
    const QRect target(0, 0, width(), height() - 1);
    if (target.isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawPixmap(target, cover_, coverRect(cover_.size(), target.size()));
    // The dark tint covers about half (128 of 255), the light one about 12%.
    const QColor tint = palette_.dark ? QColor(23, 17, 14, 128) : QColor(60, 40, 25, 31);
    p.fillRect(target, tint);
}

void HeaderBar::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
}

void HeaderBar::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
}

}  // namespace vl
