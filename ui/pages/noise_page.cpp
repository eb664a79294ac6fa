/*
 * Builds the noise page and runs a meter on a worker thread. A start method launches the worker,
 * which pushes levels into levels_ and at its end queues finished() or liveEnded() to the GUI
 * thread. Meanwhile timers redraw from levels_, and stop_ is the flag that asks the worker to end.
 * finished() and stopLive() both lead to reload(), which re-reads the store and the access state,
 * and on to apply(), which picks the view state and fills the widgets. Both kinds of run share
 * worker_, stop_ and levels_, so a start must join the old worker before resetting the other two.
 */
#include "ui/pages/noise_page.h"

#include <QBoxLayout>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/fsx.h"
#include "core/kv_file.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/pages/noise_settings.h"
#include "ui/pages/noise_widgets.h"

namespace vl {
namespace {

constexpr const char* kIniName = "noise";
constexpr int kIniVersion = 1;
constexpr const char* kKeyEnabled = "enabled";
// Keys of key/value files are lower case, so the live length is stored as
// "liveminutes".
constexpr const char* kKeyLiveMinutes = "liveminutes";
constexpr int kMeasureSeconds = 10;

// The words are parts of text keys, not shown text, so changing one breaks the lookup. Every value
// outside 0 to 2 gives "very", so a level above 3 still yields a usable key.
const char* levelWord(int level) {
    switch (level) {
    case 0: return "quiet";
    case 1: return "normal";
    case 2: return "loud";
    default: return "very";
    }
}

// Joins the parts of a text key: prefix "noise.v.", level 2 and suffix ".t" give "noise.v.loud.t".
QString levelKey(const char* prefix, int level, const char* suffix = "") {
    return QString::fromLatin1(prefix) + QString::fromLatin1(levelWord(level)) + QString::fromLatin1(suffix);
}

// The temporary byte array lives until the end of the full expression, so the pointer is valid for
// the whole call of T() but not after it.
QString textOf(const QString& key) { return T(key.toLatin1().constData()); }

// Rounding of the shown decibels: add a half and truncate.
double rounded(double db) { return static_cast<double>(static_cast<long long>(db + 0.5)); }

// Rounds before formatting, so num() has no fraction left to round its own way: 54.5 becomes 55
// here and in the subtitle that apply() builds with the same helper.
QString dbText(double db) { return num(rounded(db), 0) + QStringLiteral(" dB"); }

// The refresh runs up to ten times a second, so equal text is skipped to spare the label needless
// updates. A null label is ignored.
void setTextIfChanged(QLabel* label, const QString& text) {
    if (label && label->text() != text) label->setText(text);
}

// Re-setting an equal style sheet still re-polishes the widget; the view is
// applied four times a second while measuring.
void setStyleIfChanged(QWidget* w, const QString& css) {
    if (w && w->styleSheet() != css) w->setStyleSheet(css);
}

// The row has no parent yet; the layout it is added to takes it over. Zero margins keep its
// content flush with its neighbours.
QWidget* bareRow(QHBoxLayout** layout) {
    auto* row = new QWidget;
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    if (layout) *layout = l;
    return row;
}

}  // namespace

std::string noiseIniPath() { return fsx::join(dataDir(), "noise.ini"); }

// Both moments are turned into local dates before comparing, so the short form depends on the
// calendar day and not on age: at 00:10, a time twenty minutes earlier already shows its date.
QString noiseTimeText(std::int64_t t, std::int64_t nowSecs) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(t);
    const QDate today = QDateTime::fromSecsSinceEpoch(nowSecs).date();
    return at.toString(at.date() == today ? QStringLiteral("HH:mm") : QStringLiteral("dd/MM HH:mm"));
}

QString noiseTimeText(std::int64_t t) { return noiseTimeText(t, QDateTime::currentSecsSinceEpoch()); }

// The returned frame has no parent until the caller places it. The labels belong to the frame, so
// the pointers handed back are valid only as long as it exists; either output may be null if the
// caller does not need it.
QFrame* noiseTile(const QString& caption, const char* tipKey, QLabel** value, QLabel** sub) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile"));
    auto* v = new QVBoxLayout(tile);
    v->setContentsMargins(12, 8, 12, 8);
    v->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->addWidget(wrapLabel(caption, "sub"), 1);
    head->addWidget(new InfoButton(tipKey));
    v->addLayout(head);
    auto* valueLabel = new QLabel;
    valueLabel->setStyleSheet(QStringLiteral("font-size:20px;font-weight:700;"));
    v->addWidget(valueLabel);
    auto* subLabel = wrapLabel(QString(), "sub");
    v->addWidget(subLabel);
    if (value) *value = valueLabel;
    if (sub) *sub = subLabel;
    return tile;
}

// ---------------------------------------------------------------- settings file

namespace {

// The file is read on every use; one set aside by the load gets its fresh
// copy at once, so the settings that could be read stay in force.
bool loadNoiseIni(KvFile& f) {
    const std::string path = noiseIniPath();
    // A failed load ends here before anything is written, which is what lets the callers keep an
    // unreadable file as it is.
    if (!f.load(path).ok()) return false;
    if (f.movedAside()) {
        fsx::makeDirs(dataDir());
        (void)f.save(path);
    }
    return true;
}

}  // namespace

// Any failure to load counts as off, so a damaged file can never switch measuring on. Both start
// methods ask again through this call instead of relying on the buttons' state.
bool NoisePage::enabled() {
    KvFile f(kIniName, kIniVersion);
    if (!loadNoiseIni(f)) return false;
    return f.getBool(kKeyEnabled, false);
}

int NoisePage::liveMinutes() {
    KvFile f(kIniName, kIniVersion);
    std::int64_t v = 5;
    if (loadNoiseIni(f)) v = f.getInt(kKeyLiveMinutes, 5, 1, 15);
    // Snaps the stored number to one of the three lengths: 1 stays 1, 2 to 14 give 5, and 15 stays
    // 15. A hand-edited 7 therefore listens for 5 minutes.
    if (v < 2) return 1;
    if (v < 15) return 5;
    return 15;
}

bool NoisePage::settingsUnreadable() {
    KvFile f(kIniName, kIniVersion);
    // The load has to run first, because loadFailed() reports on the load just made by this same
    // object.
    return !loadNoiseIni(f) && f.loadFailed();
}

namespace {

// Loads the whole file, lets `set` change one key and saves it all, so the other keys keep their
// values. The result of the save is dropped; callers see whether it took effect only by reading
// the setting again.
template <typename Set>
void writeNoiseIni(Set set) {
    KvFile f(kIniName, kIniVersion);
    const std::string path = noiseIniPath();
    // A file that is there but could not be read is left alone: writing now
    // would replace the user's other settings with defaults.
    if (!loadNoiseIni(f)) return;
    set(f);
    fsx::makeDirs(dataDir());
    (void)f.save(path);
}

}  // namespace

void NoisePage::writeEnabled(bool on) {
    writeNoiseIni([on](KvFile& f) { f.setBool(kKeyEnabled, on); });
}

// Stores the number as given. The limits are applied on reading, in liveMinutes().
void NoisePage::writeLiveMinutes(int minutes) {
    writeNoiseIni([minutes](KvFile& f) { f.setInt(kKeyLiveMinutes, minutes); });
}

// ---------------------------------------------------------------- life cycle

NoisePage::NoisePage(QWidget* parent) : NoisePage(nullptr, parent) {
    // Delegated with no meter so a throwing factory cannot leave a half-built page.
    try {
        // The delegated constructor has already built the page and run reload() without a meter.
        // The second reload() below is what brings in the access state of the real one.
        meter_ = makeNoiseMeter();
    } catch (...) {
        meter_.reset();
    }
    reload();
}

NoisePage::NoisePage(std::unique_ptr<NoiseMeter> meter, QWidget* parent, WallMs clock)
    : QWidget(parent),
      meter_(std::move(meter)),
      store_(fsx::join(dataDir(), "noise.csv")),
      clock_(std::move(clock)),
      privacyLink_(micPrivacyLink()),
      life_(std::make_shared<Life>()) {
    // The intervals are only set here; apply() starts and stops both timers to match the view
    // state.
    tickTimer_.setInterval(250);
    liveTimer_.setInterval(100);
    // Must come before reload(), which writes into the widgets created here.
    build();
    connect(&liveTimer_, &QTimer::timeout, this, [this] { refreshLive(); });
    connect(&tickTimer_, &QTimer::timeout, this, [this] { onTick(); });
    reload();
}

NoisePage::~NoisePage() {
    {
        // Taking the mutex waits for an answer that is being posted under it right now; one that
        // comes later finds `alive` false.
        std::lock_guard<std::mutex> lock(life_->mu);
        life_->alive = false;
    }
    live_ = false;
    // The flag has to be raised before the join, or closing the page would wait for the full
    // length of the run. The join itself must happen here, since the worker uses members of the
    // page and destroying a joinable std::thread ends the program.
    stop_.exchange(true);
    joinWorker();
}

std::int64_t NoisePage::nowMs() const {
    // With an injected clock all deadlines and "today" follow it, which lets a test move time by
    // hand. The worker calls this too, so the clock must bear calls from two threads.
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void NoisePage::joinWorker() {
    // Blocks the calling thread until the worker returns. With no worker, or one already joined,
    // it does nothing, so it can be called before every start.
    if (worker_.joinable()) worker_.join();
}

void NoisePage::setPrivacyLink(const QString& link) {
    privacyLink_ = link;
    refreshPerm();
}

// ---------------------------------------------------------------- layout

void NoisePage::build() {
    QVBoxLayout* v = makeScrollPage(this, 12);

    // Status tile.
    auto* status = new QFrame;
    status->setObjectName(QStringLiteral("tile"));
    auto* sl = new QHBoxLayout(status);
    sl->setContentsMargins(12, 8, 12, 8);
    sl->setSpacing(10);
    ui_.dot = new QLabel;
    ui_.dot->setFixedSize(12, 12);
    sl->addWidget(ui_.dot, 0, Qt::AlignTop);
    auto* col = new QVBoxLayout;
    col->setSpacing(1);
    ui_.title = new QLabel;
    ui_.title->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;"));
    col->addWidget(ui_.title);
    ui_.subtitle = wrapLabel(QString(), "sub");
    col->addWidget(ui_.subtitle);
    sl->addLayout(col, 1);
    sl->addWidget(new InfoButton("noise.level"), 0, Qt::AlignTop);
    v->addWidget(status);
    ui_.fileNote = wrapLabel(QString(), "sub", Qt::PlainText);
    ui_.fileNote->hide();
    v->addWidget(ui_.fileNote);

    // Level tile beside (or above) the tiles column.
    ui_.row = new QWidget;
    // Starts left to right, which matches narrow_ being false at first. layoutFor() returns early
    // when the flag does not change, so the two must agree from the start.
    ui_.rowLayout = new QBoxLayout(QBoxLayout::LeftToRight, ui_.row);
    ui_.rowLayout->setContentsMargins(0, 0, 0, 0);
    ui_.rowLayout->setSpacing(10);

    ui_.levelTile = new QFrame;
    ui_.levelTile->setObjectName(QStringLiteral("tile"));
    auto* lv = new QVBoxLayout(ui_.levelTile);
    lv->setContentsMargins(14, 10, 14, 10);
    lv->setSpacing(4);
    auto* capRow = new QHBoxLayout;
    capRow->addWidget(wrapLabel(T("noise.name"), "sub"), 1);
    capRow->addWidget(new InfoButton("noise.level"));
    lv->addLayout(capRow);
    auto* levelRow = new QHBoxLayout;
    ui_.levelLabel = new QLabel;
    ui_.levelLabel->setStyleSheet(QStringLiteral("font-size:34px;font-weight:800;"));
    levelRow->addWidget(ui_.levelLabel);
    ui_.unitLabel = new QLabel;
    ui_.unitLabel->setStyleSheet(QStringLiteral("font-size:16px;font-weight:700;"));
    levelRow->addWidget(ui_.unitLabel, 0, Qt::AlignBottom);
    levelRow->addStretch();
    lv->addLayout(levelRow);
    ui_.gauge = new NoiseGauge;
    lv->addWidget(ui_.gauge);
    ui_.strip = new LiveStrip;
    // Hidden explicitly, so showing the page does not show it; apply() reveals the strip and the
    // pill during a run.
    ui_.strip->hide();
    lv->addWidget(ui_.strip);
    ui_.pill = new QLabel;
    ui_.pill->hide();
    lv->addWidget(ui_.pill, 0, Qt::AlignLeft);

    QHBoxLayout* bl = nullptr;
    ui_.buttonsRow = bareRow(&bl);
    ui_.measureButton = new QPushButton(T("noise.measure"));
    ui_.measureButton->setProperty("primary", true);
    bl->addWidget(withInfo(ui_.measureButton, "noise.measure"));
    ui_.liveButton = new QPushButton(T("noise.live"));
    bl->addWidget(withInfo(ui_.liveButton, "noise.live"));
    bl->addStretch();
    lv->addWidget(ui_.buttonsRow);

    QHBoxLayout* ol = nullptr;
    ui_.openSettingsRow = bareRow(&ol);
    ui_.openSettingsButton = new QPushButton(T("noise.opensettings") + QStringLiteral(" \u203A"));
    ol->addWidget(withInfo(ui_.openSettingsButton, "noise.opensettings"));
    ol->addStretch();
    lv->addWidget(ui_.openSettingsRow);

    auto* micRow = new QHBoxLayout;
    micRow->addWidget(wrapLabel(T("noise.mic"), "sub"), 1);
    micRow->addWidget(new InfoButton("noise.mic"));
    lv->addLayout(micRow);
    // The stretch factors 3 and 2 give the level tile about three fifths of the width while the
    // two sit side by side.
    ui_.rowLayout->addWidget(ui_.levelTile, 3);

    ui_.tilesColumn = new QWidget;
    auto* tc = new QVBoxLayout(ui_.tilesColumn);
    tc->setContentsMargins(0, 0, 0, 0);
    tc->setSpacing(8);
    tc->addWidget(noiseTile(T("noise.tile.avg"), "noise.level", &ui_.avgValue, &ui_.avgSub));
    tc->addWidget(noiseTile(T("noise.tile.peak"), "noise.peak", &ui_.peakValue, &ui_.peakSub));
    tc->addWidget(noiseTile(T("noise.tile.count"), "noise.count", &ui_.countValue, &ui_.countSub));
    ui_.rowLayout->addWidget(ui_.tilesColumn, 2);
    v->addWidget(ui_.row);

    // Today's measurements.
    QVBoxLayout* chartBody = nullptr;
    QFrame* chartBox = makeBox(T("noise.chart.title"), &chartBody, new InfoButton("noise.chart"));
    ui_.dots = new NoiseDots;
    ui_.dots->emptyText = T("noise.chart.empty");
    chartBody->addWidget(ui_.dots);
    chartBody->addWidget(wrapLabel(T("noise.chart.legend"), "sub"));
    v->addWidget(chartBox);

    // Privacy and accuracy.
    QHBoxLayout* al = nullptr;
    QWidget* aboutRow = bareRow(&al);
    al->setSpacing(10);
    QVBoxLayout* privBody = nullptr;
    QFrame* priv = makeBox(T("noise.priv.title"), &privBody, new InfoButton("noise.mic"));
    privBody->addWidget(wrapLabel(T("noise.priv.body")));
    al->addWidget(priv, 1);
    QVBoxLayout* accBody = nullptr;
    QFrame* acc = makeBox(T("noise.acc.title"), &accBody, new InfoButton("noise.acc"));
    accBody->addWidget(wrapLabel(T("noise.acc.body")));
    al->addWidget(acc, 1);
    v->addWidget(aboutRow);
    v->addStretch();

    connect(ui_.measureButton, &QPushButton::clicked, this, [this] { onMeasureClicked(); });
    connect(ui_.openSettingsButton, &QPushButton::clicked, this, [this] { emit openSettings(); });
    connect(ui_.liveButton, &QPushButton::clicked, this, [this] { onLiveClicked(); });
}

void NoisePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutFor(width());
}

void NoisePage::layoutFor(int width) {
    // 639 pixels stack the tiles under the level tile and 640 puts them side by side. The
    // direction is changed only on crossing that limit, not on every resize step.
    const bool isNarrow = width < 640;
    if (isNarrow == narrow_) return;
    narrow_ = isNarrow;
    ui_.rowLayout->setDirection(narrow_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void NoisePage::setSkin(const Palette& palette) {
    // Kept as well as handed to the painted widgets, because apply() takes the dot and pill
    // colours from it. Those are style sheets, so they change only when apply() runs.
    palette_ = palette;
    ui_.gauge->palette = palette;
    ui_.strip->palette = palette;
    ui_.dots->palette = palette;
    ui_.gauge->update();
    ui_.strip->update();
    ui_.dots->update();
    apply();
    // The permission pill is coloured from the palette too.
    refreshPerm();
}

// ---------------------------------------------------------------- view

void NoisePage::reload() {
    // Rows and the unreadable flag come from the same read, so the note and the shown results
    // always agree.
    NoiseRead read = store_.read();
    results_ = std::move(read.rows);
    // A file kept unread is said once, plainly; the measurements file first.
    const char* unread = read.unreadable ? "noise.csv" : settingsUnreadable() ? "noise.ini" : nullptr;
    if (unread) ui_.fileNote->setText(T("file.unread").arg(QLatin1String(unread)));
    ui_.fileNote->setVisible(unread != nullptr);
    const MicAccess system = meter_ ? meter_->access() : MicAccess::Unknown;
    // A denial or missing device reported by the meter wins over anything learned earlier. Other
    // answers are not copied: a Granted learned from a good measurement stays, and a stale failure
    // is cleared below.
    if (system == MicAccess::Denied || system == MicAccess::NoDevice) {
        access_ = system;
    } else if ((access_ == MicAccess::Denied || access_ == MicAccess::NoDevice) && !keepLearned_) {
        // The system no longer reports denial: forget a failure learned
        // earlier. The reload right after a measurement reported it keeps it,
        // or the no-microphone state could never be seen.
        access_ = MicAccess::Unknown;
    }
    // Valid for one reload only. The next one may forget the learned failure, which gives the user
    // a way back to the start buttons.
    keepLearned_ = false;
    refreshPerm();
    refreshCount();
    // Comes last because the view state depends on both the results and the access state settled
    // above.
    apply();
}

void NoisePage::apply() {
    // A running state is never recomputed here; only finished() and stopLive() leave it, by
    // setting Empty first so that this block picks the real state. It also means the settings file
    // is not read on each tick of a run. The order is a ranking: Off hides every other condition,
    // and a microphone problem hides stored results.
    if (viewState_ != Measuring && viewState_ != Live) {
        if (!enabled())
            viewState_ = Off;
        else if (access_ == MicAccess::NoDevice)
            viewState_ = NoMic;
        else if (access_ == MicAccess::Denied)
            viewState_ = Denied;
        else if (results_.empty())
            viewState_ = Empty;
        else
            viewState_ = Result;
    }

    const std::int64_t now = nowMs();
    QColor dot = palette_.muted;
    QString title;
    QString subtitle;
    // The dash, the empty unit and the gauge value of -1 mean "no level". They remain for Denied
    // and NoMic even when older results exist.
    QString level = QStringLiteral("\u2014");
    QString unit;
    double gaugeValue = -1;

    switch (viewState_) {
    case Off:
        title = T("noise.v.off.t");
        subtitle = T("noise.v.off.s");
        break;
    case Empty:
        title = T("noise.v.none.t");
        subtitle = T("noise.v.none.s");
        break;
    case Measuring: {
        // Whole seconds, rounded down: started at 5000 ms and now at 8400 ms gives 3. The clamp
        // holds the counter between 0 and 10 if the clock is set back or the worker needs a moment
        // longer.
        const std::int64_t elapsed = std::clamp<std::int64_t>((now - measureStartMs_) / 1000, 0, kMeasureSeconds);
        title = T("noise.v.measuring.t").arg(num(double(elapsed), 0), num(double(kMeasureSeconds), 0));
        subtitle = T("noise.v.measuring.s");
        dot = palette_.ok;
        break;
    }
    case Live:
        title = T("noise.live.t");
        subtitle = T("noise.live.s");
        dot = palette_.warn;
        break;
    case Denied:
        title = T("noise.v.denied.t");
        subtitle = T("noise.v.denied.s");
        break;
    case NoMic:
        title = T("noise.v.nomic.t");
        subtitle = T("noise.v.nomic.s");
        break;
    default:
        break;
    }

    // The reason the last listening ended stays in front of the subtitle through later refreshes,
    // until a new start or a stop by the user clears it.
    if (!endNote_.isEmpty() && viewState_ != Live) subtitle = endNote_ + QLatin1Char(' ') + subtitle;

    if (!results_.empty() && (viewState_ == Off || viewState_ == Empty || viewState_ == Result)) {
        // The last row is taken as the newest, so the level, the tiles and the subtitle all rely
        // on the store returning rows in order of time.
        const NoiseResult& last = results_.back();
        const int lvl = noiseLevelOf(last.avgDb);
        level = textOf(levelKey("noise.lvl.", lvl));
        unit = dbText(last.avgDb);
        gaugeValue = last.avgDb;
        if (viewState_ == Result) {
            title = textOf(levelKey("noise.v.", lvl, ".t"));
            subtitle = textOf(levelKey("noise.v.", lvl, ".s"))
                           .arg(num(rounded(last.avgDb), 0), noiseTimeText(last.t, now / 1000),
                                num(double(last.seconds), 0));
            dot = lvl >= 3 ? palette_.bad : lvl == 2 ? palette_.warn : palette_.ok;
        }
    }

    setStyleIfChanged(ui_.dot, QStringLiteral("background:%1;border-radius:6px;").arg(dot.name()));
    setTextIfChanged(ui_.title, title);
    setTextIfChanged(ui_.subtitle, subtitle);
    setTextIfChanged(ui_.levelLabel, level);
    setTextIfChanged(ui_.unitLabel, unit);
    ui_.gauge->value = gaugeValue;
    ui_.gauge->update();

    const bool measuring = viewState_ == Measuring;
    const bool listening = viewState_ == Live;
    // Starting is possible only from Empty or Result. During a run the button that started it
    // stays enabled as its stop button, and the other one is disabled.
    const bool canStart = viewState_ == Empty || viewState_ == Result;
    ui_.buttonsRow->setVisible(viewState_ != Off);
    ui_.openSettingsRow->setVisible(viewState_ == Off || viewState_ == Denied);
    ui_.measureButton->setText(measuring ? T("noise.stop") : T("noise.measure"));
    ui_.measureButton->setEnabled(canStart || measuring);
    ui_.liveButton->setText(listening ? T("noise.live.stop") : T("noise.live"));
    ui_.liveButton->setEnabled(canStart || listening);
    ui_.strip->setVisible(measuring || listening);
    ui_.pill->setVisible(measuring || listening);
    ui_.gauge->setVisible(!(measuring || listening));
    setStyleIfChanged(ui_.pill,
                      QStringLiteral("background:%1;color:%2;border-radius:9px;padding:2px 10px;font-weight:600;")
                          .arg(palette_.warn.name(), palette_.onAccent.name()));

    // Compares local calendar dates using the page's own clock, so the dots and the count start
    // afresh at local midnight while the average and peak tiles keep showing the last result.
    const QDate today = QDateTime::fromMSecsSinceEpoch(now).date();
    std::vector<NoiseResult> todays;
    for (const NoiseResult& r : results_) {
        if (QDateTime::fromSecsSinceEpoch(r.t).date() == today) todays.push_back(r);
    }

    if (results_.empty()) {
        setTextIfChanged(ui_.avgValue, QStringLiteral("\u2014"));
        setTextIfChanged(ui_.avgSub, QString());
        setTextIfChanged(ui_.peakValue, QStringLiteral("\u2014"));
        setTextIfChanged(ui_.peakSub, QString());
    } else {
        const NoiseResult& last = results_.back();
        setTextIfChanged(ui_.avgValue, dbText(last.avgDb));
        setTextIfChanged(ui_.avgSub, T("noise.tile.avg.s").arg(noiseTimeText(last.t, now / 1000)));
        setTextIfChanged(ui_.peakValue, dbText(last.peakDb));
        setTextIfChanged(ui_.peakSub, T("noise.tile.peak.s"));
    }
    setTextIfChanged(ui_.countValue, num(double(todays.size()), 0));
    setTextIfChanged(ui_.countSub, T("noise.tile.count.s"));
    ui_.dots->results = std::move(todays);
    ui_.dots->update();

    if (measuring || listening) {
        // Runs after the tiles were filled from the last stored result, so the live figures
        // replace them before anything is painted.
        refreshLive();
        // refreshLive may have ended live listening and applied again.
        if ((viewState_ == Measuring || viewState_ == Live) && !liveTimer_.isActive()) liveTimer_.start();
    } else {
        liveTimer_.stop();
    }
    if (viewState_ == Measuring) {
        if (!tickTimer_.isActive()) tickTimer_.start();
    } else {
        tickTimer_.stop();
    }
}

void NoisePage::onTick() {
    // Calls apply() and not refreshLive(), because only apply() rewrites the title with the
    // seconds counter.
    if (viewState_ == Measuring) apply();
}

void NoisePage::refreshLive() {
    const bool measuring = viewState_ == Measuring;
    if (!measuring && viewState_ != Live) return;
    const std::int64_t now = nowMs();
    // Checked before the visibility test, so listening ends on time even while the page is hidden.
    // A measurement has no such check here: it ends when its worker reports back.
    if (!measuring && live_ && now >= deadlineMs_) {
        stopLive(Time);
        return;
    }
    if (!isVisible()) return;

    // One copy is taken for the whole refresh, so the level, average, peak and strip all describe
    // the same moment although the worker keeps pushing.
    const LiveStats s = levels_.snapshot();
    if (s.count == 0) {
        setTextIfChanged(ui_.levelLabel, QStringLiteral("\u2014"));
        setTextIfChanged(ui_.unitLabel, QString());
        ui_.gauge->value = -1;
    } else {
        setTextIfChanged(ui_.levelLabel, textOf(levelKey("noise.lvl.", noiseLevelOf(s.last))));
        setTextIfChanged(ui_.unitLabel, dbText(s.last));
        ui_.gauge->value = s.last;
        setTextIfChanged(ui_.avgValue, dbText(s.avgDb));
        setTextIfChanged(ui_.peakValue, dbText(s.maxDb));
    }
    ui_.gauge->update();
    const QString tileSub = measuring ? T("noise.measure.tile.s") : T("noise.live.tile.s");
    setTextIfChanged(ui_.avgSub, tileSub);
    setTextIfChanged(ui_.peakSub, tileSub);
    ui_.strip->values = s.values;
    ui_.strip->update();

    // Rounds up, so the pill reaches 0:00 only when the time is really over: 61200 ms left gives
    // (61200 + 999) / 1000 = 62, shown as 1:02. Past the deadline it stays at 0:00.
    const std::int64_t left = std::max<std::int64_t>(0, (deadlineMs_ - now + 999) / 1000);
    QString secs = num(double(left % 60), 0);
    if (secs.size() < 2) secs.prepend(QLatin1Char('0'));
    const QString clock = QStringLiteral("%1:%2").arg(num(double(left / 60), 0), secs);
    setTextIfChanged(ui_.pill, T("noise.live.pill").arg(clock));
}

// ---------------------------------------------------------------- measuring

void NoisePage::onMeasureClicked() {
    if (viewState_ == Measuring) {
        // Only raises the flag. The view stays on Measuring until the worker has returned and
        // finished() arrives, so a second click before that changes nothing.
        stop_.exchange(true);
        return;
    }
    startMeasure();
}

void NoisePage::stopMeasure() { stop_.exchange(true); }

void NoisePage::startMeasure() {
    if (!enabled() || viewState_ == Measuring || viewState_ == Live || live_) return;
    endNote_.clear();
    // A stopped listening may still have a worker winding down. It must be joined while stop_ is
    // still set: clearing the flag first could let it run on and block this join, and assigning to
    // a joinable std::thread ends the program. Levels are reset after the join too, so no late
    // value lands in the new run.
    joinWorker();
    stop_.exchange(false);
    measureStartMs_ = nowMs();
    levels_.reset();
    deadlineMs_ = measureStartMs_ + kMeasureSeconds * 1000;
    // Set before apply(), which would otherwise pick a resting state and leave the timers stopped.
    viewState_ = Measuring;
    apply();
    emit liveChanged(true);
    worker_ = std::thread([this] { measureThread(); });
}

void NoisePage::measureThread() {
    // Stays at NoInput when there is no meter, so the page then reports a missing microphone
    // instead of waiting.
    int status = measure_status::NoInput;
    NoiseResult r;
    bool got = false;
    if (meter_) {
        LevelMeter lm(meter_->sampleRate());
        lm.onLevel = [this](double db) { levels_.push(db); };
        try {
            status = meter_->measure(kMeasureSeconds, &stop_, &lm);
        } catch (...) {
            // An exception leaving a thread function would end the program, so it is turned into
            // the missing-input status. Levels gathered before the throw are not stored, because
            // `ok` below needs the Measured status.
            status = measure_status::NoInput;
        }
        got = lm.result(r);
    }
    const bool ok = got && status == measure_status::Measured && !r.silent;
    const std::int64_t t = nowMs() / 1000;
    const double avg = r.avgDb;
    const double peak = r.peakDb;
    const int seconds = ok ? r.seconds : 0;
    // The values are copied into the functor because this function's locals are gone when it runs.
    // The queued call runs on the page's thread, the only one that may touch widgets, and Qt drops
    // it if the page is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, status, ok, avg, peak, seconds, t] { finished(status, ok, avg, peak, seconds, t); },
        Qt::QueuedConnection);
}

void NoisePage::finished(int status, bool ok, double average, double peak, int seconds, std::int64_t time) {
    // The worker has posted its result as its last step, so this join is short.
    joinWorker();
    // Leaves Measuring so that the reload() at the end can choose the real state; Empty itself is
    // only a placeholder.
    viewState_ = Empty;
    levels_.reset();
    emit liveChanged(false);
    if (ok) {
        NoiseResult r;
        r.t = time;
        r.avgDb = average;
        r.peakDb = peak;
        r.seconds = seconds;
        r.silent = false;
        (void)store_.add(r);
        access_ = MicAccess::Granted;
    } else if (status == measure_status::Nothing || status == measure_status::NoInput) {
        // Works only while these two status values equal the matching MicAccess values. A silent
        // or otherwise unusable run takes neither branch, so it stores nothing and leaves the
        // access state as it was.
        access_ = static_cast<MicAccess>(status);
        keepLearned_ = true;
    }
    reload();
}

// ---------------------------------------------------------------- live listening

void NoisePage::onLiveClicked() {
    if (live_) {
        stopLive(User);
        return;
    }
    startLive();
}

void NoisePage::startLive() {
    if (!enabled() || viewState_ == Measuring || viewState_ == Live || live_) return;
    joinWorker();
    endNote_.clear();
    levels_.reset();
    stop_.exchange(false);
    const int minutes = liveMinutes();
    deadlineMs_ = nowMs() + std::int64_t(minutes) * 60000;
    // Marks this run, so that liveEnded() can tell its answer from one queued by an earlier
    // listening.
    const int generation = ++liveGen_;
    live_ = true;
    viewState_ = Live;
    apply();
    emit liveChanged(true);
    worker_ = std::thread([this, generation, minutes] { liveThread(generation, minutes); });
}

void NoisePage::liveThread(int generation, int minutes) {
    int status = measure_status::NoInput;
    // Declared before the meter so that it outlives the callback holding a reference to it. The
    // count tells a run that delivered sound from one that opened but gave nothing.
    std::atomic<int> blocks{0};
    if (meter_) {
        LevelMeter lm(meter_->sampleRate());
        lm.onLevel = [this, &blocks](double db) {
            blocks.fetch_add(1);
            levels_.push(db);
        };
        try {
            status = meter_->measure(minutes * 60, &stop_, &lm);
        } catch (...) {
            status = measure_status::NoInput;
        }
    }
    const int n = blocks.load();
    QMetaObject::invokeMethod(
        this, [this, generation, status, n] { liveEnded(generation, status, n); }, Qt::QueuedConnection);
}

void NoisePage::liveEnded(int generation, int status, int blocks) {
    // A late answer of an earlier listening, or one whose worker was already
    // joined for a measurement that now runs, changes nothing.
    if (generation != liveGen_ || viewState_ == Measuring) return;
    // The generation and state checks have to come first: without them this could join the worker
    // of a newer run and freeze the page until that run ends.
    joinWorker();
    if (status == measure_status::Nothing || status == measure_status::NoInput) {
        // Recorded before stopLive(), whose reload() then shows the microphone problem as the view
        // state.
        access_ = static_cast<MicAccess>(status);
        keepLearned_ = true;
    }
    // Already false when the page ended the listening itself; the note chosen then is kept.
    // Otherwise a Measured run with at least one block counts as time being up, and anything else
    // as a failure.
    if (live_) stopLive(status == measure_status::Measured && blocks > 0 ? Time : Fail);
}

void NoisePage::stopLive(LiveEnd why) {
    if (!live_) return;
    // Cleared first, so a slot of liveChanged() that calls back in, or the worker's later answer,
    // finds nothing left to stop.
    live_ = false;
    // Does not wait for the worker, so the page reacts at once. The join follows in liveEnded(),
    // at the next start or in the destructor.
    stop_.exchange(true);
    switch (why) {
    case Leave: endNote_ = T("noise.live.off.leave"); break;
    case Time: endNote_ = T("noise.live.off.time"); break;
    case Hidden: endNote_ = T("noise.live.off.hidden"); break;
    case Fail: endNote_ = T("noise.live.off.fail"); break;
    // Stopping by hand needs no explanation, so no note is left.
    default: endNote_.clear(); break;
    }
    viewState_ = Empty;
    levels_.reset();
    emit liveChanged(false);
    reload();
}

}  // namespace vl
