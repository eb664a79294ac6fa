#include "ui/common/perf_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLocale>
#include <QPalette>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

#include "support/pixels.h"
#include "support/qt_app.h"
#include "ui/common/texts.h"

namespace {

using vl::test::near;
using vl::test::over;
using vl::test::renderOf;

const double NaN = std::numeric_limits<double>::quiet_NaN();
const QColor kBg(Qt::white);
const QColor kSelf(0x8C, 0x5A, 0x7C);
const QColor kCpu(0x2F, 0x81, 0xC7);
const QColor kTemp(0xD9, 0x77, 0x57);

constexpr std::int64_t kTo = 1700000000;
constexpr std::int64_t kFrom = kTo - 3600;

class PerfChartTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::ensureApp(); }
    void TearDown() override { vl::setLang(vl::Lang::En); }
};

void usePlainPalette(QWidget& w)
{
    QPalette p = w.palette();
    p.setColor(QPalette::Text, Qt::black);
    p.setColor(QPalette::Mid, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::PlaceholderText, QColor(0x60, 0x60, 0x60));
    w.setPalette(p);
}

std::string hex(const QColor& c) { return c.name().toStdString(); }

bool areaHasInk(const QImage& img, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (img.pixelColor(x, y) != kBg) return true;
        }
    }
    return false;
}

bool sameArea(const QImage& a, const QImage& b, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

// A sample every 30 s across the hour with the given values.
std::vector<vl::PerfSample> steady(const vl::PerfSample& v)
{
    std::vector<vl::PerfSample> out;
    for (std::int64_t t = kFrom; t < kTo; t += 30) {
        vl::PerfSample s = v;
        s.t = t;
        out.push_back(s);
    }
    return out;
}

vl::PerfSample sample(double cpu, double ram, double temp, double disk, double ownCpu, double ownMb)
{
    vl::PerfSample s;
    s.cpu = cpu;
    s.ram = ram;
    s.temp = temp;
    s.disk = disk;
    s.ownCpu = ownCpu;
    s.ownMb = ownMb;
    return s;
}

TEST(PerfChartValueText, DecimalPointInBothLanguages)
{
    struct Case {
        int lane;
        double value;
        const char* want;
    };
    const Case cases[] = {
        {0, 49.5, "50%"},        {0, 49.4, "49%"},       {1, 100, "100%"},
        {2, 0, "0%"},            {3, 71.6, "72 °C"},     {4, 0.3, "0.3%"},
        {4, 0.26, "0.3%"},       {4, 0.24, "0.2%"},       {4, 12.345, "12.3%"},   {5, 1234.4, "1234 MB"},
        {5, 79.5, "80 MB"},      {0, -1, "—"},           {4, -1, "—"},
        {5, NaN, "—"},
    };
    const vl::Lang langs[] = {vl::Lang::En, vl::Lang::Vi};
    const QLocale before;
    std::setlocale(LC_ALL, "vi_VN.UTF-8");
    QLocale::setDefault(QLocale(QLocale::Vietnamese, QLocale::Vietnam));
    for (vl::Lang lang : langs) {
        vl::setLang(lang);
        for (const Case& c : cases) {
            EXPECT_EQ(vl::PerfChart::valueText(c.lane, c.value).toStdString(), c.want)
                << "lane " << c.lane << " value " << c.value << " lang " << int(lang);
        }
    }
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, "C");
    vl::setLang(vl::Lang::En);
}

TEST_F(PerfChartTest, SetDataKeepsLatestMeasuredValuesAndBuckets)
{
    vl::PerfChart c;
    EXPECT_EQ(c.minimumHeight(), 190);
    EXPECT_EQ(c.selfColor, kSelf);
    EXPECT_TRUE(c.caption.isEmpty());
    std::vector<vl::PerfSample> s = {
        sample(10, 20, 50, 60, 0.1, 40),
        sample(30, -1, NaN, 61, 0.2, 42),
        sample(-1, -1, -1, -1, -1, -1),
    };
    s[0].t = kFrom;
    s[1].t = kFrom + 10;
    s[2].t = kFrom + 20;
    c.setData(s, kFrom, kTo);
    EXPECT_EQ(c.from(), kFrom);
    EXPECT_EQ(c.to(), kTo);
    const double want[] = {30, 20, 61, 50, 0.2, 42};
    for (int lane = 0; lane < vl::PerfChart::kLanes; ++lane) {
        EXPECT_DOUBLE_EQ(c.latest[lane], want[lane]) << lane;
        ASSERT_EQ(c.series(lane).to.size(), 240) << lane;
        for (int b = 1; b < 240; ++b) EXPECT_TRUE(std::isnan(c.series(lane).to[b])) << lane;
    }
    // Series order: cpu, ram, disk, temp, ownCpu, ownMb; negative values left out.
    EXPECT_DOUBLE_EQ(c.series(0).to[0], 20);
    EXPECT_DOUBLE_EQ(c.series(1).to[0], 20);
    EXPECT_DOUBLE_EQ(c.series(2).to[0], 60.5);
    EXPECT_DOUBLE_EQ(c.series(3).to[0], 50);

    // A later call starts over: a lane with no measured sample has none.
    c.setData({sample(5, -1, -1, -1, -1, -1)}, kFrom, kTo);
    EXPECT_DOUBLE_EQ(c.latest[0], 5);
    for (int lane = 1; lane < vl::PerfChart::kLanes; ++lane) EXPECT_EQ(c.latest[lane], -1) << lane;
}

TEST_F(PerfChartTest, NoSampleInTheWindowShowsOnlyTheEmptyText)
{
    vl::PerfChart c;
    usePlainPalette(c);
    c.resize(700, 190);
    c.emptyText = QStringLiteral("No data yet");
    c.caption = QStringLiteral("Updated at 10:00");
    // Samples outside the window feed nothing.
    vl::PerfSample old = sample(50, 50, 50, 50, 0.5, 50);
    old.t = kFrom - 100;
    c.setData({old}, kFrom, kTo);
    EXPECT_FALSE(c.hasData());
    const QImage img = renderOf(c);
    EXPECT_TRUE(areaHasInk(img, QRect(300, 85, 100, 20)));
    EXPECT_FALSE(areaHasInk(img, QRect(0, 0, 700, 80)));
    EXPECT_FALSE(areaHasInk(img, QRect(0, 110, 700, 80)));  // no frames, no caption
}

// At 700 x 190 (A = 146) the plots are: lane 0 (116, 3, 580, 30), lane 1
// (116, 36, 580, 24), lane 2 (116, 63, 580, 15), lane 3 (116, 81, 580, 15),
// the heading line at y 100, lane 4 (116, 119, 580, 20), lane 5 (116, 142, 580, 20).
TEST_F(PerfChartTest, LanesSitWhereTheWeightsPutThem)
{
    struct Case {
        const char* name;
        vl::PerfSample values;
        QPoint filled;  // inside the fill under the curve
        QColor colour;
        QPoint empty;  // above the curve, inside the same plot
    };
    const Case cases[] = {
        {"cpu 50", sample(50, -1, -1, -1, -1, -1), {400, 26}, kCpu, {400, 12}},
        {"temp 100", sample(-1, -1, 100, -1, -1, -1), {400, 90}, kTemp, {400, 79}},
        // Own CPU scales to 1 %: 2 is at the top, 0.3 at 30 % (y 133).
        {"own cpu 2", sample(-1, -1, -1, -1, 2, -1), {400, 126}, kSelf, {400, 117}},
        {"own cpu 0.3", sample(-1, -1, -1, -1, 0.3, -1), {400, 137}, kSelf, {400, 126}},
        // Own memory scales to 100 MB: 50 sits at y 152, 200 at the top.
        {"own mb 50", sample(-1, -1, -1, -1, -1, 50), {400, 157}, kSelf, {400, 149}},
        {"own mb 200", sample(-1, -1, -1, -1, -1, 200), {400, 149}, kSelf, {400, 140}},
    };
    for (const Case& k : cases) {
        vl::PerfChart c;
        usePlainPalette(c);
        c.resize(700, 190);
        c.setData(steady(k.values), kFrom, kTo);
        const QImage img = renderOf(c);
        EXPECT_TRUE(near(img.pixelColor(k.filled), over(k.colour, 80), 3))
            << k.name << ": " << hex(img.pixelColor(k.filled)) << " vs " << hex(over(k.colour, 80));
        EXPECT_EQ(img.pixelColor(k.empty), kBg) << k.name << ": " << hex(img.pixelColor(k.empty));
    }
}

// A lane whose samples start half-way fills only under its own piece: no
// wedge rising from the plot's bottom-left corner to where the data starts.
TEST_F(PerfChartTest, FillStartsWhereTheDataStarts)
{
    vl::PerfChart c;
    usePlainPalette(c);
    c.resize(700, 190);
    std::vector<vl::PerfSample> late;
    for (const vl::PerfSample& s : steady(sample(50, -1, -1, -1, -1, -1))) {
        if (s.t >= kFrom + 1800) late.push_back(s);
    }
    c.setData(late, kFrom, kTo);
    const QImage img = renderOf(c);
    // Lane 0's plot is (116, 3, 580, 30), its curve at y 18.
    EXPECT_TRUE(near(img.pixelColor(600, 28), over(kCpu, 80), 3)) << hex(img.pixelColor(600, 28));
    for (int x : {150, 200, 300, 380}) {
        EXPECT_EQ(img.pixelColor(x, 31), kBg) << x << ": " << hex(img.pixelColor(x, 31));
    }
}

TEST_F(PerfChartTest, LimitLinesAreDashedAtTheAllowedLevel)
{
    vl::PerfChart c;
    usePlainPalette(c);
    c.resize(700, 190);
    c.setData(steady(sample(10, -1, -1, -1, -1, -1)), kFrom, kTo);
    const QImage img = renderOf(c);
    // Own CPU limit 0.3 of 1 at y 133, own memory limit 80 of 100 at y 146:
    // some pixels of each row carry the own colour, some are gaps.
    for (int y : {133, 146}) {
        int inked = 0, gaps = 0;
        for (int x = 130; x < 680; ++x) {
            const QColor p = img.pixelColor(x, y);
            if (p == kBg) {
                ++gaps;
            } else if (std::abs(p.red() - p.green()) > 10) {
                ++inked;
            }
        }
        EXPECT_GT(inked, 100) << y;
        EXPECT_GT(gaps, 50) << y;
    }
    // No limit line on lane 0 (its curve is at y 30; 40 % would be y 21).
    EXPECT_EQ(img.pixelColor(400, 21), kBg);
}

TEST_F(PerfChartTest, AllNegativeLaneHasNoCurveWhileOthersDraw)
{
    vl::PerfChart c;
    usePlainPalette(c);
    c.resize(700, 190);
    c.setData(steady(sample(50, 50, -1, 50, 0.5, 50)), kFrom, kTo);
    EXPECT_EQ(c.latest[3], -1);
    EXPECT_EQ(vl::PerfChart::valueText(3, c.latest[3]), QStringLiteral("—"));
    const QImage img = renderOf(c);
    for (int y = 83; y < 95; ++y) EXPECT_EQ(img.pixelColor(400, y), kBg) << y;
    EXPECT_TRUE(near(img.pixelColor(400, 26), over(kCpu, 80), 3));
    // Its frame is still drawn.
    EXPECT_NE(img.pixelColor(116, 88), kBg);
}

TEST_F(PerfChartTest, SubLabelsOnlyInRowsOf32PixelsOrMore)
{
    auto draw = [](int height, const QString& cpuSub, const QString& tempSub, const QString& ownSub) {
        vl::PerfChart c;
        usePlainPalette(c);
        c.resize(700, height);
        c.setLabels("Velmora", cpuSub, "Temperature", "Disk", tempSub, ownSub, ownSub);
        c.setData(steady(sample(50, 50, 50, 50, 0.5, 50)), kFrom, kTo);
        return renderOf(c);
    };
    const QString sub = QStringLiteral("whole computer");
    // At 190: lane 0 (33 px) shows its sub-label; the own lanes (23 px) do not.
    EXPECT_FALSE(sameArea(draw(190, sub, "", ""), draw(190, "", "", ""), QRect(0, 18, 112, 14)));
    EXPECT_TRUE(sameArea(draw(190, "", "", sub), draw(190, "", "", ""), QRect(0, 0, 700, 190)));
    // At 300 (A = 256) the own lanes are 41 px and the temperature lane 32 px.
    EXPECT_FALSE(sameArea(draw(300, "", "", sub), draw(300, "", "", ""), QRect(0, 0, 116, 300)));
    EXPECT_FALSE(sameArea(draw(300, "", sub, ""), draw(300, "", "", ""), QRect(0, 0, 116, 300)));
    // An empty temperature source leaves its lane without one.
    EXPECT_TRUE(sameArea(draw(300, "", "", ""), draw(300, "", "", ""), QRect(0, 0, 700, 300)));
}

TEST_F(PerfChartTest, ShortWidgetIsLaidOutAs164HighWithRowsOfAtLeast18)
{
    auto draw = [](int height) {
        vl::PerfChart c;
        usePlainPalette(c);
        c.setMinimumHeight(0);  // only a layout keeps it at 190
        c.resize(700, height);
        c.setData(steady(sample(50, 50, 100, 100, 0.5, 50)), kFrom, kTo);
        return renderOf(c);
    };
    const QImage tall = draw(164);
    const QImage shortOne = draw(100);
    EXPECT_TRUE(sameArea(tall, shortOne, QRect(0, 0, 700, 100)));
    // At 164 (A = 120) lanes 2 and 3 compute 15 px and are drawn 18 high:
    // lane 2's plot is (116, 52, 580, 15) and lane 3's starts at y 70.
    EXPECT_EQ(tall.pixelColor(400, 68), kBg) << hex(tall.pixelColor(400, 68));
    EXPECT_TRUE(near(tall.pixelColor(400, 76), over(kTemp, 80), 3));
    EXPECT_TRUE(near(tall.pixelColor(400, 60), over(QColor(0xA6, 0x8B, 0x5B), 80), 3));
}

// A chart on a known background keeps its frames in a picture; it must show
// just what a chart drawn in full shows, after every change too.
TEST_F(PerfChartTest, KeptFramesShowWhatAFullDrawingShows)
{
    vl::PerfChart kept;
    vl::PerfChart full;
    kept.setBackground(kBg);
    for (vl::PerfChart* c : {&kept, &full}) {
        usePlainPalette(*c);
        c->resize(700, 190);
        c->setLabels("Own", "all cores", "Temp", "Disk", "sensor", "limit 0.3%", "limit 80 MB");
    }
    auto same = [&](const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(renderOf(kept) == renderOf(full));
    };
    const std::vector<std::function<void(vl::PerfChart&)>> steps = {
        [](vl::PerfChart& c) { c.setData(steady(sample(40, 60, 55, 70, 0.2, 40)), kFrom, kTo); },
        [](vl::PerfChart& c) { c.caption = QStringLiteral("Updated at 10:00"); },
        [](vl::PerfChart& c) { c.setData(steady(sample(90, 20, -1, 30, 0.6, 95)), kFrom, kTo); },
        [](vl::PerfChart& c) { c.setLabels("Own", "cores", "Heat", "Disk", "zone", "0.3%", "80 MB"); },
        [](vl::PerfChart& c) { c.resize(520, 260); },
    };
    const char* names[] = {"first data", "caption", "new values", "labels", "resized"};
    for (std::size_t i = 0; i < steps.size(); ++i) {
        steps[i](kept);
        steps[i](full);
        same(names[i]);
    }
}

TEST_F(PerfChartTest, CaptionAtTheBottomRight)
{
    vl::PerfChart c;
    usePlainPalette(c);
    c.resize(700, 190);
    c.setData(steady(sample(50, 50, 50, 50, 0.5, 50)), kFrom, kTo);
    const QImage without = renderOf(c);
    c.caption = QStringLiteral("Updated at 10:00");
    const QImage with = renderOf(c);
    EXPECT_FALSE(sameArea(with, without, QRect(550, 174, 146, 16)));
    EXPECT_TRUE(sameArea(with, without, QRect(0, 0, 700, 170)));
}

}  // namespace
