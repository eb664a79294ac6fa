#pragma once
// Two percent lines over the last hours, drawn from a series the owner keeps.
// A gap of more than two minutes between points breaks the line.

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <deque>

class QPaintEvent;

namespace vl {

class TrendChart : public QWidget {
public:
    // A negative value means "not measured".
    struct Point {
        std::int64_t t = 0;  // unix seconds
        double first = -1.0;
        double second = -1.0;
    };

    explicit TrendChart(QWidget* parent = nullptr);
    ~TrendChart() override;

    // All set by the owner; the series stays the owner's.
    const std::deque<Point>* series = nullptr;
    std::int64_t endTime = 0;  // unix seconds
    int hours = 1;
    QColor firstColor;
    QColor secondColor;
    QColor gridColor;

    static constexpr std::int64_t kMaxGapS = 120;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vl
