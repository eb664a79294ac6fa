/*
 * Checks how timed points are averaged into equal buckets over a time range. A point's bucket is
 * its offset from the start times the bucket count, divided by the range length and truncated. A
 * bucket that receives no point holds NaN, so a gap stays distinct from an average of zero.
 */
#include "engine/trace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using vl::TracePoint;

TEST(BucketAverages, EmptyForADegenerateRangeOrBucketCount)
{
    const std::vector<TracePoint> pts = {{0, 1}, {5, 2}};
    EXPECT_TRUE(vl::bucketAverages(pts, 10, 10, 4).empty());
    EXPECT_TRUE(vl::bucketAverages(pts, 10, 0, 4).empty());
    EXPECT_TRUE(vl::bucketAverages(pts, 0, 10, 0).empty());
    EXPECT_TRUE(vl::bucketAverages(pts, 0, 10, -3).empty());
}

TEST(BucketAverages, PointsFallInTheirBucketAndOutsidersAreIgnored)
{
    // Uneven spacing, out of order, with points just outside both ends.
    const std::vector<TracePoint> pts = {
        {99, 40}, {0, 10}, {24, 30}, {100, 1000}, {-1, 1000}, {10, 20}, {75, 50}, {80, 70},
    };
    // The start belongs to the range and the end does not, so 0 counts and 100 is dropped. 24 * 4
    // / 100 truncates to bucket 0, while 75 * 4 / 100 is exactly 3.
    const std::vector<double> b = vl::bucketAverages(pts, 0, 100, 4);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_DOUBLE_EQ(b[0], 20.0);  // 10, 30, 20
    EXPECT_TRUE(std::isnan(b[1]));
    EXPECT_TRUE(std::isnan(b[2]));
    EXPECT_DOUBLE_EQ(b[3], (40.0 + 50.0 + 70.0) / 3);
}

TEST(BucketAverages, UnevenBucketEdgesUseTheTruncatedShare)
{
    // 3 buckets over 10 s: edges at 3.33 and 6.67.
    const std::vector<TracePoint> pts = {{1000003, 1}, {1000004, 2}, {1000006, 3}, {1000007, 4}};
    // Offsets 3, 4, 6 and 7 times 3 / 10 give 0.9, 1.2, 1.8 and 2.1, hence buckets 0, 1, 1 and 2.
    const std::vector<double> b = vl::bucketAverages(pts, 1000000, 1000010, 3);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_DOUBLE_EQ(b[0], 1.0);
    EXPECT_DOUBLE_EQ(b[1], 2.5);
    EXPECT_DOUBLE_EQ(b[2], 4.0);
}

TEST(BucketAverages, MoreBucketsThanSecondsLeavesGaps)
{
    const std::vector<TracePoint> pts = {{0, 5}, {1, 7}};
    const std::vector<double> b = vl::bucketAverages(pts, 0, 2, 4);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_DOUBLE_EQ(b[0], 5.0);
    EXPECT_TRUE(std::isnan(b[1]));
    EXPECT_DOUBLE_EQ(b[2], 7.0);
    EXPECT_TRUE(std::isnan(b[3]));
}

TEST(BucketAverages, NoPointsGivesAllNaN)
{
    const std::vector<double> b = vl::bucketAverages({}, 0, 3600, 240);
    ASSERT_EQ(b.size(), 240u);
    for (double v : b) EXPECT_TRUE(std::isnan(v));
}

}  // namespace
