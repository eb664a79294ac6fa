#pragma once
// Looking at what a widget paints: the widget drawn onto white, and colour
// comparisons with a tolerance for anti-aliasing. Header-only so
// vl_test_support does not link Qt.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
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

// The contrast ratio of two colours, 1 (the same) to 21 (black on white), as
// the web's accessibility guidelines define it; 4.5 is their floor for text.
inline double contrast(const QColor& a, const QColor& b) {
  auto lum = [](const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
  };
  const double la = lum(a);
  const double lb = lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The pixel inside `area` of `img` that contrasts most with `against`: for
// anti-aliased text, the ink's own colour or close to it.
inline QColor strongestAgainst(const QImage& img, const QRect& area, const QColor& against) {
  QColor best = against;
  double most = 1;
  const QRect r = area.intersected(img.rect());
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      const double k = contrast(c, against);
      if (k > most) {
        most = k;
        best = c;
      }
    }
  }
  return best;
}

}  // namespace test
}  // namespace vl
