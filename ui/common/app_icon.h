#pragma once
// The program's own icon: a dark rounded tile with a green pulse line. The
// window paints it, and the picture tool draws the desktop theme's copies
// from the same function, so the menu and the window show one picture.

#include <QImage>

class QPainter;

namespace vl {

// Paints the icon filling a side-by-side square at the painter's origin,
// with antialiasing on; the painter's state is left as it was.
void paintAppIcon(QPainter& p, int side);

// The icon on a transparent side-by-side canvas.
QImage appIconImage(int side);

}  // namespace vl
