#pragma once
// The three painted pieces of the noise page: the 30-90 dB gauge with one
// marker, the strip of the last ten seconds of live levels, and today's
// stored measurements on a day-long axis. They hold copies of what they draw;
// the page writes the public members and calls update(). They read no files,
// start no timers and take no input.

#include <QString>
#include <QWidget>

#include <vector>

#include "engine/noise.h"
#include "ui/common/palette.h"

namespace vl {

class NoiseGauge : public QWidget {
public:
    explicit NoiseGauge(QWidget* parent = nullptr);

    double value = -1;  // dB; below 0 draws no marker
    Palette palette;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class LiveStrip : public QWidget {
public:
    explicit LiveStrip(QWidget* parent = nullptr);

    std::vector<float> values;  // dB, oldest first; only the last 100 are drawn
    Palette palette;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class NoiseDots : public QWidget {
public:
    explicit NoiseDots(QWidget* parent = nullptr);

    std::vector<NoiseResult> results;  // today's, in file order
    QString emptyText;                 // drawn (as plain text) when results is empty
    Palette palette;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vl
