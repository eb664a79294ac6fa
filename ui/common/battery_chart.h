#pragma once
// The battery page's chart: battery percent over a recent time window as a
// smoothed line with a light fill, over green bands where the machine was
// plugged in. Both series are reduced to 240 equal time buckets.

#include <cstdint>
#include <vector>

#include "engine/trace.h"
#include "ui/common/tweened_chart.h"

class QPaintEvent;

namespace vl {

class BatteryChart : public TweenedChart {
public:
    explicit BatteryChart(QWidget* parent = nullptr);
    ~BatteryChart() override;

    // percent: battery percent; plugged: 1 plugged in, 0 on battery. The
    // window [from, to) is in unix seconds.
    void setData(const std::vector<TracePoint>& percent, const std::vector<TracePoint>& plugged,
                 std::int64_t from, std::int64_t to);

    std::int64_t from() const { return from_; }
    std::int64_t to() const { return to_; }

    static constexpr int kBuckets = 240;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
};

}  // namespace vl
