#pragma once
// The main window's top bar. With the temple skin it paints a cropped cover
// picture under a translucent tint; the window places the bar's children.

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QRect>
#include <QSize>

#include "ui/common/palette.h"

class QHideEvent;
class QPaintEvent;
class QShowEvent;

namespace vl {

class HeaderBar : public QFrame {
    Q_OBJECT

public:
    explicit HeaderBar(QWidget* parent = nullptr);
    ~HeaderBar() override;

    // Stores the skin and a copy of the palette, loads the cover picture on
    // the first switch to the temple skin (kept from then on) and repaints.
    void setSkin(Skin skin, const Palette& palette);

    // The part of a source picture to show in a target area of another shape:
    // the full width or height, centred across and 60 % of the way down the
    // spare height. A null rectangle when any dimension is 0 or less.
    static QRect coverRect(const QSize& source, const QSize& target);

    // An eight-spoke wheel, 2*size device pixels square at device pixel ratio 2.
    static QPixmap wheel(int size, const QColor& colour, double angle);

    Skin skin() const { return skin_; }
    const Palette& skinPalette() const { return palette_; }
    const QPixmap& cover() const { return cover_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Skin skin_ = Skin::Default;
    Palette palette_{};
    QPixmap cover_;
};

}  // namespace vl
