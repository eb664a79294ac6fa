#include "ui/common/battery_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include <cmath>
#include <deque>
#include <limits>

#include "support/pixels.h"
#include "support/qt_app.h"
#include "ui/common/sparkline.h"
#include "ui/common/texts.h"
#include "ui/common/trend_chart.h"

namespace {

using vl::test::near;
using vl::test::over;
using vl::test::renderOf;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const QColor kBg(Qt::white);
const QColor kText(Qt::black);
const QColor kMid(0x80, 0x80, 0x80);

class ChartTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::ensureApp(); }
};

void usePlainPalette(QWidget& w)
{
    QPalette p = w.palette();
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Mid, kMid);
    p.setColor(QPalette::PlaceholderText, kText);
    w.setPalette(p);
}

// A 1-pixel line on a whole coordinate is spread over the two rows around it.
bool lineNear(const QImage& img, int x, int y, const QColor& c, int tol = 60)
{
    for (int dy = -1; dy <= 1; ++dy) {
        if (near(img.pixelColor(x, y + dy), c, tol)) return true;
    }
    return false;
}

bool rowIsBlank(const QImage& img, int y, int x0, int x1)
{
    for (int x = x0; x < x1; ++x) {
        if (img.pixelColor(x, y) != kBg) return false;
    }
    return true;
}

bool areaHasInk(const QImage& img, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (img.pixelColor(x, y) != kBg) return true;
        }
    }
    return false;
}

std::vector<vl::TracePoint> flat(double v, std::int64_t from, std::int64_t to, std::int64_t step)
{
    std::vector<vl::TracePoint> pts;
    for (std::int64_t t = from; t < to; t += step) pts.push_back({t, v});
    return pts;
}

// Widget 448 x 230: plot (40, 8, 400, 200), bottom at y 208, 50 % at y 108.
constexpr std::int64_t kFrom = 1700000000;
constexpr std::int64_t kTo = kFrom + 3600;
const QColor kLine(0x2F, 0x81, 0xC7);
const QColor kBand(0x2D, 0xA4, 0x4E);

TEST_F(ChartTest, BatteryChartBucketsBothSeries)
{
    vl::BatteryChart c;
    EXPECT_EQ(c.minimumHeight(), 200);
    c.setData(flat(80, kFrom, kTo, 30), {{kFrom, 1}, {kFrom + 5, 0}}, kFrom, kTo);
    EXPECT_EQ(c.from(), kFrom);
    EXPECT_EQ(c.to(), kTo);
    ASSERT_EQ(c.series(0).to.size(), 240);
    ASSERT_EQ(c.series(1).to.size(), 240);
    EXPECT_DOUBLE_EQ(c.series(0).cur[0], 80);
    EXPECT_DOUBLE_EQ(c.series(1).cur[0], 0.5);
    EXPECT_TRUE(std::isnan(c.series(1).cur[1]));

    // An empty window leaves no data.
    c.setData(flat(80, kFrom, kTo, 30), {}, kTo, kTo);
    EXPECT_FALSE(c.hasData());
    EXPECT_TRUE(c.series(0).cur.isEmpty());
}

TEST_F(ChartTest, BatteryChartWithoutDataShowsOnlyTheEmptyText)
{
    vl::BatteryChart c;
    usePlainPalette(c);
    c.resize(448, 230);
    c.emptyText = QStringLiteral("No battery history yet");
    const QImage img = renderOf(c);
    for (int y : {8, 208}) EXPECT_TRUE(rowIsBlank(img, y, 0, 448)) << "grid row " << y;
    // The text crosses the 50 % row; left and right of it the row is blank.
    EXPECT_TRUE(rowIsBlank(img, 108, 0, 130));
    EXPECT_TRUE(rowIsBlank(img, 108, 350, 448));
    EXPECT_TRUE(areaHasInk(img, QRect(150, 98, 148, 20)));
    EXPECT_FALSE(areaHasInk(img, QRect(0, 0, 448, 80)));
    EXPECT_FALSE(areaHasInk(img, QRect(0, 140, 448, 90)));
}

TEST_F(ChartTest, BatteryChartDrawsGridLabelsAndClampedLine)
{
    struct Case {
        double percent;
        int lineY;
    };
    const Case cases[] = {{150, 8}, {100, 8}, {50, 108}, {-20, 208}};
    for (const Case& k : cases) {
        vl::BatteryChart c;
        usePlainPalette(c);
        c.resize(448, 230);
        c.setData(flat(k.percent, kFrom, kTo, 15), {}, kFrom, kTo);
        const QImage img = renderOf(c);
        // The stroke in the line colour at its clamped height, mid-plot.
        EXPECT_TRUE(near(img.pixelColor(240, k.lineY), kLine, 40)) << k.percent;
        // The fill under the line.
        if (k.lineY < 200) {
            EXPECT_TRUE(near(img.pixelColor(240, (k.lineY + 208) / 2 + 3), over(kLine, 56), 4))
                << k.percent << " " << img.pixelColor(240, (k.lineY + 208) / 2 + 3).name().toStdString();
        }
        // Labels left of the plot at the grid lines; time labels under it.
        EXPECT_TRUE(areaHasInk(img, QRect(0, 100, 34, 16))) << k.percent;
        EXPECT_TRUE(areaHasInk(img, QRect(40, 212, 60, 16))) << k.percent;
        EXPECT_TRUE(areaHasInk(img, QRect(380, 212, 60, 16))) << k.percent;
    }
}

TEST_F(ChartTest, BatteryChartBandsFollowThePluggedShare)
{
    vl::BatteryChart c;
    usePlainPalette(c);
    c.resize(448, 230);
    // No percent at all: only the bands. First half plugged at 0.5, second 0.
    std::vector<vl::TracePoint> plugged;
    for (std::int64_t t = kFrom; t < kFrom + 1800; t += 15) {
        plugged.push_back({t, 1});
        plugged.push_back({t, 0});
    }
    for (std::int64_t t = kFrom + 1800; t < kTo; t += 15) plugged.push_back({t, 0});
    c.setData({}, plugged, kFrom, kTo);
    const QImage img = renderOf(c);
    EXPECT_TRUE(near(img.pixelColor(120, 60), over(kBand, 35), 2))
        << img.pixelColor(120, 60).name().toStdString() << " vs " << over(kBand, 35).name().toStdString();
    EXPECT_EQ(img.pixelColor(360, 60), kBg);
}

TEST_F(ChartTest, BatteryChartNaNBucketBreaksTheLine)
{
    vl::BatteryChart c;
    usePlainPalette(c);
    c.resize(448, 230);
    std::vector<vl::TracePoint> pts = flat(60, kFrom, kFrom + 900, 15);
    const std::vector<vl::TracePoint> late = flat(60, kFrom + 2700, kTo, 15);
    pts.insert(pts.end(), late.begin(), late.end());
    c.setData(pts, {}, kFrom, kTo);
    const QImage img = renderOf(c);
    // 60 % is at y 88: drawn in both runs, absent in the gap.
    EXPECT_TRUE(near(img.pixelColor(80, 88), kLine, 40));
    EXPECT_TRUE(near(img.pixelColor(400, 88), kLine, 40));
    EXPECT_EQ(img.pixelColor(240, 88), kBg);
}

// The fill lies under each line piece only: nothing before data that starts
// late (the first day after every start), nothing under a gap.
TEST_F(ChartTest, BatteryChartFillsOnlyUnderEachPiece)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, std::int64_t>> spans;  // seconds after kFrom
        std::vector<int> filledX;
        std::vector<int> emptyX;
    };
    const Case cases[] = {
        {"late start", {{1800, 3600}}, {300, 420}, {60, 120, 200}},
        {"gap", {{0, 900}, {2700, 3600}}, {60, 400}, {200, 240, 280}},
    };
    for (const Case& k : cases) {
        vl::BatteryChart c;
        usePlainPalette(c);
        c.resize(448, 230);
        std::vector<vl::TracePoint> pts;
        for (const auto& span : k.spans) {
            const auto piece = flat(80, kFrom + span.first, kFrom + span.second, 15);
            pts.insert(pts.end(), piece.begin(), piece.end());
        }
        c.setData(pts, {}, kFrom, kTo);
        const QImage img = renderOf(c);
        // 80 % is at y 48; look well under it, near the bottom and half-way.
        for (int x : k.filledX) {
            for (int y : {120, 200}) {
                EXPECT_TRUE(near(img.pixelColor(x, y), over(kLine, 56), 4)) << k.name << " " << x << "," << y;
            }
        }
        for (int x : k.emptyX) {
            for (int y : {120, 200}) {
                EXPECT_EQ(img.pixelColor(x, y), kBg) << k.name << " " << x << "," << y;
            }
        }
    }
}

TEST_F(ChartTest, BatteryChartJoinsThirtySecondSamplesInAnHour)
{
    // The window records at most one point per 30 s, so an hour's 15-second
    // buckets are every other one empty; the line and band must not break.
    vl::BatteryChart c;
    usePlainPalette(c);
    c.resize(448, 230);
    c.setData(flat(60, kFrom, kTo, 31), flat(1, kFrom, kTo, 31), kFrom, kTo);
    int nanBuckets = 0;
    for (double v : c.series(0).cur) nanBuckets += std::isnan(v) ? 1 : 0;
    ASSERT_GT(nanBuckets, 100);
    const QImage img = renderOf(c);
    for (int x = 45; x < 435; x += 7) {
        EXPECT_TRUE(lineNear(img, x, 88, kLine)) << x;
        EXPECT_NE(img.pixelColor(x, 40), kBg) << x;  // the band above the line
    }
}

TEST_F(ChartTest, SparklineKeepsTheNewestSixtyClampedValues)
{
    vl::Sparkline s;
    EXPECT_EQ(s.height(), 28);
    s.push(-5);
    s.push(150);
    for (int i = 0; i < 60; ++i) s.push(i);
    ASSERT_EQ(s.values().size(), 60u);
    EXPECT_EQ(s.values().front(), 0);
    EXPECT_EQ(s.values().back(), 59);

    vl::Sparkline t;
    t.push(-5);
    t.push(150);
    EXPECT_EQ(t.values(), (std::deque<double>{0, 100}));
}

TEST_F(ChartTest, SparklineDrawsFromTwoValues)
{
    vl::Sparkline s;
    s.lineColor = QColor(0xD9, 0x77, 0x57);
    s.resize(120, 28);
    s.push(100);
    EXPECT_FALSE(areaHasInk(renderOf(s), QRect(0, 0, 120, 28)));
    s.push(100);
    const QImage img = renderOf(s);
    // 100 sits at y = (28 - 2) - 24 = 2; the fill below it.
    EXPECT_TRUE(near(img.pixelColor(60, 2), s.lineColor, 40));
    EXPECT_TRUE(near(img.pixelColor(60, 15), over(s.lineColor, 36), 4));
}

TEST_F(ChartTest, TrendChartBreaksLinesAtGapsAndSkipsBadPoints)
{
    // 360 px wide over one hour: x = seconds / 10. Height 108: H = 100,
    // a value v sits at y = 104 - v.
    std::deque<vl::TrendChart::Point> pts = {
        {kFrom - 60, 50, -1},  // before the window: skipped
        {kFrom + 0, 50, -1},   {kFrom + 100, 50, -1},
        {kFrom + 400, 50, -1},  // 300 s later: a new piece
        {kFrom + 500, 50, -1},  {kFrom + 1000, 50, 30}, {kFrom + 1060, -1, 30},
        {kFrom + 1120, 50, 30},  // after a skipped value: a new piece
        {kFrom + 1180, 50, 130},
    };
    vl::TrendChart c;
    EXPECT_EQ(c.minimumHeight(), 80);
    c.resize(360, 108);
    c.firstColor = QColor(0x2F, 0x81, 0xC7);
    c.secondColor = QColor(0xD9, 0x77, 0x57);
    c.gridColor = kMid;
    c.hours = 1;
    c.endTime = kFrom + 3600;

    const QImage noSeries = renderOf(c);
    EXPECT_TRUE(lineNear(noSeries, 100, 24, kMid, 70));  // 0.2 H + 4
    EXPECT_TRUE(lineNear(noSeries, 100, 54, kMid, 70));
    EXPECT_TRUE(lineNear(noSeries, 100, 84, kMid, 70));

    c.series = &pts;
    const QImage img = renderOf(c);
    EXPECT_TRUE(lineNear(img, 5, 54, c.firstColor));
    EXPECT_EQ(img.pixelColor(25, 54).name().toStdString(), noSeries.pixelColor(25, 54).name().toStdString());  // the gap
    EXPECT_TRUE(lineNear(img, 45, 54, c.firstColor));
    EXPECT_EQ(img.pixelColor(109, 54).name().toStdString(), noSeries.pixelColor(109, 54).name().toStdString());
    // The second line: 30 at y 74 from 1000 to 1120 s, then clamped to 100 (y 4).
    EXPECT_TRUE(lineNear(img, 105, 74, c.secondColor));
    EXPECT_FALSE(lineNear(img, 95, 74, c.secondColor));
}

}  // namespace
