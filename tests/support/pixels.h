#pragma once
// Looking at what a widget paints: the widget drawn onto white, and colour
// comparisons with a tolerance for anti-aliasing. Header-only so
// vl_test_support does not link Qt.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QWidget>

#include <cstdlib>

namespace vl {
namespace test {

// `w` with its children, painted onto a white image of its size.
inline QImage renderOf(QWidget& w) {
  QImage img(w.size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
  return img;
}

// The colour `c` at `alpha` over white.
inline QColor over(const QColor& c, int alpha) {
  auto mix = [&](int v) { return (v * alpha + 255 * (255 - alpha) + 127) / 255; };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

// Every channel of `a` within `tol` of `b`'s.
inline bool near(const QColor& a, const QColor& b, int tol) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

}  // namespace test
}  // namespace vl
