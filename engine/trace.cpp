/*
 * Reduces a time series to a fixed number of averages in one pass over the points, adding each to
 * its slice's sum and count and dividing at the end.
 */
#include "engine/trace.h"

#include <cmath>
#include <limits>

namespace vl {

std::vector<double> bucketAverages(const std::vector<TracePoint>& points, std::int64_t from,
                                   std::int64_t to, int buckets)
{
    if (from >= to || buckets <= 0) return {};
    std::vector<double> sums(static_cast<size_t>(buckets), 0.0);
    std::vector<int> counts(static_cast<size_t>(buckets), 0);
    const double span = static_cast<double>(to) - static_cast<double>(from);
    for (const TracePoint& p : points) {
        if (p.t < from || p.t >= to) continue;
        // Subtracting as doubles avoids int64 overflow on extreme ranges. For [0, 100) in 4
        // buckets, t = 30 gives 1.2, so bucket 1.
        const double pos = (static_cast<double>(p.t) - static_cast<double>(from)) / span * buckets;
        int b = static_cast<int>(pos);
        if (b < 0) b = 0;
        // Rounding can push a point just below to up to exactly buckets, one past the end.
        if (b > buckets - 1) b = buckets - 1;
        sums[static_cast<size_t>(b)] += p.v;
        ++counts[static_cast<size_t>(b)];
    }
    std::vector<double> out(static_cast<size_t>(buckets), std::numeric_limits<double>::quiet_NaN());
    for (size_t i = 0; i < out.size(); ++i) {
        if (counts[i] > 0) out[i] = sums[i] / counts[i];
    }
    return out;
}

}  // namespace vl
