/*
 * Checks that the built-in pictures load and that the tinting and drawing functions return
 * canvases of the right size, pixel ratio, alpha and colour. The fixture creates the application
 * and calls initSkinResources() before a test touches a picture. Most tests then render one
 * pixmap, turn it into a plain ARGB image and read chosen pixels. Sizes are passed in logical
 * pixels but probed in device pixels, three to one for tinted pictures and symbols and two to one
 * for the wheel.
 */
#include "ui/common/icons.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <cmath>

#include "support/qt_app.h"
#include "ui/common/header_bar.h"
#include "ui/common/skin_resources.h"

namespace {

// Converts to ARGB without premultiplied alpha, so the channels hold the colour itself.
// Premultiplied, a red of 194 at alpha 128 would be stored as about 97 and could not be compared
// with the requested colour.
QImage straight(const QPixmap& pm)
{
    return pm.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Stops at the first pixel with any alpha. An image without pixels also counts as transparent, so
// callers assert the size first.
bool fullyTransparent(const QImage& img)
{
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(img.pixel(x, y)) != 0) {
                return false;
            }
        }
    }
    return true;
}

class IconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widget tests never need a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            // Has to be set before the application is created, which is when Qt reads it.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        vl::test::ensureApp();
        vl::initSkinResources();
    }
};

TEST_F(IconsTest, EveryPictureTheWindowsLoadIsBuiltIn)
{
    const char* names[] = {
        "nav-overview.png", "nav-machine.png", "nav-battery.png", "nav-noise.png",  "nav-care.png",
        "nav-alerts.png",   "nav-settings.png", "nav-update.png", "tile-battery.png", "tile-temp.png",
        "tile-ram.png",     "tile-disk.png",   "k-rupa.png",      "k-vedana.png",    "k-sanna.png",
        "k-sankhara.png",   "k-vinnana.png",   "check.png",       "wheel.png",       "wordmark.png",
        "temple-hills.jpg",
    };
    for (const char* name : names) {
        const QPixmap pm(QStringLiteral(":/skin/") + QString::fromLatin1(name));
        // Loading a missing or unreadable picture gives a null pixmap and no error, so a gap in
        // the resources shows only through this check. EXPECT lets the loop go on and report every
        // missing name in one run.
        EXPECT_FALSE(pm.isNull()) << name;
    }
}

TEST_F(IconsTest, TintedKeepsEachPixelsAlphaAndTakesTheColour)
{
    const struct {
        const char* name;
        QColor colour;
        int size;
    } cases[] = {
        {"nav-care", QColor(0xC2, 0x41, 0x0C), 21},
        {"tile-temp", QColor(0x2D, 0xA4, 0x4E), 18},
        {"k-sanna", QColor(0xCD, 0xAE, 0x72), 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPixmap out = vl::tinted(c.name, c.colour, c.size);
        // Three device pixels for each logical one: size 21 gives a canvas of 63 x 63.
        ASSERT_EQ(out.width(), c.size * 3);
        ASSERT_EQ(out.height(), c.size * 3);
        EXPECT_DOUBLE_EQ(out.devicePixelRatio(), 3.0);

        // The source picture scaled the same way gives the alpha to expect.
        QImage ref(c.size * 3, c.size * 3, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined memory, and drawing a partly transparent picture over that
        // would give random alpha.
        ref.fill(Qt::transparent);
        {
            // The inner block ends the painter before ref is converted and replaced; an image must
            // not be swapped out while a painter is active on it.
            QPainter p(&ref);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawPixmap(ref.rect(), QPixmap(QStringLiteral(":/skin/%1.png").arg(QString::fromLatin1(c.name))));
        }
        ref = ref.convertToFormat(QImage::Format_ARGB32);
        const QImage img = straight(out);
        int clear = 0;
        int solid = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb got = img.pixel(x, y);
                const int want = qAlpha(ref.pixel(x, y));
                ASSERT_NEAR(qAlpha(got), want, 1) << x << "," << y;
                // Alpha is checked for every pixel, colour only from alpha 128 up. Premultiplied
                // storage loses colour precision as alpha falls: at alpha 10 a channel has just 11
                // possible values, about 25 levels apart, so a tolerance of 2 would fail there.
                if (want == 0) {
                    ++clear;
                    ASSERT_EQ(qAlpha(got), 0);
                } else if (want >= 128) {
                    ++solid;
                    ASSERT_NEAR(qRed(got), c.colour.red(), 2);
                    ASSERT_NEAR(qGreen(got), c.colour.green(), 2);
                    ASSERT_NEAR(qBlue(got), c.colour.blue(), 2);
                }
            }
        }
        // The picture really has both ground and strokes.
        EXPECT_GT(clear, 0);
        EXPECT_GT(solid, 0);
    }
}

TEST_F(IconsTest, TintedOfAMissingPictureIsATransparentCanvas)
{
    // An unknown picture still gives the full 20 * 3 = 60 pixel canvas and not a null pixmap, so
    // the caller gets the same size either way.
    const QPixmap out = vl::tinted("no-such-picture", Qt::red, 20);
    ASSERT_EQ(out.width(), 60);
    ASSERT_EQ(out.height(), 60);
    EXPECT_DOUBLE_EQ(out.devicePixelRatio(), 3.0);
    EXPECT_TRUE(fullyTransparent(straight(out)));
}

TEST_F(IconsTest, CfgSymbolDrawsEachNamedSymbolWherePenAndBrushGo)
{
    // Probes in fractions of the side: painted or left clear.
    const struct {
        const char* name;
        double x, y;
        bool painted;
    } probes[] = {
        {"theme", 0.70, 0.50, true},    // the filled right half
        {"theme", 0.32, 0.50, false},   // the empty left half
        {"theme", 0.14, 0.50, true},    // the circle's outline
        {"bell", 0.50, 0.68, true},     // the rim line
        {"bell", 0.50, 0.50, false},    // inside the bell
        {"bell", 0.50, 0.88, true},     // the clapper's lowest point
        {"heat", 0.50, 0.78, true},     // the filled bulb
        {"heat", 0.50, 0.35, false},    // inside the stem
        {"mic", 0.50, 0.77, true},      // the stand
        {"mic", 0.50, 0.35, false},     // inside the capsule
        {"data", 0.50, 0.50, false},    // inside the drum
        {"data", 0.20, 0.50, true},     // its left side
        {"machine", 0.50, 0.42, false}, // the screen
        {"machine", 0.50, 0.84, true},  // the foot
    };
    // The three channels differ, so a swapped channel order would be noticed.
    const QColor colour(0x59, 0x63, 0x6E);
    for (const auto& pr : probes) {
        SCOPED_TRACE(testing::Message() << pr.name << " at " << pr.x << "," << pr.y);
        const QPixmap out = vl::cfgSymbol(pr.name, colour, 16);
        ASSERT_EQ(out.width(), 48);
        ASSERT_EQ(out.height(), 48);
        EXPECT_DOUBLE_EQ(out.devicePixelRatio(), 3.0);
        // Turns the fraction into a device pixel, rounding down: 0.70 * 48 = 33.6 becomes column
        // 33.
        const QRgb px = straight(out).pixel(static_cast<int>(pr.x * 48), static_cast<int>(pr.y * 48));
        if (pr.painted) {
            // Alpha must be exactly 255 here and exactly 0 at the clear probes, so each probe has
            // to lie well inside a stroke or a gap. On a smoothed edge the alpha is in between and
            // either check would fail.
            EXPECT_EQ(qAlpha(px), 255);
            EXPECT_EQ(QColor(px).rgb(), colour.rgb());
        } else {
            EXPECT_EQ(qAlpha(px), 0);
        }
    }
}

TEST_F(IconsTest, CfgSymbolOfAnUnknownNameIsTransparentOfTheRightSize)
{
    // Some of these differ from a known name only in case or by a trailing blank, so the lookup
    // has to match exactly.
    for (const char* name : {"Theme", "BELL", "", "gear", "theme "}) {
        SCOPED_TRACE(name);
        const QPixmap out = vl::cfgSymbol(name, Qt::black, 16);
        ASSERT_EQ(out.width(), 48);
        ASSERT_EQ(out.height(), 48);
        EXPECT_DOUBLE_EQ(out.devicePixelRatio(), 3.0);
        EXPECT_TRUE(fullyTransparent(straight(out)));
    }
}

TEST_F(IconsTest, WheelEmblemIsFixedAndPaintsItsPicture)
{
    vl::WheelEmblem emblem;
    // Equal minimum and maximum sizes are what keep a layout from stretching or squeezing the
    // emblem.
    EXPECT_EQ(emblem.size(), QSize(68, 68));
    EXPECT_EQ(emblem.minimumSize(), QSize(68, 68));
    EXPECT_EQ(emblem.maximumSize(), QSize(68, 68));
    ASSERT_FALSE(emblem.emblem().isNull());

    // The hub at the centre is solid gold in the picture and on screen.
    const QImage shown = emblem.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage picture = emblem.emblem().toImage().convertToFormat(QImage::Format_ARGB32);
    // The reference colour is read from the picture itself, so no gold value has to be kept in
    // step with the artwork.
    const QRgb hub = picture.pixel(picture.width() / 2, picture.height() / 2);
    // The hub must be opaque, or the widget's background would mix into the grabbed pixel. The
    // probe at (34, 34) is the centre of the 68 pixel widget.
    ASSERT_EQ(qAlpha(hub), 255);
    const QRgb got = shown.pixel(34, 34);
    EXPECT_NEAR(qRed(got), qRed(hub), 3);
    EXPECT_NEAR(qGreen(got), qGreen(hub), 3);
    EXPECT_NEAR(qBlue(got), qBlue(hub), 3);
}

TEST_F(IconsTest, WheelDrawsRimAndRotatedSpokes)
{
    const QColor colour(0x2F, 0x81, 0xC7);
    const int size = 36;  // R = 17 around (18, 18)
    const double R = size / 2.0 - 1.0;
    // Takes logical coordinates and doubles them for the pixel ratio of 2: the centre (18, 18) is
    // device pixel (36, 36).
    const auto at = [](const QImage& img, double lx, double ly) {
        return qAlpha(img.pixel(static_cast<int>(lx * 2), static_cast<int>(ly * 2)));
    };
    // Image y grows downwards, so angles run clockwise from the right. Radius 17 at 90 degrees
    // gives (18, 35), the bottom of the rim.
    const auto polar = [&](double r, double deg, double* x, double* y) {
        const double a = deg * M_PI / 180.0;
        *x = 18 + r * std::cos(a);
        *y = 18 + r * std::sin(a);
    };
    // The direction of 22.5 degrees is a gap in the first round and a spoke in the second, so a
    // wheel that ignored its angle would fail.
    for (double angle : {0.0, 22.5}) {
        SCOPED_TRACE(angle);
        const QPixmap pm = vl::HeaderBar::wheel(size, colour, angle);
        ASSERT_EQ(pm.width(), 72);
        ASSERT_EQ(pm.height(), 72);
        EXPECT_DOUBLE_EQ(pm.devicePixelRatio(), 2.0);
        const QImage img = straight(pm);
        EXPECT_EQ(at(img, 18, 18), 0) << "the hub's middle stays clear";
        double x = 0, y = 0;
        polar(R, 90, &x, &y);
        EXPECT_GT(at(img, x, y), 200) << "rim";
        // 0.6 * 17 = 10.2 lies between the hub and the rim, where only a spoke can leave paint.
        // The limit of 200 instead of 255 leaves room for smoothed edges.
        polar(0.6 * R, angle, &x, &y);
        EXPECT_GT(at(img, x, y), 200) << "on a spoke";
        polar(0.6 * R, angle + 22.5, &x, &y);
        EXPECT_EQ(at(img, x, y), 0) << "between spokes";
    }
}

}  // namespace
