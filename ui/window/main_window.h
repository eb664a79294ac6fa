#pragma once
// The program's only main window and the only consumer of the monitoring
// core on the GUI thread: it keeps the window preferences, pulls each new
// view from the service, reports its visibility, shows tray notices and
// frames the eight pages, feeding the one on screen.

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <vector>

#include "core/battery_history.h"
#include "engine/view.h"
#include "ui/common/palette.h"
#include "ui/window/window_deps.h"
#include "ui/window/window_settings.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace vl {

class AlertsPage;
class BatteryPage;
class CarePage;
class HeaderBar;
class HeatFlow;
class MachinePage;
class Maintenance;
class NoisePage;
class OverviewPage;
class SeriesStore;
class Service;
class SettingsPage;
class UpdatePage;
struct PageInput;

// The stack index a page code opens: -1 for an empty code (nothing
// changes), 0 for any code that names no listed page.
int stackIndexForCode(const QString& code);

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The pages' stack indices, in sidebar order.
  enum PageIndex : int { kOverviewIndex, kMachineIndex, kBatteryIndex, kNoiseIndex, kCareIndex,
                         kAlertsIndex, kSettingsIndex, kUpdatesIndex, kPageCount };
  static constexpr int kNarrowBelow = 860;

  explicit MainWindow(WindowDeps deps = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The painted application icon: a dark rounded square with a green pulse.
  static QIcon appIcon();

  // The body of onView for one view (null does nothing).
  void takeView(std::shared_ptr<const View> v);
  void onNotify(int kind, int severity, const QString& evidence, bool isSummary);
  void checkStale();
  // Restores the CPU limit, then marks the run as ended cleanly.
  void markCleanExit();
  void showNotice(const QString& title, const QString& body);
  // Shows the window the way the tray and the hand-over do.
  void bringToFront();

  // Builds the frame and every page anew, keeping the page on screen.
  void buildUi();
  void goTo(int index);
  void openPage(const QString& code);
  void applyNarrow();
  // The status bar, then the page on screen; hidden pages wait until shown.
  void refresh();
  // The theme or skin chosen: kept, stored and applied.
  void onThemeChanged(int index);
  void onSkinChanged(int index);

  Config currentConfig() const;
  int currentPage() const;
  // Visible and not minimised.
  bool onScreen() const;
  bool lastOnScreen() const { return lastOnScreen_; }
  bool hasView() const { return hasView_; }
  bool stale() const { return stale_; }
  bool isNarrow() const { return narrow_; }
  // Whether a tray icon was actually created (not merely available).
  bool hasTray() const { return tray_ != nullptr; }
  const WindowSettings& settings() const { return settings_; }
  const Palette& currentPalette() const { return currentPalette_; }
  const History& history() const { return history_; }
  Service* service() const { return service_; }
  const QTimer* staleTimer() const { return staleTimer_; }
  // The over-heat, meditation and overload flow, and the in-memory series.
  HeatFlow& heatFlow() { return *heat_; }
  const SeriesStore& series() const { return *series_; }

  // The frame's parts and pages as last built; a rebuild replaces them.
  const QStackedWidget* pageStack() const { return stack_; }
  QPushButton* navButton(int index) const;
  const QLabel* statusText() const { return statusText_; }
  const QLabel* statusDot() const { return statusDot_; }
  const QLabel* liveNote() const { return liveNote_; }
  const QLabel* updateDot() const { return updateDot_; }
  OverviewPage* overviewPage() const { return overviewPage_; }
  MachinePage* machinePage() const;
  BatteryPage* batteryPage() const { return batteryPage_; }
  NoisePage* noisePage() const { return noisePage_; }
  CarePage* carePage() const { return carePage_; }
  AlertsPage* alertsPage() const { return alertsPage_; }
  SettingsPage* settingsPage() const { return settingsPage_; }
  UpdatePage* updatePage() const { return updatePage_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Tests stand in for a tray or a gone service through it (tests/support).
  friend struct MainWindowProbe;

  // Preferences, the service link, the power backend.
  void readSettings();
  void startHeatFlow();
  void onView();
  void reportVisible(bool on);
  bool serviceStale() const;
  power::Backend& power() const;
  void onPowerAbilityChanged();
  void onUpdateAutoChanged(bool on);

  // Tray and notices: on the desktop, else in the tray balloon.
  void createTray();
  void createNotifier();
  void deliverNotice(const QString& title, const QString& body);

  // The frame around the pages, and what every page is fed.
  void applyTheme();
  void updateBar();
  QFrame* sideBar();
  void refreshStatusBar();
  void refreshPage(int index);
  void updateGraphs();
  PageInput pageInput() const;
  QWidget* pageSoon(const char* titleKey, const char* textKey);

  // Each page's builder, refresher and arrangement (main_window_<page>.cpp).
  QWidget* pageOverview();
  void refreshOverview();
  void arrangeOverview();
  QWidget* pageApps();
  void refreshMachine();
  void refreshMachinePage();
  void arrangeMachinePage();
  QWidget* pageBattery();
  void refreshBatteryPage();
  void layoutBatteryTiles(bool narrowMode);
  QWidget* pageCare();
  void refreshCare();
  Maintenance* maintenance() const;
  QWidget* pageConfig();
  void refreshSettings();
  QWidget* pageNoise();
  QWidget* pageAlerts();
  QWidget* pageUpdates();
  void skinNoisePage();
  void skinAlertsAndUpdates();
  void refreshAlertsPage();
  void refreshUpdatesPage();
  void stopLiveUnless(int shownIndex);
  void stopLiveHidden();
  void alertsShown();

  // What the window was given and keeps for its whole life.
  WindowDeps deps_;
  WindowSettings settings_;
  Palette currentPalette_;
  History history_;
  Service* service_ = nullptr;
  QTimer* staleTimer_ = nullptr;
  std::unique_ptr<SeriesStore> series_;
  std::unique_ptr<HeatFlow> heat_;
  QSystemTrayIcon* tray_ = nullptr;
  std::unique_ptr<DesktopNotifier> notifier_;

  // The latest view and what is kept from it.
  std::shared_ptr<const View> view_;
  Snapshot snap_;
  Verdict verdict_;
  std::vector<ProcSample> procs_;  // the last non-empty process list
  bool hasView_ = false;
  bool stale_ = false;
  bool anyGpu_ = false;
  bool lastOnScreen_ = false;

  // Frame widgets, made anew by every build.
  HeaderBar* header_ = nullptr;
  QLabel* wordmark_ = nullptr;
  QLabel* motto_ = nullptr;
  QLabel* nameLabel_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  std::array<QPushButton*, kPageCount> navButtons_{};
  QLabel* updateDot_ = nullptr;
  QFrame* sidebarFrame_ = nullptr;
  QWidget* sidebarFooter_ = nullptr;
  QLabel* statusDot_ = nullptr;
  QLabel* statusText_ = nullptr;
  QLabel* liveNote_ = nullptr;
  QString dotSig_;         // the colours last given to statusDot_
  bool narrow_ = false;
  bool arranged_ = false;  // current widgets placed for narrow_

  // Pages as last built; the machine page is guarded, as the page being
  // replaced hands its sort keys to its successor.
  OverviewPage* overviewPage_ = nullptr;
  QPointer<MachinePage> machinePage_;
  BatteryPage* batteryPage_ = nullptr;
  NoisePage* noisePage_ = nullptr;
  CarePage* carePage_ = nullptr;
  AlertsPage* alertsPage_ = nullptr;
  SettingsPage* settingsPage_ = nullptr;
  UpdatePage* updatePage_ = nullptr;
  int overviewKhandha_ = -1;  // the expanded card, kept across rebuilds
};

}  // namespace vl
