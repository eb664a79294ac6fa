// The desktop's copies of the program's icon are the window's own picture:
// a drawing changed without redrawing the committed theme files shows here.

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QString>

#include "support/qt_app.h"
#include "ui/common/app_icon.h"
#include "ui/window/main_window.h"

namespace {

const QString kTheme = QStringLiteral(VL_FIXTURES "/../../resources/icons/hicolor");
const char kRedraw[] =
    "the committed icon differs from the drawing; redraw it with "
    "vl_skin_gen resources/skin resources/icons/hicolor";

// Both as straight (not premultiplied) colour, the form a PNG stores.
QImage straight(const QImage& img) { return img.convertToFormat(QImage::Format_ARGB32); }

TEST(AppIcon, ThemePicturesAreTheDrawingAtEverySize) {
  vl::test::ensureApp();
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString path = kTheme + QStringLiteral("/%1x%1/apps/com.quorvell.Velmora.png").arg(side);
    const QImage committed(path);
    ASSERT_FALSE(committed.isNull()) << path.toStdString();
    EXPECT_EQ(committed.size(), QSize(side, side)) << side;
    EXPECT_TRUE(straight(committed) == straight(vl::appIconImage(side))) << side << ": " << kRedraw;
  }
}

TEST(AppIcon, WindowIconIsTheSameDrawing) {
  vl::test::ensureApp();
  const QIcon icon = vl::MainWindow::appIcon();
  for (int side : {16, 32, 64, 128, 256}) {
    const QImage shown = icon.pixmap(side, side).toImage();
    ASSERT_EQ(shown.size(), QSize(side, side)) << side;
    EXPECT_TRUE(straight(shown) == straight(vl::appIconImage(side))) << side;
  }
}

}  // namespace
