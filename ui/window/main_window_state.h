#pragma once
// What the main window holds: what it was given, its preferences and
// long-lived parts, the latest view, the frame's widgets and the pages as
// last built. Only the window's own sources include it.

#include <QPointer>
#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "core/battery_history.h"
#include "engine/view.h"
#include "platform/desktop_notifier.h"
#include "ui/common/palette.h"
#include "ui/window/heat_flow.h"
#include "ui/window/main_window.h"
#include "ui/window/series_store.h"
#include "ui/window/window_deps.h"
#include "ui/window/window_settings.h"

class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;

namespace vl {

class HeaderBar;

struct MainWindow::State {
  explicit State(WindowDeps given)
      : deps(std::move(given)),
        currentPalette(vl::palette(false, Skin::Default)),
        series({deps.wallMs, deps.selfReader}) {}

  // What the window was given and keeps for its whole life.
  WindowDeps deps;
  WindowSettings settings;
  Palette currentPalette;
  History history;
  Service* service = nullptr;
  QTimer* staleTimer = nullptr;
  SeriesStore series;
  std::unique_ptr<HeatFlow> heat;
  QSystemTrayIcon* tray = nullptr;
  std::unique_ptr<DesktopNotifier> notifier;

  // The latest view and what is kept from it.
  std::shared_ptr<const View> view;
  Snapshot snap;
  Verdict verdict;
  std::vector<ProcSample> procs;  // the last non-empty process list
  bool hasView = false;
  bool stale = false;
  bool anyGpu = false;
  bool lastOnScreen = false;

  // Frame widgets, made anew by every build.
  HeaderBar* header = nullptr;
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
  QString dotSig;         // the colours last given to statusDot
  bool narrow = false;
  bool arranged = false;  // current widgets placed for narrow

  // Pages as last built; the machine page is guarded, as the page being
  // replaced hands its sort keys to its successor.
  OverviewPage* overviewPage = nullptr;
  QPointer<MachinePage> machinePage;
  BatteryPage* batteryPage = nullptr;
  NoisePage* noisePage = nullptr;
  CarePage* carePage = nullptr;
  AlertsPage* alertsPage = nullptr;
  SettingsPage* settingsPage = nullptr;
  UpdatePage* updatePage = nullptr;
  int overviewKhandha = -1;  // the expanded card, kept across rebuilds
};

}  // namespace vl
