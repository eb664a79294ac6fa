#pragma once
// Monochrome built-in pictures recoloured to the current palette, the small
// pen-drawn symbols of the settings sections, and the sidebar's wheel emblem.

#include <QColor>
#include <QPixmap>
#include <QWidget>

class QPaintEvent;

namespace vl {

// The picture ":/skin/<name>.png" in one colour: size*3 by size*3 device pixels
// at device pixel ratio 3, every pixel keeping its own alpha. A picture that
// cannot be loaded gives a fully transparent canvas.
QPixmap tinted(const char* name, const QColor& colour, int size);

// One of the symbols "theme", "bell", "heat", "mic", "data", "machine" drawn
// with the pen in the colour, int(size*3.0) device pixels square at device
// pixel ratio 3. Any other name (compared case-sensitively) gives a
// transparent canvas of the same size.
QPixmap cfgSymbol(const char* name, const QColor& colour, int size);

// The built-in wheel emblem ":/skin/wheel.png" shown at the foot of the
// sidebar, 68 by 68 pixels.
class WheelEmblem : public QWidget {
public:
    explicit WheelEmblem(QWidget* parent = nullptr);
    ~WheelEmblem() override;

    const QPixmap& emblem() const { return emblem_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap emblem_;
};

}  // namespace vl
