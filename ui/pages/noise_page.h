#pragma once
// The noise page: a 10-second measurement stored in "noise.csv", or live
// listening that shows the last seconds and ends by itself. The microphone is
// opened only after the user switched measuring on in "noise.ini". One plain
// worker thread at a time runs the meter; it is joined before every start,
// when its result arrives and in the destructor, and hands results back only
// as functors queued on the page.
//
// The page also builds the two pieces the settings page places (the
// microphone section and the delete-measurements row, noise_settings.cpp).

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/noise.h"
#include "engine/platform.h"
#include "ui/common/palette.h"

class QBoxLayout;
class QFrame;
class QLabel;
class QPushButton;

namespace vl {

class NoiseGauge;
class LiveStrip;
class NoiseDots;

// dataDir() joined with "noise.ini".
std::string noiseIniPath();

// The local time of unix second t as "HH:mm" when its local date is the date
// of nowSecs, else "dd/MM HH:mm". The one-argument form compares with today.
QString noiseTimeText(std::int64_t t);
QString noiseTimeText(std::int64_t t, std::int64_t nowSecs);

// A tile frame (object name "tile"): caption with an info button for tipKey,
// a large value label and a small subtitle label, both handed back.
QFrame* noiseTile(const QString& caption, const char* tipKey, QLabel** value, QLabel** sub);

class NoisePage : public QWidget {
    Q_OBJECT

public:
    enum ViewState { Off = 0, Empty = 1, Measuring = 2, Live = 3, Result = 4, Denied = 5, NoMic = 6 };
    enum LiveEnd { User = 0, Leave = 1, Time = 2, Hidden = 3, Fail = 4 };

    // Wall-clock milliseconds since 1970; called on the GUI and worker threads.
    using WallMs = std::function<std::int64_t()>;

    // The meter made by makeNoiseMeter().
    explicit NoisePage(QWidget* parent = nullptr);
    // The given meter (a factory that threw leaves none: measuring then
    // reports no microphone). A null clock means the system clock.
    explicit NoisePage(std::unique_ptr<NoiseMeter> meter, QWidget* parent = nullptr, WallMs clock = {});
    ~NoisePage() override;

    void setSkin(const Palette& palette);
    // Ends live listening for `why`; nothing unless it runs.
    void stopLive(LiveEnd why);

    // Read "noise.ini" anew on every call; a missing or unreadable file gives
    // the defaults (off, 5 minutes). liveMinutes is always 1, 5 or 15.
    static bool enabled();
    static int liveMinutes();
    // Load, set the one key, save; refused saves (unreadable or newer file)
    // leave the file as it is.
    static void writeEnabled(bool on);
    static void writeLiveMinutes(int minutes);
    // "noise.ini" is there but could not be read: it is kept, not written.
    static bool settingsUnreadable();

    // The settings page's pieces; each call builds a new parentless widget.
    QFrame* settingsSection();
    QWidget* clearRow();

    // The page's own operations, public so a host or a test can drive them.
    void reload();
    void apply();
    void refreshLive();
    void startMeasure();
    void stopMeasure();
    void startLive();
    void onMeasureClicked();
    void onLiveClicked();
    void finished(int status, bool ok, double average, double peak, int seconds, std::int64_t time);
    void liveEnded(int generation, int status, int blocks);
    void layoutFor(int width);
    int permState() const;
    static QString permText(int access);
    void refreshPerm();
    void refreshCount();

    // Settings-section handlers.
    void onEnableToggled(bool on);
    void onAccessAnswered(MicAccess answer);
    void onLiveMinutesChanged();
    void onOpenPrivacy();
    void onClearMeasurements();

    // The link that opens the microphone privacy pane; empty where the
    // platform has none, which hides the open-system-settings row.
    void setPrivacyLink(const QString& link);
    const QString& privacyLink() const { return privacyLink_; }

    // State, for the host and for tests.
    int viewState() const { return viewState_; }
    MicAccess access() const { return access_; }
    bool live() const { return live_; }
    int liveGen() const { return liveGen_; }
    std::int64_t deadlineMs() const { return deadlineMs_; }
    std::int64_t measureStartMs() const { return measureStartMs_; }
    const QString& endNote() const { return endNote_; }
    const std::vector<NoiseResult>& results() const { return results_; }
    bool narrow() const { return narrow_; }
    bool workerRunning() const { return worker_.joinable(); }
    const Palette& skin() const { return palette_; }

    // The widgets the page refreshes; the settings pieces stay null until built.
    struct Widgets {
        QLabel* dot = nullptr;
        QLabel* title = nullptr;
        QLabel* subtitle = nullptr;
        QLabel* fileNote = nullptr;  // shown only while a file of the page cannot be read
        QWidget* row = nullptr;
        QBoxLayout* rowLayout = nullptr;
        QFrame* levelTile = nullptr;
        QWidget* tilesColumn = nullptr;
        QLabel* levelLabel = nullptr;
        QLabel* unitLabel = nullptr;
        NoiseGauge* gauge = nullptr;
        LiveStrip* strip = nullptr;
        QLabel* pill = nullptr;
        QWidget* buttonsRow = nullptr;
        QPushButton* measureButton = nullptr;
        QPushButton* liveButton = nullptr;
        QWidget* openSettingsRow = nullptr;
        QPushButton* openSettingsButton = nullptr;
        QLabel* avgValue = nullptr;
        QLabel* avgSub = nullptr;
        QLabel* peakValue = nullptr;
        QLabel* peakSub = nullptr;
        QLabel* countValue = nullptr;
        QLabel* countSub = nullptr;
        NoiseDots* dots = nullptr;
        // Settings section and delete row: placed and destroyed by the
        // settings page, so tracked weakly.
        QPointer<QCheckBox> enableBox;
        QPointer<QLabel> permPill;
        QPointer<QLabel> permTextLabel;
        QPointer<QWidget> openSysRow;
        QPointer<QPushButton> openSysButton;
        QPointer<QComboBox> liveBox;
        QPointer<QLabel> countLabel;
        QPointer<QPushButton> clearButton;
    };
    const Widgets& ui() const { return ui_; }

signals:
    void openSettings();
    void liveChanged(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lets a permission answer from any thread post to the page only while
    // the page lives: the destructor clears `alive` under the mutex.
    struct Life {
        std::mutex mu;
        bool alive = true;
    };

    void build();
    void onTick();
    void joinWorker();
    std::int64_t nowMs() const;
    void measureThread();
    void liveThread(int generation, int minutes);

    std::unique_ptr<NoiseMeter> meter_;
    NoiseStore store_;
    std::vector<NoiseResult> results_;
    int viewState_ = Empty;
    MicAccess access_ = MicAccess::Unknown;
    std::atomic<bool> stop_{false};
    std::thread worker_;
    QTimer tickTimer_;  // 250 ms, while measuring
    LiveLevels levels_;
    bool live_ = false;
    int liveGen_ = 0;
    std::int64_t deadlineMs_ = 0;
    QString endNote_;
    QTimer liveTimer_;  // 100 ms, while measuring or live
    std::int64_t measureStartMs_ = 0;
    Palette palette_;
    Widgets ui_;
    bool narrow_ = false;

    WallMs clock_;
    QString privacyLink_;
    // A failure status just learned from the meter survives the reload that
    // follows it; see reload().
    bool keepLearned_ = false;
    std::shared_ptr<Life> life_;
};

}  // namespace vl
