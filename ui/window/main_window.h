#pragma once
// The program's only main window and the only consumer of the monitoring
// core on the GUI thread: it keeps the window preferences, pulls each new
// view from the service, reports its visibility, shows tray notices and
// frames the eight pages (header, sidebar, page stack, status bar).

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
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
#include "ui/common/palette.h"
#include "ui/pages/page_input.h"
#include "ui/window/heat_flow.h"
#include "ui/window/series_store.h"
#include "ui/window/window_deps.h"
#include "ui/window/window_settings.h"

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
// overview page
class QGridLayout;
// overview page
class QBoxLayout;

namespace vl {

class DesktopNotifier;
class HeaderBar;
class CarePage;
class OverviewPage;
class Maintenance;
class MachinePage;
class BatteryPage;
class SettingsPage;
class Service;
namespace power {
class Backend;
}

// The palette every page builder and refresher of the window reads; the
// light default palette until applyTheme replaces it.
extern Palette currentPalette;

// The stack index a page code opens: -1 for an empty code (nothing
// changes), 0 for any code that names no listed page.
int stackIndexForCode(const QString& code);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kPageCount = 8;
  static constexpr int kOverviewIndex = 0;
  static constexpr int kMachineIndex = 1;
  static constexpr int kBatteryIndex = 2;
  static constexpr int kNoiseIndex = 3;
  static constexpr int kCareIndex = 4;
  static constexpr int kAlertsIndex = 5;
  static constexpr int kSettingsIndex = 6;
  static constexpr int kUpdatesIndex = 7;
  static constexpr int kNarrowBelow = 860;

  explicit MainWindow(WindowDeps deps = {}, QWidget* parent = nullptr);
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
  // What the window was given to reach the machine with.
  const WindowDeps& deps() const { return deps_; }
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
  // The status bar, then the page on screen; hidden pages wait until shown.
  void refresh();
  // Hands the latest view to the page at stack index `index`.
  void refreshPage(int index);
  // The status bar's dot and verdict line; it follows every view.
  void refreshStatusBar();
  // What every built-in page is fed with: the latest view and the colours
  // and language in force.
  PageInput pageInput() const;
  QWidget* pageSoon(const char* titleKey, const char* textKey);
  void onUpdateAutoChanged(bool on);
  int currentPage() const;
  // Shows the window the way the tray and the hand-over do.
  void bringToFront();


  // --- Core (settings, service link, notifications, tray) ---
  bool lastOnScreen = false;
  Service* service = nullptr;
  bool stale = false;
  Snapshot snap;
  std::shared_ptr<const View> view;
  Verdict verdict;
  bool hasView = false;
  bool anyGpu = false;
  // The window preferences in force.
  WindowSettings settings;
  std::vector<ProcSample> procs;
  QTimer* staleTimer = nullptr;
  QSystemTrayIcon* tray = nullptr;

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
  QString dotSig;  // the colours last given to statusDot
  bool narrow = false;
  History history;

  // The over-heat, meditation and overload flow, and the in-memory series.
  HeatFlow& heatFlow() { return *heat_; }
  const SeriesStore& series() const { return series_; }
  // Hands the series to the charts that are shown.
  void updateGraphs();
  // Current wall-clock time in ms.
  std::int64_t wallMs() const { return deps_.wallMs(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void readSettings();
  // Makes the over-heat flow, wires it to the window and starts it.
  void startHeatFlow();
  void createTray();
  void createNotifier();
  // Shows a notice whose rules already passed: on the desktop, else the tray.
  void deliverNotice(const QString& title, const QString& body);
  void reportVisible(bool on);
  // The service's staleness, or the stand-in's.
  bool serviceStale() const;
  // The power backend every power action of the window goes through.
  power::Backend& power() const;

  WindowDeps deps_;
  SeriesStore series_;
  std::unique_ptr<HeatFlow> heat_;
  // The desktop's notification service; the tray balloon only where it does
  // not answer.
  std::unique_ptr<DesktopNotifier> notifier_;
  bool arranged_ = false;  // current widgets placed for `narrow`

  // ---- machine page (main_window_machine.cpp) ----
 public:
  // Builds the machine page and wires it to the window.
  QWidget* pageApps();
  // Fills the machine page's headline and tiles from the latest view.
  void refreshMachine();
  // The machine page's refresh: its tiles and the apps table.
  void refreshMachinePage();
  // The machine page's part of applyNarrow.
  void arrangeMachinePage();

  // Guarded: the page being replaced hands its sort keys to its successor.
  QPointer<MachinePage> machinePage;
  // ---- end machine page ----

  // ---- care page (main_window_care.cpp) ----
 public:
  // Builds the care page and wires it to the window.
  QWidget* pageCare();
  // Fills the care page from the latest view.
  void refreshCare();
  // The care page's maintenance runner; null before the page is built.
  Maintenance* maintenance() const;

  CarePage* carePage = nullptr;
  // ---- end care page ----
  // ---- settings page (main_window_config.cpp) ----
 public:
  // The settings page as last built; null before.
  SettingsPage* settingsPage() const { return settingsPage_; }
  // The theme or skin chosen: kept, stored and applied.
  void onThemeChanged(int index);
  void onSkinChanged(int index);

 private:
  QWidget* pageConfig();
  void refreshSettings();
  // The power backend learnt what the system allows: the stored action is
  // read again by its rule and the settings page offers what can work.
  void onPowerAbilityChanged();

  SettingsPage* settingsPage_ = nullptr;
  // ---- end settings page ----
  // ---- battery page (main_window_battery.cpp) ----
 public:
  // Builds the battery page and wires it to the window.
  QWidget* pageBattery();
  // Fills the battery page from the latest view.
  void refreshBatteryPage();
  // Arranges the battery page for `narrowMode` (part of applyNarrow).
  void layoutBatteryTiles(bool narrowMode);

  BatteryPage* batteryPage = nullptr;
  // ---- end battery page ----
  // ---- feature pages ----
 public:
  // Builders of the noise, alerts and updates pages: each makes a new page,
  // stores it, skins it and wires its signals to the window.
  QWidget* pageNoise();
  QWidget* pageAlerts();
  QWidget* pageUpdates();
  // The restyling steps of applyTheme for these pages.
  void skinNoisePage();
  void skinAlertsAndUpdates();
  // Hand the latest view to the alerts and the updates page.
  void refreshAlertsPage();
  void refreshUpdatesPage();
  // goTo's steps: leaving the noise page ends live listening; showing the
  // alerts page marks its open alerts as seen.
  void stopLiveUnless(int shownIndex);
  void alertsShown();
  // The window is hidden or minimised: live listening ends.
  void stopLiveHidden();

  class NoisePage* noisePage = nullptr;
  class AlertsPage* alertsPage = nullptr;
  class UpdatePage* updatePage = nullptr;
  // ---- end feature pages ----
  // ---- overview page (main_window_overview.cpp) ----
 public:
  // Builds the overview and wires it to the window.
  QWidget* pageOverview();
  // Feeds the overview the latest view and the own usage.
  void refreshOverview();
  // Hands the narrow arrangement to the overview (part of applyNarrow).
  void arrangeOverview();

  OverviewPage* overviewPage = nullptr;

 private:
  int overviewKhandha_ = -1;  // the expanded card, kept across rebuilds
  // ---- end overview page ----
};

}  // namespace vl
