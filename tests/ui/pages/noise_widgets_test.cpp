/*
 * Checks how the noise gauge, the live strip and the noise dots paint, by rendering them to images
 * and reading pixels back. A drawing test gives a widget a fixed size, writes its public fields
 * and calls renderOf, and no signal takes part. Expected positions come from formulas written here
 * for those sizes, so a change to a widget's margins or scale has to be repeated in them. Colours
 * are matched within a tolerance, which leaves room for blended edges.
 */
#include "ui/pages/noise_widgets.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QImage>
#include <QTime>

#include <cmath>
#include <cstdlib>
#include <string>

#include "support/pixels.h"
#include "support/qt_app.h"
#include "ui/common/palette.h"
#include "ui/common/texts.h"

namespace {

using vl::test::near;
using vl::test::renderOf;

const QColor kBg(Qt::white);

class NoiseWidgetsTest : public ::testing::Test {
protected:
    // Qt widgets can only be constructed once an application object exists, so this has to run
    // before a test body creates one.
    void SetUp() override { vl::test::ensureApp(); }
};

// Whether colour c shows within `reach` rows of (x, y).
bool inkNear(const QImage& img, int x, int y, const QColor& c, int reach = 2, int tol = 40) {
    // With the default reach and y = 80, rows 78 to 82 are searched, which absorbs the rounding of
    // a line's position. A point off the image is skipped and so counts as no match.
    for (int dy = -reach; dy <= reach; ++dy) {
        const int yy = y + dy;
        if (yy < 0 || yy >= img.height() || x < 0 || x >= img.width()) continue;
        if (near(img.pixelColor(x, yy), c, tol)) return true;
    }
    return false;
}

bool colourAnywhere(const QImage& img, const QRect& r, const QColor& c, int tol = 40) {
    // QRect's bottom() and right() lie inside the rectangle, hence <=: QRect(0, 1, w, 3) covers
    // rows 1 to 3. Bounds are not checked, so the rectangle has to fit the image. An empty one
    // returns false without reading a pixel.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (near(img.pixelColor(x, y), c, tol)) return true;
    return false;
}

// The widgets are given no palette in these tests, so they are expected to paint with the colours
// of a default-constructed one.
const vl::Palette kPal;

TEST_F(NoiseWidgetsTest, StartStatesAndMinimumHeights) {
    vl::NoiseGauge g;
    vl::LiveStrip s;
    vl::NoiseDots d;
    EXPECT_EQ(g.value, -1);
    EXPECT_EQ(g.minimumHeight(), 40);
    EXPECT_EQ(s.minimumHeight(), 150);
    EXPECT_TRUE(s.values.empty());
    EXPECT_EQ(d.minimumHeight(), 110);
    EXPECT_TRUE(d.results.empty());
}

TEST_F(NoiseWidgetsTest, GaugeMarkerSitsOnTheClampedScale) {
    // The scale runs from 30 to 90 dB over the full width, so 60 dB falls at (60 - 30) * 240 / 60
    // = 120. The right edge is w - 1 because column 240 is already outside the image.
    const int w = 240;
    struct Case {
        double value;
        int x;  // column expected to carry the marker; -1: none anywhere
    } cases[] = {
        {0, 0},          // below the scale: left edge
        {30, 0},
        {60, w / 2},
        {120, w - 1},    // above the scale: right edge
        {-1, -1},
    };
    for (const Case& c : cases) {
        vl::NoiseGauge g;
        g.resize(w, 40);
        g.value = c.value;
        const QImage img = renderOf(g);
        if (c.x < 0) {
            // -1 is the gauge's start value and means no reading, unlike 0, which is clamped and
            // does get a marker. The whole width is searched, since a wrongly drawn marker could
            // be in any column.
            EXPECT_FALSE(colourAnywhere(img, QRect(0, 1, w, 3), kPal.text, 60)) << c.value;
        } else {
            // Above the bands (y 1..3) only the marker paints.
            EXPECT_TRUE(near(img.pixelColor(c.x, 2), kPal.text, 30)) << c.value;
            EXPECT_TRUE(near(img.pixelColor(c.x, 10), kPal.text, 30)) << c.value;
        }
    }
}

TEST_F(NoiseWidgetsTest, GaugeBandsFollowTheLevelColours) {
    vl::NoiseGauge g;
    g.resize(600, 40);  // 10 pixels per dB
    const QImage img = renderOf(g);
    auto over = [](QColor c) {  // alpha 150 over white
        // The weights 150 and 105 add up to 255, and the 127 rounds to nearest in the integer
        // division. A channel of 0 becomes 26902 / 255 = 105, and 255 stays 255.
        auto mix = [](int v) { return (v * 150 + 255 * 105 + 127) / 255; };
        return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
    };
    EXPECT_TRUE(near(img.pixelColor(50, 10), over(kPal.ok), 6));                // 35 dB
    EXPECT_TRUE(near(img.pixelColor(170, 10), over(kPal.ok.lighter(130)), 6));  // 47 dB
    EXPECT_TRUE(near(img.pixelColor(320, 10), over(kPal.warn), 6));             // 62 dB
    EXPECT_TRUE(near(img.pixelColor(500, 10), over(kPal.bad), 6));              // 80 dB
    EXPECT_TRUE(near(img.pixelColor(300, 2), kBg, 0));                          // no background
}

// Plot geometry of a 400 x 200 strip: x from 58 to 392, y(d) with bottom 154, height 148.
double stripY(double d) { return 154.0 - (std::min(std::max(d, 30.0), 90.0) - 30.0) * 148.0 / 60.0; }

TEST_F(NoiseWidgetsTest, LiveStripDrawsOnlyTheLastHundredValues) {
    vl::LiveStrip s;
    s.resize(400, 200);
    // 50 loud values, then 100 at 60 dB: only the flat tail may show.
    for (int i = 0; i < 50; ++i) s.values.push_back(88.f);
    // 100 values make 99 steps across the 334 columns, so the oldest drawn one lands on the left
    // edge and the newest on the right.
    for (int i = 0; i < 100; ++i) s.values.push_back(60.f);
    const QImage img = renderOf(s);
    const int y60 = int(std::lround(stripY(60)));
    EXPECT_TRUE(inkNear(img, 59, y60, kPal.accent));   // the oldest drawn value at the left edge
    EXPECT_TRUE(inkNear(img, 391, y60, kPal.accent));  // the newest at the right edge
    // The area covers rows 6 to 54, everything above 70 dB. One of the 88 dB values would show at
    // about row 11, so a strip that drew more than the last hundred fails here.
    EXPECT_FALSE(colourAnywhere(img, QRect(58, 6, 335, int(stripY(70)) - 6), kPal.accent));
}

TEST_F(NoiseWidgetsTest, LiveStripLineNeedsTwoValuesAndFillsFromTheRight) {
    {
        vl::LiveStrip s;
        s.resize(400, 200);
        // One value gives no segment to draw, so the accent colour must be missing from the whole
        // plot.
        s.values = {60.f};
        const QImage img = renderOf(s);
        EXPECT_FALSE(colourAnywhere(img, QRect(58, 6, 335, 149), kPal.accent));
    }
    {
        vl::LiveStrip s;
        s.resize(400, 200);
        s.values.assign(10, 60.f);
        const QImage img = renderOf(s);
        const int y60 = int(std::lround(stripY(60)));
        // Values are 334 / 99 = 3.37 columns apart whatever their number, so ten of them reach
        // back nine steps from 392, to about 361.6.
        const double oldestX = 392.0 - 9 * 334.0 / 99.0;
        EXPECT_TRUE(inkNear(img, int(oldestX) + 2, y60, kPal.accent));
        // Columns 58 to 356 are searched, stopping a few short of the oldest value so that the
        // line's own end is not taken for ink in the empty part.
        EXPECT_FALSE(colourAnywhere(img, QRect(58, y60 - 3, int(oldestX) - 62, 7), kPal.accent));
    }
}

TEST_F(NoiseWidgetsTest, LiveStripClampsToThePlotEdges) {
    struct Case {
        float db;
        double y;
    } cases[] = {{25.f, 154.0}, {95.f, 6.0}};
    for (const Case& c : cases) {
        vl::LiveStrip s;
        s.resize(400, 200);
        // A full hundred values carry the line across the plot, so column 200 is sure to be on it.
        s.values.assign(100, c.db);
        const QImage img = renderOf(s);
        EXPECT_TRUE(inkNear(img, 200, int(std::lround(c.y)), kPal.accent, 1, 60)) << c.db;
    }
}

std::int64_t todayAt(int h, int m) { return QDateTime(QDate::currentDate(), QTime(h, m)).toSecsSinceEpoch(); }

vl::NoiseResult resultAt(std::int64_t t, double avg) {
    vl::NoiseResult r;
    r.t = t;
    r.avgDb = avg;
    // On the 124-pixel chart 5 dB are about 7 rows, more than the dot's radius of 5. A dot placed
    // by its peak instead of its average would therefore miss the pixel that is read.
    r.peakDb = avg + 5;
    r.seconds = 10;
    return r;
}

// Plot of a 416 x 124 chart: x from 8 over 400, y(d) with bottom 106, height 100.
double dotsY(double d) { return 106.0 - (std::min(std::max(d, 20.0), 90.0) - 20.0) * 100.0 / 70.0; }

TEST_F(NoiseWidgetsTest, DotsSitByTimeOfDayAndLevel) {
    struct Case {
        int hour, minute;
        double avg;
        QColor colour;
        double x;
        double y;
    } cases[] = {
        {12, 0, 45, kPal.ok, 208, dotsY(45)},    // noon: the middle
        {6, 0, 62, kPal.warn, 108, dotsY(62)},   // a quarter of the day
        {18, 0, 80, kPal.bad, 308, dotsY(80)},
        {12, 0, 15, kPal.ok, 208, 106},          // below the scale: bottom edge
        {12, 0, 95, kPal.bad, 208, 6},           // above: top edge
    };
    for (const Case& c : cases) {
        vl::NoiseDots d;
        d.resize(416, 124);
        d.results = {resultAt(todayAt(c.hour, c.minute), c.avg)};
        const QImage img = renderOf(d);
        // Pixels inside the 10-pixel dot (on the edges, the half inside the plot).
        const int x = int(std::lround(c.x));
        // Dots at the limits are centred on the plot's edge, so the pixel is taken 3 rows inwards:
        // row 103 for 106 and row 9 for 6.
        const int y = int(std::lround(c.y)) + (c.y >= 106 ? -3 : c.y <= 6 ? 3 : 0);
        EXPECT_TRUE(near(img.pixelColor(x, y), c.colour, 25))
            << c.hour << ":" << c.minute << " " << c.avg << " got " << img.pixelColor(x, y).name().toStdString();
    }
}

TEST_F(NoiseWidgetsTest, DotsShowTheEmptyTextOnlyWithoutResults) {
    vl::NoiseDots d;
    d.resize(416, 124);
    d.emptyText = QStringLiteral("<b>nothing</b> yet");
    const QRect middle(108, 8, 200, 44);  // above the upper dashed line
    const QImage empty = renderOf(d);
    EXPECT_TRUE(colourAnywhere(empty, middle, kPal.muted, 60));
    // The dot for 02:00 lies near column 41, outside the searched columns 108 to 307, so it cannot
    // disturb the check. emptyText is still set, so it is the result alone that removes the text.
    d.results = {resultAt(todayAt(2, 0), 45)};
    const QImage full = renderOf(d);
    EXPECT_FALSE(colourAnywhere(full, middle, kPal.muted, 60));
}

// No line of the chart strikes the empty text out: not the plot's edges, not
// either dashed reference line, in both languages and at every width.
TEST_F(NoiseWidgetsTest, DotsEmptyTextCrossesNoLine) {
    const QSize sizes[] = {{90, 110}, {160, 110}, {300, 110}, {416, 124}, {700, 110}, {1100, 180}};
    for (vl::Lang lang : {vl::Lang::Vi, vl::Lang::En}) {
        for (const QSize& size : sizes) {
            SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                         (lang == vl::Lang::Vi ? " vi" : " en"));
            vl::NoiseDots d;
            d.resize(size);
            // Drawn before the text is set, this image holds the lines alone. Pixels that differ
            // from it in the second image are the text.
            const QImage lines = renderOf(d);
            d.emptyText = vl::tFor("noise.chart.empty", lang);
            const QImage shown = renderOf(d);

            const double h = size.height();
            const double bottom = h - 18;
            const double ph = h - 24;
            auto y = [&](double db) { return bottom - (db - 20) * ph / 70; };
            // At height 110 these rows are 6, 49, 67.4 and 92.
            const double lineRows[] = {6, y(55), y(40), bottom};
            int ink = 0;
            for (int py = 0; py < shown.height(); ++py) {
                for (int px = 0; px < shown.width(); ++px) {
                    if (shown.pixel(px, py) == lines.pixel(px, py)) continue;
                    ++ink;
                    for (double row : lineRows) {
                        // Text has to keep clear of the neighbouring rows too: around row 49, rows
                        // 48 to 50 fail while 47 and 51 pass. ASSERT ends the test at the first
                        // bad pixel instead of reporting each one.
                        ASSERT_GT(std::abs(py - row), 1.5) << "text at (" << px << ", " << py << ") on the line at " << row;
                    }
                    ASSERT_GT(px, 8) << "text over the plot's left edge";
                    ASSERT_LT(px, size.width() - 8) << "text over the plot's right edge";
                }
            }
            // Without this a chart that drew no text would pass, as the checks above run only for
            // pixels that changed.
            EXPECT_GT(ink, 20) << "no text drawn";
        }
    }
}

}  // namespace
