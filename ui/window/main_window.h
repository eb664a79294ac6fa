#pragma once
// The program's only main window and the only consumer of the monitoring
// core on the GUI thread: it keeps the window preferences, pulls each new
// view from the service, reports its visibility, shows tray notices and
// frames the eight pages (header, sidebar, page stack, status bar).

#include <QIcon>
#include <QMainWindow>
#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/battery_history.h"
#include "core/config.h"
#include "core/readings.h"
#include "engine/verdict.h"
#include "engine/view.h"
#include "engine/end_processes.h"  // machine page
#include "platform/maintenance.h"   // care page
#include <QElapsedTimer>                  // over-heat flow
#include <deque>                          // series
#include <optional>                       // series
#include "engine/hot_watcher.h"           // over-heat flow
#include "engine/overload_tracker.h"      // over-heat flow
#include "engine/self_monitor.h"          // series
#include "engine/trace.h"                 // series
#include "ui/common/perf_chart.h"         // series (PerfSample)
#include "ui/common/palette.h"
#include "engine/calibration.h"       // battery page (HealthDrop)

class QCloseEvent;
class QDialog;
class QEvent;
class QFrame;
class QHBoxLayout;
class QHideEvent;
class QLabel;
class QPushButton;
class QResizeEvent;
class QSettings;
class QShowEvent;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
// machine and care pages
class QGridLayout;
class QPoint;
class QProgressBar;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
// over-heat, series and settings page
class QCheckBox;
class QComboBox;
class QTime;
class QTimeEdit;
// battery page
class QBoxLayout;

namespace vl {

class HeaderBar;
class SecurityProbe;  // machine page
class BatteryChart;  // series
class CfgPage;       // settings page
class Sparkline;     // series
class Service;
class HistoryChart;  // battery page

// The palette every page builder and refresher of the window reads; the
// light default palette until applyTheme replaces it.
extern Palette currentPalette;

// The window preferences as read from the per-user settings store.
struct WindowSettings {
  Lang lang = Lang::En;
  std::int32_t themeMode = 0;  // 0 follow the system, 1 light, 2 dark
  Skin skin = Skin::Default;
  bool notify = true;
  bool updateAuto = true;
  bool meditating = false;
  bool medScheduled = false;
  std::int32_t medStart = 1320;  // minutes after midnight
  std::int32_t medEnd = 420;
  std::int32_t hotAction = 0;  // 0 text only, 1 lower the CPU limit, 2 sleep, 3 hibernate
  std::int32_t hotThreshold = 90;
};

// What the platform can do about over-heat, for the `hotAction` rule.
struct PowerAbility {
  bool canThrottle = false;
  bool canSleep = false;
  bool canHibernate = false;
};

// Reads the preferences with their rules. Every stored value is outside
// input: a value of the wrong type or out of range gives the key's default.
// `system` is the language used when `lang` is neither "vi" nor "en".
WindowSettings readWindowSettings(const QSettings& store, const PowerAbility& power, Lang system);

// The configuration the window hands to the core: only the language and the
// two switches vary.
Config configFor(Lang lang, bool notify, bool updateAuto);

// The stack index a page code opens: -1 for an empty code (nothing
// changes), 0 for any code that names no listed page.
int stackIndexForCode(const QString& code);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 8;
  static constexpr int kNarrowBelow = 860;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The painted application icon: a dark rounded square with a green pulse.
  static QIcon appIcon();

  void onView();
  // The body of onView for one view (null does nothing).
  void takeView(std::shared_ptr<const View> v);
  Config currentConfig() const;
  void onNotify(int kind, int severity, const QString& evidence, bool isSummary);
  void checkStale();
  // Restores the CPU limit, then marks the run as ended cleanly.
  void markCleanExit();
  // Visible and not minimised.
  bool onScreen() const;
  void showNotice(const QString& title, const QString& body);
  // Whether a tray icon was actually created (not merely available).
  bool hasTray() const { return tray != nullptr; }

  // Shell.
  void applyTheme();
  void updateBar();
  void buildUi();
  QFrame* sideBar();
  void goTo(int index);
  void openPage(const QString& code);
  void applyNarrow();
  void refresh();
  QWidget* pageSoon(const char* titleKey, const char* textKey);
  void onUpdateAutoChanged(bool on);
  int currentPage() const;
  // Shows the window the way the tray and the hand-over do.
  void bringToFront();

  // Test seam: what a tray message would have shown (title, body), called
  // instead of the tray when set.
  std::function<void(const QString&, const QString&)> messageSink;

  // --- Core (settings, service link, notifications, tray) ---
  bool lastOnScreen = false;
  Service* service = nullptr;
  bool stale = false;
  Snapshot snap;
  std::shared_ptr<const View> view;
  Verdict verdict;
  bool hasView = false;
  bool anyGpu = false;
  std::int32_t themeMode = 0;
  Skin skin = Skin::Default;
  bool notify = true;
  bool meditating = false;
  QLabel* machineLabel = nullptr;
  std::vector<ProcSample> procs;
  std::int32_t hotAction = 0;
  std::int32_t hotThreshold = 90;
  bool medScheduled = false;
  std::int32_t medStart = 1320;
  std::int32_t medEnd = 420;
  QTimer* staleTimer = nullptr;
  QSystemTrayIcon* tray = nullptr;
  bool updateAuto = true;

  // --- Shell ---
  HeaderBar* header = nullptr;
  QHBoxLayout* headerRow = nullptr;
  QLabel* wordmark = nullptr;
  QLabel* motto = nullptr;
  QLabel* nameLabel = nullptr;
  QStackedWidget* stack = nullptr;
  std::array<QPushButton*, kPageCount> navButtons{};
  QLabel* updateDot = nullptr;
  QFrame* sidebarFrame = nullptr;
  QWidget* sidebarFooter = nullptr;
  QLabel* statusDot = nullptr;
  QLabel* statusText = nullptr;
  QLabel* liveNote = nullptr;
  bool narrow = false;
  History history;

  // --- Over-heat flow: only what the window events read ---
  QDialog* countdownDialog = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void readSettings();
  void createTray();
  void reportVisible(bool on);

  bool arranged_ = false;  // current widgets placed for `narrow`

  // ---- machine page ----
 public:
  QWidget* pageApps();
  void refreshMachine();
  void fillTable(QTableWidget* table, int n, bool full);
  void onProcHeaderClicked(int column);
  void onProcContextMenu(const QPoint& pos);
  // Places the tiles and the table's columns for `narrow` (part of applyNarrow).
  void arrangeMachinePage();

  QLabel* machineHeadline = nullptr;
  QGridLayout* machineGrid = nullptr;
  std::array<QFrame*, 4> machineTiles{};  // processor, memory, system disk, operating system
  std::array<QLabel*, 4> machineValues{};
  std::array<QLabel*, 4> machineSubs{};
  QLabel* securityLine = nullptr;
  QTableWidget* appsTable = nullptr;
  SecurityProbe* securityProbe = nullptr;
  std::vector<SortSpec> sortSpecs{SortSpec{SortSpec::kScore, false}};
  std::vector<AppLoad> tableRows;  // as last shown, in table order
  // What the table was last filled from, so a view repeating the same rows
  // (every view between full samples) costs no sort and no cell writes.
  struct TableFill {
    QTableWidget* table = nullptr;
    std::shared_ptr<const View> from;  // whose rows; null before a fill
    int n = 0;
    bool full = false;
    std::vector<SortSpec> specs;
    bool gpu = false;
    int lang = -1;
    QRgb colours[4] = {};  // bad, warn, ok, muted
  } tableFill;
  std::int64_t bootAt = -1;  // unix seconds; read once, -1 before

  // Test seams for the modal steps of the machine and care pages; unset, the
  // real menu and message boxes run. menuSink: whether the menu's one entry
  // was chosen. askSink: whether Yes was chosen. tellSink: an information box.
  std::function<bool(const QPoint& global)> menuSink;
  std::function<bool(const QString& title, const QString& text)> askSink;
  std::function<void(const QString& title, const QString& text)> tellSink;
  ProcessTable* processTable = nullptr;  // null: the machine's own
  // ---- end machine page ----

  // ---- care page ----
 public:
  QWidget* pageCare();
  void refreshCare();
  void runMaintenance(MaintKind kind);
  void runMemTrim();
  void onMaintenanceChanged();
  void onMaintenanceProgress(int percent);
  void onHistoryToggled(bool on);
  void onMemTrimResult(const MemTrimResult& result);

  Maintenance* maintenance = nullptr;
  std::array<QLabel*, 2> careStatus{};  // task tiles: 0 check, 1 optimise
  std::array<QLabel*, 2> careDetail{};
  std::array<QPushButton*, 2> careRun{};
  QProgressBar* checkProgress = nullptr;
  QPushButton* checkStop = nullptr;
  QLabel* memStatus = nullptr;
  QLabel* memDetail = nullptr;
  QProgressBar* memBar = nullptr;
  QPushButton* trimButton = nullptr;  // only where a trim is supported
  QLabel* heavyApps = nullptr;
  QPushButton* procsLink = nullptr;
  QLabel* recoLabel = nullptr;
  QToolButton* histToggle = nullptr;
  QWidget* histList = nullptr;
  QVBoxLayout* histLayout = nullptr;
  bool trimBusy = false;
  qint64 trimBefore = -1;  // bytes available around the last good trim; -1 = none
  qint64 trimAfter = -1;
  QString trimTime;
  QStringList topMemNames;
  bool memHigh = false;
  QString histKey;
  // ---- end care page ----
  // ---- over-heat, meditation, series and settings page ----
 public:
  // Over-heat and meditation flow (main_window_heat.cpp).
  MeditationConfig meditationConfig() const;
  // Constructor steps: the monotonic clock, the countdown timer and the
  // meditation-schedule timer with its first run.
  void startHeatFlow();
  void watchHot();
  void showCountdown(const HotStep& step);
  void closeCountdown();
  void onCountdownCancel();
  void applySchedule();
  void setMeditating(bool on);
  void watchLoad();
  // Whole seconds of `elapsed` (or of monoSecondsSink when set).
  std::int64_t monoSeconds() const;

  HotWatcher hotWatcher;
  OverloadTracker overloadTracker;
  QElapsedTimer elapsed;
  QTimer* hotTimer = nullptr;
  QTimer* scheduleTimer = nullptr;
  std::int32_t scheduleState = -1;  // -1 not known, 0 outside the time window, 1 inside
  QLabel* countdownLabel = nullptr;
  bool powerFailed = false;
  bool throttleFailed = false;

  // Test seams, unset in the program: the monotonic seconds, the local
  // minute of the day, and the beep.
  std::function<std::int64_t()> monoSecondsSink;
  std::function<int()> minuteOfDaySink;
  std::function<void()> beepSink;
  std::function<bool()> staleSink;  // in place of the service's staleness

  // In-memory series and chart feed (main_window_series.cpp).
  void record();
  void updateGraphs();
  // The feed itself, on the charts given (null: that chart is not built).
  void feedGraphs(BatteryChart* battery, PerfChart* perf, const QLabel* tempValue);
  // Current wall-clock time in ms (or wallMsSink when set).
  std::int64_t wallMs() const;

  std::deque<TracePoint> batterySeries;
  std::deque<TracePoint> chargingSeries;
  std::deque<PerfSample> perfSeries;
  std::int32_t batteryHours = 24;
  std::int32_t perfHours = 24;
  std::int64_t batteryFedAt = -1;
  std::int64_t perfFedAt = -1;
  std::int32_t batteryHoursFed = -1;
  std::int32_t perfHoursFed = -1;
  std::optional<SelfUsage> selfPrev;
  std::int64_t selfPrevAtMs = 0;
  double selfCpu = -1;
  double selfMb = -1;
  double selfCpuAvg = -1;
  struct SelfTick {
    std::int64_t ms;
    double cpuSeconds;
  };
  std::deque<SelfTick> selfWindow;
  // Battery percent, temperature, memory percent, disk percent.
  std::array<std::deque<double>, 4> sparkValues;
  std::array<Sparkline*, 4> sparklines{};  // none attached in this program

  // Test seams: the wall clock in ms and the own-usage reader.
  std::function<std::int64_t()> wallMsSink;
  std::function<bool(SelfUsage&)> selfReader;

  // Settings page (main_window_config.cpp, cfg_page.h).
  QWidget* pageConfig();
  QString machineText() const;
  bool confirmHibernate(bool turnOn);
  void onLangChanged();
  void onThemeChanged(int index);
  void onSkinChanged(int index);
  void onNotifyToggled(bool on);
  void onMedScheduledToggled(bool on);
  void onMedStartChanged(const QTime& t);
  void onMedEndChanged(const QTime& t);
  void onHotThresholdChanged();
  void onHotActionChanged();
  void onHibernateToggled(bool wasOn);
  void onClearBatteryHistory();

  CfgPage* cfgPage = nullptr;
  QComboBox* langCombo = nullptr;
  QComboBox* themeCombo = nullptr;
  QComboBox* skinCombo = nullptr;
  QCheckBox* notifyBox = nullptr;
  QCheckBox* meditateBox = nullptr;
  QCheckBox* medSchedBox = nullptr;
  QTimeEdit* medStartEdit = nullptr;
  QTimeEdit* medEndEdit = nullptr;
  QComboBox* hotCombo = nullptr;
  QComboBox* thrCombo = nullptr;
  QLabel* batteryCountLabel = nullptr;

  // Test seams for the settings page's modal steps: cfgAskSink answers a
  // Yes/No question, cfgTellSink takes an information box, confirmSink
  // answers the hibernation dialog.
  std::function<bool(const QString& title, const QString& text)> cfgAskSink;
  std::function<void(const QString& title, const QString& text)> cfgTellSink;
  std::function<bool(bool turnOn)> confirmSink;
  // ---- end over-heat, meditation, series and settings page ----
  // ---- battery page ----
 public:
  QWidget* pageBattery();
  void refreshBattery();
  void layoutBatteryTiles(bool narrowMode);
  void refreshCalibration();
  void onHealthDaysToggled();
  // The refresh's once-a-minute reload of the day history into the health
  // chart and healthTrend; `now` in unix seconds.
  void reloadHealth(std::int64_t now);

  QLabel* batterySubLine = nullptr;
  QLabel* batteryDot = nullptr;
  QLabel* verdictTitle = nullptr;  // null until the page is built
  QLabel* verdictSub = nullptr;
  QGridLayout* batteryGrid = nullptr;
  std::array<QFrame*, 5> batteryTiles{};  // level, health, cycles, temperature, power
  std::array<QLabel*, 5> batteryValues{};
  std::array<QLabel*, 5> batterySubs{};
  QLabel* healthBadge = nullptr;
  QLabel* tempBadge = nullptr;
  QProgressBar* levelBar = nullptr;
  QPushButton* healthDaysButton = nullptr;
  BatteryChart* batteryChart = nullptr;
  QBoxLayout* batteryBottomRow = nullptr;
  QLabel* adviceLabel = nullptr;
  QPushButton* powerButton = nullptr;  // hidden where the system has no battery pane
  QLabel* calTitle = nullptr;
  QPushButton* calStepsButton = nullptr;
  QWidget* calPanel = nullptr;
  std::array<QLabel*, 4> calSteps{};
  QLabel* calNote = nullptr;
  QPushButton* calStart = nullptr;
  QPushButton* calCancel = nullptr;
  HistoryChart* healthChart = nullptr;
  QLabel* healthFileNote = nullptr;  // shown while the day history cannot be read
  HealthDrop healthTrend;
  std::int64_t healthLoadedAt = 0;  // unix seconds of the last reload
  // Size and modification time of the history file at the last reload;
  // size -1 before the first, so an unchanged file is not parsed again.
  std::int64_t healthFileSize = -1;
  std::int64_t healthFileMtimeMs = 0;
  // ---- end battery page ----
  // ---- feature pages ----
 public:
  static constexpr int kNoiseIndex = 3;
  // Builders of the noise, alerts and updates pages: each makes a new page,
  // stores it, skins it and wires its signals to the window.
  QWidget* pageNoise();
  QWidget* pageAlerts();
  QWidget* pageUpdates();
  // The restyling steps of applyTheme for these pages.
  void skinNoisePage();
  void skinAlertsAndUpdates();
  // Hands the latest view to the alerts and updates pages (part of refresh).
  void refreshFeaturePages();
  // goTo's steps: leaving the noise page ends live listening; showing the
  // alerts page marks its open alerts as seen.
  void stopLiveUnless(int shownIndex);
  void alertsShown();
  // The window is hidden or minimised: live listening ends.
  void stopLiveHidden();

  class NoisePage* noisePage = nullptr;
  class AlertsPage* alertsPage = nullptr;
  class UpdatePage* updatePage = nullptr;
  // Test seam: the microphone meter of the next noise page built; unset, the
  // machine's own.
  std::function<std::unique_ptr<class NoiseMeter>()> noiseMeterSink;
  // ---- end feature pages ----
  // ---- overview page ----
 public:
  static constexpr int kKhandhaCount = 5;
  static constexpr int kTopRows = 10;
  QWidget* pageOverview();
  void refreshOverview();
  // Places the cards, value tiles, bottom row and chart for `narrow` (part
  // of applyNarrow).
  void arrangeOverview();
  // Today's quote for the mood category, in the interface language.
  QString dailyQuote(const char* category) const;
  void toggleKhandha(int i);
  void fillKhandhaDetail();

  QLabel* todayTitle = nullptr;  // null until the overview is built
  QLabel* quoteLabel = nullptr;
  QString quoteKey;  // Julian day, language letter, category
  QGridLayout* khandhaGrid = nullptr;
  QGridLayout* tileGrid = nullptr;
  // Battery, temperature, memory, disk, own usage.
  std::array<QFrame*, 5> valueTiles{};
  std::array<QLabel*, 5> tileIcons{};
  std::array<QLabel*, 5> tileCaptions{};
  std::array<QLabel*, 5> tileValues{};
  std::array<QLabel*, 5> tileSubs{};
  QLabel* selfTag = nullptr;
  QBoxLayout* bottomRow = nullptr;
  std::array<QPushButton*, 3> perfChips{};  // 1, 6 and 24 hours
  PerfChart* perfChart = nullptr;
  std::array<QLabel*, kTopRows> topIcons{};
  std::array<QLabel*, kTopRows> topNames{};
  std::array<QLabel*, kTopRows> topCpu{};
  std::array<QLabel*, kTopRows> topRam{};
  std::array<QLabel*, kTopRows> topImpact{};
  QString themeSig;
  QString dotSig;
  // Rūpa, Vedanā, Saññā, Saṅkhāra, Viññāṇa: clickable cards.
  std::array<QFrame*, kKhandhaCount> khandhaCards{};
  std::array<QLabel*, kKhandhaCount> khandhaIcons{};
  std::array<QLabel*, kKhandhaCount> khandhaNames{};
  std::array<QLabel*, kKhandhaCount> khandhaSubs{};
  QFrame* detailTile = nullptr;
  std::array<QLabel*, 3> detailValues{};
  std::array<QLabel*, 3> detailCaptions{};
  int selectedKhandha = -1;  // the expanded card, -1 for none
  // ---- end overview page ----
};

}  // namespace vl
