/*
 * Checks how a chart moves its drawn values to new targets, and the free functions that bridge
 * gaps and turn values into points and paths. setTargets fills from and to of a series and starts
 * the animation; its ticks, or a direct onTween call, then blend cur between them. The tests set
 * the time or progress themselves instead of waiting for the clock. A hidden chart skips the
 * animation, so tests of motion call show() first.
 */
#include "ui/common/tweened_chart.h"

#include <gtest/gtest.h>

#include <QAbstractAnimation>
#include <QSignalSpy>
#include <QVariantAnimation>

#include <cmath>
#include <limits>

#include "support/qt_app.h"

namespace {

// Marks a gap in a series. It equals nothing, itself included, so checks on it go through
// std::isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();

class TweenedChartTest : public ::testing::Test {
protected:
    void SetUp() override { vl::test::ensureApp(); }
};

// The number of times the animation was (re)started.
int starts(QSignalSpy& spy)
{
    int n = 0;
    // stateChanged carries the new state first, then the old one, so a restart by way of Stopped
    // counts once.
    for (const QList<QVariant>& args : spy) {
        if (args.at(0).value<QAbstractAnimation::State>() == QAbstractAnimation::Running) ++n;
    }
    return n;
}

TEST_F(TweenedChartTest, StartsEmpty)
{
    vl::TweenedChart c(3);
    EXPECT_EQ(c.seriesCount(), 3);
    EXPECT_TRUE(c.emptyText.isNull());
    EXPECT_FALSE(c.hasData());
    EXPECT_EQ(c.animation()->duration(), 300);
    EXPECT_EQ(c.animation()->easingCurve().type(), QEasingCurve::OutCubic);
}

TEST_F(TweenedChartTest, SameTargetsDoNotRestartAVisibleAnimation)
{
    vl::TweenedChart c(2);
    c.resize(100, 50);
    c.show();
    ASSERT_TRUE(c.isVisible());
    // The spy stores signal arguments as QVariant, which needs the enum known to the meta type
    // system.
    qRegisterMetaType<QAbstractAnimation::State>();
    QSignalSpy spy(c.animation(), &QAbstractAnimation::stateChanged);

    c.setTargets({{1, 2, 3}, {NaN, 5}});
    EXPECT_EQ(c.animation()->state(), QAbstractAnimation::Running);
    c.animation()->setCurrentTime(150);
    // Equal copies, NaN included in a series that is the very same data.
    const QVector<double> second = c.series(1).to;
    c.setTargets({{1, 2, 3}, second});
    EXPECT_EQ(starts(spy), 1);
    EXPECT_EQ(c.animation()->currentTime(), 150);

    // A changed value restarts from the beginning.
    c.setTargets({{1, 2, 4}, second});
    EXPECT_EQ(starts(spy), 2);
    EXPECT_LT(c.animation()->currentTime(), 150);
}

TEST_F(TweenedChartTest, SameAllNaNTargetsRestartEachTime)
{
    vl::TweenedChart c(1);
    c.show();
    qRegisterMetaType<QAbstractAnimation::State>();
    QSignalSpy spy(c.animation(), &QAbstractAnimation::stateChanged);
    const QVector<double> gaps = {NaN, NaN};
    c.setTargets({gaps});
    // Both calls pass the same shared buffer and would compare equal; targets without a single
    // number restart regardless.
    c.setTargets({gaps});
    EXPECT_EQ(starts(spy), 2);
}

TEST_F(TweenedChartTest, EqualCopiesHoldingNaNAreNotTheSame)
{
    vl::TweenedChart c(1);
    c.show();
    qRegisterMetaType<QAbstractAnimation::State>();
    QSignalSpy spy(c.animation(), &QAbstractAnimation::stateChanged);
    c.setTargets({{1, NaN}});
    c.setTargets({{1, NaN}});  // a fresh copy: NaN never equals NaN
    EXPECT_EQ(starts(spy), 2);
}

TEST_F(TweenedChartTest, SameLengthAnimatesFromWhatIsShownNewLengthJumps)
{
    vl::TweenedChart c(2);
    c.show();
    c.setTargets({{0, 0}, {10}});
    // Ends the move by hand, so the next one starts from exactly {0, 0} and {10}.
    c.onTween(1.0);
    c.setTargets({{100, 100}, {10, 20, 30}});
    // The length of series 1 changed: it shows its targets at once.
    EXPECT_EQ(c.series(1).cur, (QVector<double>{10, 20, 30}));
    EXPECT_EQ(c.series(0).cur, (QVector<double>{0, 0}));
    // A direct call bypasses the easing curve: 0 + (100 - 0) * 0.5 = 50.
    c.onTween(0.5);
    EXPECT_EQ(c.series(0).cur, (QVector<double>{50, 50}));
    EXPECT_EQ(c.series(1).cur, (QVector<double>{10, 20, 30}));

    // New targets in the middle of the animation start from the shown values.
    c.setTargets({{0, 100}, {10, 20, 30}});
    EXPECT_EQ(c.series(0).from, (QVector<double>{50, 50}));
    c.onTween(0.5);
    EXPECT_EQ(c.series(0).cur, (QVector<double>{25, 75}));
    c.onTween(1.0);
    EXPECT_EQ(c.series(0).cur, (QVector<double>{0, 100}));
}

TEST_F(TweenedChartTest, NaNAtEitherEndShowsTheTargetThroughout)
{
    vl::TweenedChart c(1);
    c.show();
    c.setTargets({{NaN, 10, 40}});
    c.onTween(1.0);
    // A blend needs a number at both ends. The first value has no start and shows 20 at once, the
    // second becomes a gap at once, and the third moves: 40 + 40 * 0.3 = 52 at 0.3.
    c.setTargets({{20, NaN, 80}});
    for (double x : {0.0, 0.3, 1.0}) {
        c.onTween(x);
        const QVector<double>& cur = c.series(0).cur;
        ASSERT_EQ(cur.size(), 3);
        EXPECT_EQ(cur[0], 20) << x;
        EXPECT_TRUE(std::isnan(cur[1])) << x;
        EXPECT_DOUBLE_EQ(cur[2], 40 + 40 * x) << x;
    }
}

TEST_F(TweenedChartTest, FramesFollowTheAnimationStepByStepAndAlwaysItsEnd)
{
    vl::TweenedChart c(1);
    c.show();
    c.setTargets({{0, 0}});
    c.onTween(1.0);
    c.setTargets({{100, 200}});
    ASSERT_EQ(c.animation()->state(), QAbstractAnimation::Running);
    const int step = vl::TweenedChart::kFrameMs;
    auto shownAt = [&](int ms) {
        c.animation()->setCurrentTime(ms);
        return c.series(0).cur;
    };
    // Times are cut down to whole steps: step + 1 and 2 * step - 1 both fall in step 1, and 2 *
    // step opens the next.
    const QVector<double> first = shownAt(step + 1);
    EXPECT_GT(first[0], 0);
    EXPECT_EQ(shownAt(2 * step - 1), first) << "within one step the drawn values stay";
    const QVector<double> next = shownAt(2 * step);
    EXPECT_GT(next[0], first[0]);
    // The end shares its step with the tick before it and still shows the targets.
    const int end = c.animation()->duration();
    // Rounds the duration down to the start of its step; with a step of 16, say, 300 gives 288. If
    // the end were skipped as a repeat of that step, the chart would stop short of its targets.
    shownAt(end - end % step);
    EXPECT_EQ(shownAt(end), (QVector<double>{100, 200}));
    EXPECT_NE(c.animation()->state(), QAbstractAnimation::Running);
}

TEST_F(TweenedChartTest, HiddenChartShowsTargetsAtOnce)
{
    vl::TweenedChart c(1);
    ASSERT_FALSE(c.isVisible());
    c.setTargets({{1, 2}});
    // The first call changed the length from 0 to 2, which jumps even when visible. This one keeps
    // the length, so it is the one that tests the hidden case.
    c.setTargets({{5, 6}});
    EXPECT_EQ(c.series(0).cur, (QVector<double>{5, 6}));
    EXPECT_NE(c.animation()->state(), QAbstractAnimation::Running);
    EXPECT_TRUE(c.hasData());
}

TEST_F(TweenedChartTest, SeriesBeyondTheTargetsKeepTheirValues)
{
    vl::TweenedChart c(2);
    c.setTargets({{1}, {2}});
    c.setTargets({{3}});
    EXPECT_EQ(c.series(0).cur, (QVector<double>{3}));
    EXPECT_EQ(c.series(1).cur, (QVector<double>{2}));
    EXPECT_EQ(c.series(1).to, (QVector<double>{2}));
    // Extra targets are ignored.
    c.setTargets({{3}, {4}, {5}});
    EXPECT_EQ(c.series(1).cur, (QVector<double>{4}));
}

TEST(ChartPoints, MapsAcrossThePlotWithClampingAndGaps)
{
    QVector<QPointF> pts;
    QVector<bool> valid;
    // Five values lie 100 / 4 = 25 apart. Height counts up from the bottom at 220: 50 gives 220 -
    // 0.5 * 200 = 120, while 150 is held at 100 and -10 at 0. The NaN still gets a point on the
    // baseline, marked invalid, so the outputs keep the input's indices.
    vl::chartPoints({0, 50, 150, -10, NaN}, QRectF(10, 20, 100, 200), pts, valid, 100);
    ASSERT_EQ(pts.size(), 5);
    ASSERT_EQ(valid.size(), 5);
    const QPointF want[] = {{10, 220}, {35, 120}, {60, 20}, {85, 220}, {110, 220}};
    const bool wantValid[] = {true, true, true, true, false};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(pts[i].x(), want[i].x()) << i;
        EXPECT_DOUBLE_EQ(pts[i].y(), want[i].y()) << i;
        EXPECT_EQ(valid[i], wantValid[i]) << i;
    }

    // One value sits on the left edge; a smaller scale maximum.
    vl::chartPoints({0.3}, QRectF(116, 0, 500, 20), pts, valid, 1);
    ASSERT_EQ(pts.size(), 1);
    EXPECT_DOUBLE_EQ(pts[0].x(), 116);
    EXPECT_DOUBLE_EQ(pts[0].y(), 14);

    vl::chartPoints({}, QRectF(0, 0, 10, 10), pts, valid, 100);
    EXPECT_TRUE(pts.isEmpty());
    EXPECT_TRUE(valid.isEmpty());
}

TEST(SmoothPath, CubicSegmentsThroughEachRun)
{
    // The control points are P1 + (P2 - P0) / 6 and P2 - (P3 - P1) / 6, so multiples of 6 keep
    // them whole: the first segment gives (1,1) and (6,6) - (12,0) / 6 = (4,6). At the end of a
    // run its own end point replaces the missing neighbour, so no curve bends towards a point
    // across a gap.
    const QVector<QPointF> pts = {{0, 0}, {6, 6}, {12, 0}, {18, 6}, {24, 0}, {30, 6}};
    const QVector<bool> valid = {true, true, true, false, true, true};
    const QPainterPath path = vl::smoothPath(pts, valid);
    // Run 0..2: move + 2 cubics; run 4..5: move + 1 cubic. A cubic is 3 elements.
    ASSERT_EQ(path.elementCount(), 1 + 6 + 1 + 3);
    auto at = [&](int i) { return QPointF(path.elementAt(i).x, path.elementAt(i).y); };
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    EXPECT_EQ(at(0), QPointF(0, 0));
    // First segment: P0 = P1 = (0,0), P2 = (6,6), P3 = (12,0).
    EXPECT_EQ(at(1), QPointF(1, 1));
    EXPECT_EQ(at(2), QPointF(4, 6));
    EXPECT_EQ(at(3), QPointF(6, 6));
    // Last segment of the run: P3 = P2 = (12,0).
    EXPECT_EQ(at(4), QPointF(8, 6));
    EXPECT_EQ(at(5), QPointF(11, 1));
    EXPECT_EQ(at(6), QPointF(12, 0));
    EXPECT_TRUE(path.elementAt(7).isMoveTo());
    EXPECT_EQ(at(7), QPointF(24, 0));
    EXPECT_EQ(at(10), QPointF(30, 6));
}

TEST(BridgeShortGaps, FillsGapsUpToTheLimitOnly)
{
    struct Case {
        const char* name;
        QVector<double> in;
        double bucketS;
        QVector<double> want;  // NaN where the gap stays
    };
    // Filling is linear: 0 to 80 over four steps gives 20, 40, 60. The limit is in seconds, so the
    // bucket width decides how many empty buckets may be filled: at 30 seconds three are, four are
    // not.
    const Case cases[] = {
        // 30-second samples in 15-second buckets: every other bucket empty.
        {"alternating", {10, NaN, 20, NaN, 40}, 15, {10, 15, 20, 30, 40}},
        {"exactly the limit", {0, NaN, NaN, NaN, 80}, 30, {0, 20, 40, 60, 80}},
        {"longer than the limit", {0, NaN, NaN, NaN, NaN, 50}, 30, {0, NaN, NaN, NaN, NaN, 50}},
        {"open ends stay open", {NaN, 5, NaN, 7, NaN}, 15, {NaN, 5, 6, 7, NaN}},
        {"no values", {NaN, NaN}, 15, {NaN, NaN}},
        {"bad bucket width", {1, NaN, 3}, 0, {1, NaN, 3}},
    };
    for (const Case& c : cases) {
        const QVector<double> got = vl::bridgeShortGaps(c.in, c.bucketS, vl::kBridgeGapSeconds);
        ASSERT_EQ(got.size(), c.want.size()) << c.name;
        for (int i = 0; i < got.size(); ++i) {
            if (std::isnan(c.want[i])) {
                EXPECT_TRUE(std::isnan(got[i])) << c.name << " at " << i;
            } else {
                EXPECT_DOUBLE_EQ(got[i], c.want[i]) << c.name << " at " << i;
            }
        }
    }
}

TEST(SmoothPath, LonePointsAndNoValidPoints)
{
    EXPECT_TRUE(vl::smoothPath({{1, 1}, {2, 2}}, {false, false}).isEmpty());
    EXPECT_TRUE(vl::smoothPath({}, {}).isEmpty());
    // A run of one point adds its move but no cubic, and QPainterPath counts a single move as
    // empty.
    const QPainterPath lone = vl::smoothPath({{5, 5}}, {true});
    EXPECT_EQ(lone.elementCount(), 1);
    EXPECT_TRUE(lone.isEmpty());  // a lone move draws nothing
}

}  // namespace
