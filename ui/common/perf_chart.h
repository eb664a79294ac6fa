#pragma once
// The overview's performance chart: six stacked lanes (CPU, memory, disk,
// temperature, and the monitor's own CPU and memory with their allowed
// limits), each a small framed curve with its latest value beside it.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "ui/common/tweened_chart.h"

class QPaintEvent;
class QPainter;

namespace vl {

// One performance sample; a negative value means "not measured".
struct PerfSample {
    std::int64_t t = 0;   // unix seconds
    double cpu = -1.0;    // whole machine, percent
    double ram = -1.0;    // memory in use, percent
    double temp = -1.0;   // CPU temperature, °C
    double disk = -1.0;   // used share of the system disk, percent
    double ownCpu = -1.0; // the monitor's own CPU, percent of the machine
    double ownMb = -1.0;  // the monitor's own memory, MB
};

class PerfChart : public TweenedChart {
public:
    static constexpr int kLanes = 6;
    static constexpr int kBuckets = 240;

    explicit PerfChart(QWidget* parent = nullptr);
    ~PerfChart() override;

    void setLabels(const QString& heading, const QString& cpuSub, const QString& tempName,
                   const QString& diskName, const QString& tempSub, const QString& ownCpuSub,
                   const QString& ownRamSub);

    // samples in time order; the window [from, to) in unix seconds.
    void setData(const std::vector<PerfSample>& samples, std::int64_t from, std::int64_t to);

    std::int64_t from() const { return from_; }
    std::int64_t to() const { return to_; }

    // The value text of a lane as drawn: "—" when negative, else the value
    // (one decimal for the own CPU lane, whole for the rest) and the unit.
    // Always with a decimal point, whatever the interface language.
    static QString valueText(int lane, double value);

    // Filled behind the lanes when valid (the colour of the box it sits in):
    // the chart is then opaque, so its repaints leave the box alone.
    void setBackground(const QColor& colour);

    // Public so the window can set them; repaint after writing.
    QColor selfColor{0x8C, 0x5A, 0x7C};
    QString caption;
    // The last measured value of each lane, -1 when none.
    std::array<double, kLanes> latest{{-1, -1, -1, -1, -1, -1}};

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Everything the frames are drawn from.
    struct Frames {
        QSize size;
        qreal dpr = 0;
        QColor background, mid;
        bool operator==(const Frames& o) const
        {
            return size == o.size && dpr == o.dpr && background == o.background && mid == o.mid;
        }
    };

    void applyOpacity();
    void drawFrames(QPainter& p) const;
    void drawTexts(QPainter& p) const;
    void drawCurves(QPainter& p) const;

    QColor background_;
    Frames frames_;
    QPixmap framesPicture_;  // the frames of frames_ over the background
    std::int64_t from_ = 0;
    std::int64_t to_ = 0;
    QString heading_, cpuSub_, tempName_, diskName_, tempSub_, ownCpuSub_, ownRamSub_;
};

}  // namespace vl
