// Renders every drawing widget of the windows in the four palettes and both
// interface languages and saves one PNG per widget, palette and language into
// the folder given on the command line, for a person to look at.
//
//   velmora_gallery <folder>
//
// Exit code 0 when every picture was written, 1 on a bad command line, 2 when
// a picture could not be saved.

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QString>
#include <QTextStream>

#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

#include "engine/trace.h"
#include "ui/common/battery_chart.h"
#include "ui/common/header_bar.h"
#include "ui/common/icons.h"
#include "ui/common/palette.h"
#include "ui/common/perf_chart.h"
#include "ui/common/skin_resources.h"
#include "ui/common/sparkline.h"
#include "ui/common/style_sheet.h"
#include "ui/common/texts.h"
#include "ui/common/trend_chart.h"

namespace {

// The timed series below end just before this fixed instant, so the sample data does not depend on
// the clock of the machine that runs it.
constexpr std::int64_t kNow = 1700000000;

// One palette to render: dark and skin select it through vl::palette(), and name becomes part of
// each picture's file name.
struct Variant {
    const char* name;
    bool dark;
    vl::Skin skin;
};

const Variant kVariants[] = {
    {"default-light", false, vl::Skin::Default},
    {"default-dark", true, vl::Skin::Default},
    {"temple-light", false, vl::Skin::Temple},
    {"temple-dark", true, vl::Skin::Temple},
};

// The Qt palette roles the charts read, taken from our palette.
QPalette qtPalette(const vl::Palette& p)
{
    QPalette q;
    // The same colours go into all three groups, so a chart reads the same colour whichever state
    // Qt takes its widget to be in.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        q.setColor(g, QPalette::Window, p.bg);
        q.setColor(g, QPalette::WindowText, p.text);
        q.setColor(g, QPalette::Base, p.card);
        q.setColor(g, QPalette::Text, p.text);
        q.setColor(g, QPalette::Mid, p.border);
        q.setColor(g, QPalette::PlaceholderText, p.muted);
        q.setColor(g, QPalette::Highlight, p.accent);
        q.setColor(g, QPalette::HighlightedText, p.onAccent);
    }
    return q;
}

// The widget drawn on the palette's background, at device pixel ratio 2 so
// the pictures are sharp enough to judge.
QImage renderWidget(QWidget& w, const QColor& bg)
{
    // The widgets are rendered without being shown, so the style sheet has to be applied here
    // rather than by a first show.
    w.ensurePolished();
    // The image has twice the pixels in each direction, while the ratio keeps painting in widget
    // units: a chart of 640 x 220 fills a picture of 1280 x 440.
    QImage img(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(bg);
    // Leaving out DrawWindowBackground keeps the colour filled in above; with Qt's default flags
    // the widget would first paint its own window background over it.
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img;
}

// Six hours of samples, one every 30 seconds. Of the 720 steps, 59 fall strictly inside the half
// hour of sleep, so 661 samples come back in rising time order.
std::vector<vl::PerfSample> perfDay()
{
    std::vector<vl::PerfSample> out;
    for (std::int64_t t = kNow - 6 * 3600; t < kNow; t += 30) {
        // One slow wave, with a period of about two and a half hours, drives the processor,
        // memory, temperature and own-memory values together. The processor adds a faster ripple
        // of about ten minutes and so stays between 0 and 70.
        const double w = std::sin(t * 0.0007);
        vl::PerfSample s;
        s.t = t;
        s.cpu = 35 + 25 * w + 10 * std::sin(t * 0.01);
        s.ram = 62 + 8 * w;
        // A stretch with the machine asleep: a gap in every lane.
        const bool asleep = t > kNow - 4 * 3600 && t < kNow - 3 * 3600 - 1800;
        if (asleep) continue;
        s.temp = 58 + 14 * w;
        s.disk = 71.4;
        s.ownCpu = 0.18 + 0.08 * std::sin(t * 0.002);
        s.ownMb = 58 + 6 * w;
        out.push_back(s);
    }
    return out;
}

// Appends to both vectors in step, so entries with the same index share the same time. The level
// rises 4.8 points an hour while charging and falls 1.8 an hour otherwise, so an eight-hour cycle
// gains 14.4 and loses 9.
void batterySeries(std::vector<vl::TracePoint>& pct, std::vector<vl::TracePoint>& plugged)
{
    double level = 35;
    for (std::int64_t t = kNow - 24 * 3600; t < kNow; t += 30) {
        // Whole hours since the start, modulo 8: hours 0 to 2, 8 to 10 and 16 to 18 charge. In
        // hour 10, 10 % 8 = 2 is below 3; in hour 11 the remainder is 3 and charging stops.
        const bool charging = (t - (kNow - 24 * 3600)) / 3600 % 8 < 3;
        level += charging ? 0.04 : -0.015;
        level = std::min(100.0, std::max(3.0, level));
        // Skipped only after the level was updated, so the battery goes on changing through the
        // gap. Its first hour charges and its second does not, which brings the line back about 3
        // points higher.
        if (t > kNow - 14 * 3600 && t < kNow - 12 * 3600) continue;  // switched off
        pct.push_back({t, level});
        plugged.push_back({t, charging ? 1.0 : 0.0});
    }
}

// Draws the icons on a grid of 40-unit cells: the 18 named ones fill two rows of nine, the symbols
// take the third row and two wheels the strip below. A nineteenth name would land on the symbol
// row, so the layout has to grow with the list.
QImage iconSheet(const vl::Palette& p)
{
    const char* names[] = {"nav-overview", "nav-machine", "nav-battery", "nav-noise",  "nav-care",
                           "nav-alerts",   "nav-settings", "nav-update", "tile-battery", "tile-temp",
                           "tile-ram",     "tile-disk",   "k-rupa",     "k-vedana",   "k-sanna",
                           "k-sankhara",   "k-vinnana",   "check"};
    const char* symbols[] = {"theme", "bell", "heat", "mic", "data", "machine"};
    const int cell = 40;
    const int cols = 9;
    QImage img(QSize(cols * cell, 3 * cell + 80) * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(p.bg);
    QPainter painter(&img);
    int i = 0;
    for (const char* n : names) {
        // Column and row come from the running index: i = 10 gives column 1, row 1, and so the
        // point (48, 48). The 8-unit margin centres a 24-unit icon in its cell.
        painter.drawPixmap(QPoint((i % cols) * cell + 8, (i / cols) * cell + 8), vl::tinted(n, p.icon, 24));
        ++i;
    }
    // The bound repeats the length of symbols by hand, so the two must change together.
    for (int k = 0; k < 6; ++k) {
        painter.drawPixmap(QPoint(k * cell + 8, 2 * cell + 8), vl::cfgSymbol(symbols[k], p.icon, 24));
    }
    painter.drawPixmap(QPoint(8, 3 * cell + 8), vl::HeaderBar::wheel(32, p.accent, 0.0));
    painter.drawPixmap(QPoint(56, 3 * cell + 8), vl::HeaderBar::wheel(32, p.accent, 22.5));
    return img;
}

}  // namespace

int main(int argc, char** argv)
{
    // Built before the argument count is checked, because QApplication takes its own options out
    // of argc and argv. With "-platform offscreen out" only the folder is left, and the count is
    // 2.
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates missing parent folders too, and also succeeds when the folder already exists.
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "cannot create folder %s\n", argv[1]);
        return 1;
    }
    vl::initSkinResources();

    std::vector<vl::TracePoint> pct, plugged;
    batterySeries(pct, plugged);
    const std::vector<vl::PerfSample> perf = perfDay();
    std::deque<vl::TrendChart::Point> trend;
    for (std::int64_t t = kNow - 3600; t < kNow; t += 20) {
        if (t > kNow - 1500 && t < kNow - 1200) continue;  // a gap of five minutes
        trend.push_back({t, 45 + 30 * std::sin(t * 0.003), 60 + 10 * std::sin(t * 0.001)});
    }

    int failures = 0;
    int written = 0;
    // A failed picture is counted and reported but does not stop the run, so one run names every
    // picture that could not be written. A null image counts as a failure as well.
    auto save = [&](const QImage& img, const QString& name) {
        const QString path = out.filePath(name + QStringLiteral(".png"));
        if (img.isNull() || !img.save(path, "PNG")) {
            std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
            ++failures;
        } else {
            ++written;
        }
    };

    // Each of the eight palette and language pairs yields 12 pictures, 96 in all. Palette and
    // style sheet are set on the application before the widgets are built, so each widget starts
    // out with the right colours.
    for (const Variant& v : kVariants) {
        const vl::Palette p = vl::palette(v.dark, v.skin);
        app.setPalette(qtPalette(p));
        app.setStyleSheet(vl::styleSheet(p));
        for (vl::Lang lang : {vl::Lang::Vi, vl::Lang::En}) {
            // Has to come before the vl::T() calls below, which fetch the widgets' texts in the
            // current language.
            vl::setLang(lang);
            const QString suffix = QStringLiteral("-%1-%2").arg(QString::fromLatin1(v.name),
                                                                lang == vl::Lang::Vi ? "vi" : "en");

            {
                // One chart serves three pictures, so the order counts: the empty state is taken
                // before the first setData(), and each later call sets the window the next picture
                // shows.
                vl::BatteryChart c;
                c.resize(640, 220);
                c.emptyText = vl::T("bat.ecg.empty");
                save(renderWidget(c, p.bg), "battery-chart-empty" + suffix);
                c.setData(pct, plugged, kNow - 24 * 3600, kNow);
                save(renderWidget(c, p.bg), "battery-chart-24h" + suffix);
                c.setData(pct, plugged, kNow - 3600, kNow);
                save(renderWidget(c, p.bg), "battery-chart-1h" + suffix);
            }
            {
                vl::PerfChart c;
                c.resize(700, 190);
                c.selfColor = p.accent;
                c.emptyText = vl::T("perf.nodata");
                save(renderWidget(c, p.bg), "perf-chart-empty" + suffix);
                c.setLabels(vl::T("perf.self"), vl::T("perf.cpusub"), vl::T("perf.temp"), vl::T("ov.disk"),
                            QStringLiteral("CPU die"), vl::T("perf.limitcpu"), vl::T("perf.limitram"));
                c.caption = vl::T("perf.updated").arg(QStringLiteral("10:42"));
                c.setData(perf, kNow - 6 * 3600, kNow);
                save(renderWidget(c, p.bg), "perf-chart-6h" + suffix);
                c.setData(perf, kNow - 3600, kNow);
                save(renderWidget(c, p.bg), "perf-chart-1h" + suffix);
                // Only the size changes here, so the tall picture still shows the one-hour window
                // set just before.
                c.resize(700, 320);
                save(renderWidget(c, p.bg), "perf-chart-tall" + suffix);
            }
            {
                vl::Sparkline s;
                s.resize(160, 28);
                s.lineColor = QColor(0x2F, 0x81, 0xC7);
                for (int i = 0; i < 70; ++i) s.push(50 + 40 * std::sin(i * 0.3));
                save(renderWidget(s, p.bg), "sparkline" + suffix);
            }
            {
                vl::TrendChart t;
                t.resize(480, 120);
                // The chart is given the address of main's deque, not a copy, so the deque must
                // outlive every chart drawn from it.
                t.series = &trend;
                t.endTime = kNow;
                t.hours = 1;
                t.firstColor = QColor(0x2F, 0x81, 0xC7);
                t.secondColor = QColor(0x2D, 0xA4, 0x4E);
                t.gridColor = p.border;
                save(renderWidget(t, p.bg), "trend-chart" + suffix);
            }
            save(iconSheet(p), "icons" + suffix);
            {
                vl::WheelEmblem e;
                // The emblem and the header bar are drawn on the surface colour, unlike the
                // charts, which get the window background.
                e.resize(68, 68);
                save(renderWidget(e, p.surface), "wheel-emblem" + suffix);
            }
            {
                vl::HeaderBar h;
                h.resize(900, 64);
                h.setSkin(v.skin, p);
                save(renderWidget(h, p.surface), "header-bar" + suffix);
            }
        }
    }
    QTextStream(stdout) << written << " pictures in " << out.absolutePath() << "\n";
    return failures == 0 ? 0 : 2;
}
