#pragma once
// A 28-pixel-high line of the last 60 percent values, oldest first.

#include <QColor>
#include <QWidget>

#include <deque>

class QPaintEvent;

namespace vl {

class Sparkline : public QWidget {
public:
    explicit Sparkline(QWidget* parent = nullptr);
    ~Sparkline() override;

    // Appends the value clamped to 0..100, keeping the newest 60.
    void push(double value);

    const std::deque<double>& values() const { return values_; }

    // Set by the owner.
    QColor lineColor;

    static constexpr size_t kMaxValues = 60;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::deque<double> values_;
};

}  // namespace vl
