#pragma once
// Time series points of the window's in-memory history and the reduction of a
// series to equal time buckets that the charts draw.

#include <cstdint>
#include <vector>

namespace vl {

// One point of a series: unix seconds and a value.
struct TracePoint {
    std::int64_t t = 0;
    double v = 0.0;
};

// The average of the points in each of `buckets` equal slices of [from, to).
// A slice without points is NaN. Points outside the range are ignored and
// their order does not matter. Empty when from >= to or buckets <= 0.
std::vector<double> bucketAverages(const std::vector<TracePoint>& points, std::int64_t from,
                                   std::int64_t to, int buckets);

}  // namespace vl
