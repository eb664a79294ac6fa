/*
 * Checks the header bar in two ways: the crop arithmetic of coverRect() on bare sizes, and the
 * pixels a real bar paints under each skin. PaintedBar gives the frame known colours, grabs the
 * bar into an image and compares single pixels with colours that expected() works out from the
 * cover, the crop and the tint. A test sets the skin before it takes a shot, and expected() needs
 * the temple skin to have been set once, since that is what loads the cover.
 */
#include "ui/common/header_bar.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <memory>

#include "support/qt_app.h"

namespace {

class HeaderBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widget tests never need a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            // Qt chooses its platform plugin when the application object is created, so this has
            // to come before ensureApp(). A value already in the environment wins.
            qputenv("QT_QPA_PLATFORM", "offscreen");
        }
        vl::test::ensureApp();
    }
};

// Sets only the dark flag and leaves the other members as default construction makes them, so two
// palettes from here differ in nothing else.
vl::Palette paletteWithDark(bool dark)
{
    vl::Palette p;
    p.dark = dark;
    return p;
}

TEST(HeaderBarCoverRect, CropsToTheTargetShape)
{
    // In the first case the target is 10:1, so the crop is 1600 / 10 = 160 high; 900 - 160 = 740
    // rows are spare and 740 * 6 / 10 = 444 of them go above it. In the second the crop is 900
    // wide and the spare 700 columns are halved to 350.
    const struct {
        QSize source, target;
        QRect want;
    } cases[] = {
        // Narrower than the target: full width, 60 % down the spare height.
        {{1600, 900}, {1000, 100}, {0, 444, 1600, 160}},
        // Wider than the target: full height, centred across.
        {{1600, 900}, {100, 100}, {350, 0, 900, 900}},
        // Same shape: the whole source.
        {{1600, 900}, {160, 90}, {0, 0, 1600, 900}},
        // Rounded crop height 333.33 -> 333; y = (667 * 6) / 10 truncated.
        {{1000, 1000}, {3, 1}, {0, 400, 1000, 333}},
        // Rounded crop width 1333.33 -> 1333; x = 267 / 2 truncated.
        {{1600, 1000}, {4, 3}, {133, 0, 1333, 1000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vl::HeaderBar::coverRect(c.source, c.target), c.want)
            << c.source.width() << "x" << c.source.height() << " into " << c.target.width() << "x"
            << c.target.height();
    }
}

TEST(HeaderBarCoverRect, DegenerateSizesGiveANullRectangle)
{
    const QSize sizes[][2] = {
        {{0, 900}, {100, 100}}, {{1600, 0}, {100, 100}}, {{1600, 900}, {0, 100}},
        {{1600, 900}, {100, 0}}, {{-5, 900}, {100, 100}}, {{1600, 900}, {100, -1}},
    };
    for (const auto& s : sizes) {
        const QRect r = vl::HeaderBar::coverRect(s[0], s[1]);
        EXPECT_TRUE(r.isNull());
        // isNull() looks only at the size, so this also fixes the position: a null rectangle has
        // its top left at the origin and its bottom right at (-1, -1).
        EXPECT_EQ(r, QRect(QPoint(0, 0), QPoint(-1, -1)));
    }
}

TEST_F(HeaderBarTest, StartsDefaultAndLoadsTheCoverOnceOnFirstTempleUse)
{
    vl::HeaderBar bar;
    EXPECT_EQ(bar.objectName(), QStringLiteral("topbar"));
    EXPECT_EQ(bar.skin(), vl::Skin::Default);
    EXPECT_TRUE(bar.cover().isNull());

    bar.setSkin(vl::Skin::Default, paletteWithDark(true));
    EXPECT_TRUE(bar.cover().isNull()) << "the default skin needs no cover";
    // The palette is taken over even when the skin itself does not change.
    EXPECT_TRUE(bar.skinPalette().dark);

    bar.setSkin(vl::Skin::Temple, paletteWithDark(false));
    ASSERT_FALSE(bar.cover().isNull());
    EXPECT_FALSE(bar.skinPalette().dark);
    // Equal cache keys mean the same pixmap data, so the key can stand for the cover in the later
    // comparisons.
    const qint64 key = bar.cover().cacheKey();

    bar.setSkin(vl::Skin::Default, paletteWithDark(false));
    EXPECT_EQ(bar.skin(), vl::Skin::Default);
    EXPECT_EQ(bar.cover().cacheKey(), key) << "the cover is kept after leaving the temple skin";
    bar.setSkin(vl::Skin::Temple, paletteWithDark(true));
    EXPECT_EQ(bar.cover().cacheKey(), key) << "and not loaded again";
}

// A bar with known frame colours, so every probe tells who painted it.
class PaintedBar : public HeaderBarTest {
protected:
    // These two must match the colours in the style sheet below. The alpha byte is FF because
    // pixels of an RGB32 image read back as opaque.
    static constexpr QRgb kGround = 0xFF00FF00;
    static constexpr QRgb kBorder = 0xFF0000FF;

    void SetUp() override
    {
        // The base class has to run first: it creates the application that the bar needs.
        HeaderBarTest::SetUp();
        holder = std::make_unique<vl::HeaderBar>();
        // The rule selects the bar by its object name, so it applies only while the bar is called
        // topbar.
        holder->setStyleSheet(QStringLiteral(
            "QFrame#topbar { background: #00ff00; border: none; border-bottom: 1px solid #0000ff; }"));
        // With the border one pixel high, rows 0 to 98 are left for the ground or the cover and
        // row 99 is the border.
        holder->resize(400, 100);
    }

    // grab() renders the widget without it being shown. The fixed format lets pixels and whole
    // images be compared directly.
    QImage shot() { return bar().grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // What the temple skin should show at (x, y): the cover's pixel under the
    // crop, with the tint laid over it.
    QColor expected(int x, int y, const QColor& tint)
    {
        const QImage cover = bar().cover().toImage().convertToFormat(QImage::Format_RGB32);
        // The border's row is not part of the area the cover fills, so the crop is computed for
        // 400 x 99.
        const QSize area(bar().width(), bar().height() - 1);
        const QRect crop = vl::HeaderBar::coverRect(cover.size(), area);
        // Scales a position in the bar to one in the crop: x = 200 of 400 lands halfway across it.
        // The result is one source pixel, without smoothing.
        const int sx = crop.x() + (x * crop.width()) / area.width();
        const int sy = crop.y() + (y * crop.height()) / area.height();
        const QColor c = cover.pixel(sx, sy);
        // Ordinary blending of the tint over an opaque pixel: an alpha of 128 makes it about half
        // tint, an alpha of 31 about an eighth.
        const double a = tint.alpha() / 255.0;
        return QColor::fromRgbF(c.redF() * (1 - a) + tint.redF() * a, c.greenF() * (1 - a) + tint.greenF() * a,
                                c.blueF() * (1 - a) + tint.blueF() * a);
    }

    // Made after the application exists.
    std::unique_ptr<vl::HeaderBar> holder;
    vl::HeaderBar& bar() { return *holder; }
};

TEST_F(PaintedBar, DefaultSkinPaintsOnlyTheFrame)
{
    // The dark flag is on, so a tint painted under the default skin would show in these probes.
    bar().setSkin(vl::Skin::Default, paletteWithDark(true));
    const QImage img = shot();
    EXPECT_EQ(img.pixel(200, 50), kGround);
    EXPECT_EQ(img.pixel(5, 0), kGround);
    EXPECT_EQ(img.pixel(200, 99), kBorder);
}

TEST_F(PaintedBar, TempleSkinPaintsTheCoverUnderTheTintAboveTheBorder)
{
    const struct {
        bool dark;
        QColor tint;
    } variants[] = {
        {true, QColor(23, 17, 14, 128)},
        {false, QColor(60, 40, 25, 31)},
    };
    // Probes in smooth parts of the picture: the sky and the near hill.
    const QPoint probes[] = {{40, 8}, {390, 90}, {200, 2}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.dark ? "dark" : "light");
        bar().setSkin(vl::Skin::Temple, paletteWithDark(v.dark));
        const QImage img = shot();
        for (const QPoint& p : probes) {
            const QColor want = expected(p.x(), p.y(), v.tint);
            const QColor got = img.pixel(p);
            // expected() reads a single unsmoothed source pixel, so each channel may differ by up
            // to 8 levels.
            EXPECT_NEAR(got.red(), want.red(), 8) << p.x() << "," << p.y();
            EXPECT_NEAR(got.green(), want.green(), 8) << p.x() << "," << p.y();
            EXPECT_NEAR(got.blue(), want.blue(), 8) << p.x() << "," << p.y();
        }
        // The two edges and the middle: the cover must span the full width and reach down to row
        // 98 without touching row 99.
        for (int x : {0, 200, 399}) {
            EXPECT_EQ(img.pixel(x, 99), kBorder) << "the bottom row stays the border's";
            EXPECT_NE(img.pixel(x, 98), kGround) << "the row above it is covered";
        }
    }
}

TEST_F(PaintedBar, DarkTintIsMuchHeavierThanLight)
{
    bar().setSkin(vl::Skin::Temple, paletteWithDark(true));
    const QColor dark = shot().pixel(40, 8);
    bar().setSkin(vl::Skin::Temple, paletteWithDark(false));
    const QColor light = shot().pixel(40, 8);
    // Both shots probe the same spot and differ only in the dark flag, so the gap of more than 40,
    // on a scale of 0 to 255, comes from the tint.
    EXPECT_GT(light.lightness(), dark.lightness() + 40);
}

TEST_F(PaintedBar, OnePixelHighBarShowsNothingOfTheCover)
{
    // Taking off the border's row leaves 1 - 1 = 0 rows for the cover, a size for which
    // coverRect() gives a null rectangle. The two skins must then give identical images.
    bar().resize(400, 1);
    bar().setSkin(vl::Skin::Default, paletteWithDark(true));
    const QImage plain = shot();
    bar().setSkin(vl::Skin::Temple, paletteWithDark(true));
    EXPECT_EQ(shot(), plain);
}

}  // namespace
