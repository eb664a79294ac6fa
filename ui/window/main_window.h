#pragma once
// The program's only main window and the only consumer of the monitoring
// core on the GUI thread: it keeps the window preferences, pulls each new
// view from the service, reports its visibility, shows tray notices and
// frames the eight pages, feeding the one on screen.

#include <QIcon>
#include <QMainWindow>
#include <QString>

#include <memory>

#include "engine/view.h"
#include "ui/window/window_deps.h"
#include "ui/window/window_settings.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace vl {

class AlertsPage;
class BatteryPage;
class CarePage;
class HeatFlow;
class MachinePage;
class Maintenance;
class NoisePage;
class OverviewPage;
class SeriesStore;
class Service;
class SettingsPage;
class UpdatePage;
struct History;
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
  bool lastOnScreen() const;
  bool hasView() const;
  bool stale() const;
  bool isNarrow() const;
  // Whether a tray icon was actually created (not merely available).
  bool hasTray() const;
  const WindowSettings& settings() const;
  const Palette& currentPalette() const;
  const History& history() const;
  Service* service() const;
  const QTimer* staleTimer() const;
  // The over-heat, meditation and overload flow, and the in-memory series.
  HeatFlow& heatFlow();
  const SeriesStore& series() const;

  // The frame's parts and pages as last built; a rebuild replaces them.
  const QStackedWidget* pageStack() const;
  QPushButton* navButton(int index) const;
  const QLabel* statusText() const;
  const QLabel* statusDot() const;
  const QLabel* liveNote() const;
  const QLabel* updateDot() const;
  OverviewPage* overviewPage() const;
  MachinePage* machinePage() const;
  BatteryPage* batteryPage() const;
  NoisePage* noisePage() const;
  CarePage* carePage() const;
  AlertsPage* alertsPage() const;
  SettingsPage* settingsPage() const;
  UpdatePage* updatePage() const;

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

  // Everything the window holds (main_window_state.h).
  struct State;
  std::unique_ptr<State> d_;
};

}  // namespace vl
