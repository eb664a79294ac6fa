/*
 * Draws the icon from vector shapes, so each size is painted afresh instead of being resampled
 * from a bitmap; the image function only supplies a transparent canvas for the painting function.
 */
#include "ui/common/app_icon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace vl {

void paintAppIcon(QPainter& p, int side)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn on a 64-unit grid whatever the size.
    p.scale(side / 64.0, side / 64.0);
    p.setPen(QPen(QColor(0x57, 0x60, 0x6A), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(QColor(0x0D, 0x11, 0x17));
    // The 2-unit pen straddles the edge at 2, so the outline starts at 1 and one grid unit stays
    // clear on each side.
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 14, 14, Qt::AbsoluteSize);
    p.setPen(QPen(QColor(0x65, 0xC8, 0x5C), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(12, 34));
    for (const QPointF& pt : {QPointF(22, 34), QPointF(26, 25), QPointF(32, 43), QPointF(37, 29),
                              QPointF(40, 34), QPointF(52, 34)})
        path.lineTo(pt);
    p.drawPath(path);
    p.restore();
}

QImage appIconImage(int side)
{
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    paintAppIcon(p, side);
    // The painter has to let go of img before the image is returned.
    p.end();
    return img;
}

}  // namespace vl
