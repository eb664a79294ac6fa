// The main window's core: construction order, the service link, visibility
// reports and the window events.

#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <utility>

#include "engine/service.h"
#include "platform/desktop_notifier.h"
#include "platform/power.h"
#include "ui/common/app_icon.h"
#include "ui/common/skin_resources.h"
#include "ui/common/texts.h"
#include "ui/pages/machine_page.h"
#include "ui/pages/settings_page.h"

namespace vl {

// The order of the steps matters. The settings come first because the heat flow keeps a reference
// to them and may act on the schedule as soon as it starts. The flow must exist before the power
// watch, whose second callback uses it. The service starts once the pages are built.
MainWindow::MainWindow(WindowDeps deps, QWidget* parent)
    : QMainWindow(parent), d_(std::make_unique<State>(std::move(deps))) {
  // An empty path in the dependencies means the default place.
  d_->history.path = d_->deps.historyPath.empty() ? History::defaultPath() : d_->deps.historyPath;
  initSkinResources();

  readSettings();
  // Lifts a CPU limit that an earlier run may have left behind, before the heat flow can set a new
  // one.
  throttleRestore(power(), throttleFilePath());
  startHeatFlow();
  // Whether sleep can work is asked without waiting; the answer re-reads
  // the over-heat action when it comes.
  power().watch({[this] { onPowerAbilityChanged(); }, [this] { d_->heat->onSleepRefused(); }});

  setWindowIcon(appIcon());
  int width = 1100;
  int height = 780;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    width = avail.width();
    height = avail.height() - 32;
  }
  // Both sizes are capped by the screen: with 1024 x 600 available, the height becomes 568, the
  // minimum 560 x 560 and the starting size 1024 x 568.
  setMinimumSize(std::min(width, 560), std::min(height, 560));
  resize(std::min(width, 1100), std::min(height, 780));

  applyTheme();
  buildUi();

  d_->service = new Service(this);
  // Connected before start(), so that the first view cannot be missed.
  connect(d_->service, &Service::viewChanged, this, &MainWindow::onView);
  d_->service->start(currentConfig());
  connect(d_->service, &Service::notifyRequested, this, &MainWindow::onNotify);
  // Not on screen until shown; showEvent reports it.
  d_->service->setVisible(false);

  d_->staleTimer = new QTimer(this);
  connect(d_->staleTimer, &QTimer::timeout, this, &MainWindow::checkStale);
  d_->staleTimer->start(5000);

  createTray();
  createNotifier();

  // The limit is restored in a handler of its own, so it happens even when there is no service to
  // stop.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { throttleRestore(power(), throttleFilePath()); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (!d_->service) return;
    // The run is marked as clean while the service is still running, then it is stopped.
    d_->service->markCleanExit();
    d_->service->stop();
  });
}

MainWindow::~MainWindow() {
  // The backend outlives the window: it must not call into it any more.
  power().watch({});
}

bool MainWindow::lastOnScreen() const { return d_->lastOnScreen; }
bool MainWindow::hasView() const { return d_->hasView; }
bool MainWindow::stale() const { return d_->stale; }
bool MainWindow::isNarrow() const { return d_->narrow; }
bool MainWindow::hasTray() const { return d_->tray != nullptr; }
const WindowSettings& MainWindow::settings() const { return d_->settings; }
const Palette& MainWindow::currentPalette() const { return d_->currentPalette; }
const History& MainWindow::history() const { return d_->history; }
Service* MainWindow::service() const { return d_->service; }
const QTimer* MainWindow::staleTimer() const { return d_->staleTimer; }
HeatFlow& MainWindow::heatFlow() { return *d_->heat; }
const SeriesStore& MainWindow::series() const { return d_->series; }
const QStackedWidget* MainWindow::pageStack() const { return d_->stack; }
const QLabel* MainWindow::statusText() const { return d_->statusText; }
const QLabel* MainWindow::statusDot() const { return d_->statusDot; }
const QLabel* MainWindow::liveNote() const { return d_->liveNote; }
const QLabel* MainWindow::updateDot() const { return d_->updateDot; }
OverviewPage* MainWindow::overviewPage() const { return d_->overviewPage; }
MachinePage* MainWindow::machinePage() const { return d_->machinePage; }
BatteryPage* MainWindow::batteryPage() const { return d_->batteryPage; }
NoisePage* MainWindow::noisePage() const { return d_->noisePage; }
CarePage* MainWindow::carePage() const { return d_->carePage; }
AlertsPage* MainWindow::alertsPage() const { return d_->alertsPage; }
SettingsPage* MainWindow::settingsPage() const { return d_->settingsPage; }
UpdatePage* MainWindow::updatePage() const { return d_->updatePage; }

void MainWindow::startHeatFlow() {
  HeatFlow::Deps d;
  d.monoSeconds = d_->deps.monoSeconds;
  d.minuteOfDay = d_->deps.minuteOfDay;
  d.beep = d_->deps.beep;
  d.power = d_->deps.power;
  // Asked anew at each heat step: the flow keeps its last temperature, and this is what stops it
  // from counting once the service is stale.
  d.trusted = [this] { return d_->hasView && d_->service && !serviceStale(); };
  d_->heat = std::make_unique<HeatFlow>(d_->settings, std::move(d));
  connect(d_->heat.get(), &HeatFlow::notice, this, &MainWindow::showNotice);
  // The settings page's switch follows the time window too.
  connect(d_->heat.get(), &HeatFlow::meditatingChanged, this, [this](bool on) {
    // The flow can switch meditation while it starts, before any page has been built, hence the
    // check.
    if (d_->settingsPage) d_->settingsPage->showMeditating(on);
  });
  // When the countdown closes, the window's own state decides again what is reported.
  connect(d_->heat.get(), &HeatFlow::countdownShown, this,
          [this](bool open) { reportVisible(open || onScreen()); });
  // Started last, because applying the schedule can emit signals at once and the connections above
  // must be there to receive them.
  d_->heat->start();
}

void MainWindow::readSettings() {
  const QSettings store;
  power::Backend& b = power();
  // The abilities as known at this moment; a later answer from the backend arrives through
  // onPowerAbilityChanged().
  const PowerAbility ability{b.canThrottle(), b.canSleep(), b.canHibernate()};
  const WindowSettings w = readWindowSettings(store, ability, systemLang());
  // Set before the interface is built, so that its texts come out in the chosen language.
  setLang(w.lang);
  d_->settings = w;
}

QIcon MainWindow::appIcon() {
  QIcon icon;
  // Each size is painted by itself instead of being scaled from one picture. The painter must end
  // before its pixmap is used.
  for (int s : {16, 32, 64, 128, 256}) {
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintAppIcon(p, s);
    p.end();
    icon.addPixmap(pm, QIcon::Normal, QIcon::Off);
  }
  return icon;
}

void MainWindow::onView() {
  if (d_->service) takeView(d_->service->view());
}

// Runs for every view, on screen or not: the heat flow and the series are always fed, and only the
// drawing waits until the window can be seen.
void MainWindow::takeView(std::shared_ptr<const View> v) {
  if (!v) return;
  d_->view = v;
  d_->snap = v->snapshot;
  // The last non-empty list, taken from the shared view rather than from
  // the copy in snap.
  if (!v->snapshot.processes.empty()) d_->procs = v->snapshot.processes;
  d_->verdict = v->verdict;
  d_->hasView = true;
  // A new view clears the stale mark at once, without waiting for the next timer check.
  d_->stale = false;
  // Once a process with GPU use has been seen this stays true, so later views skip the search.
  if (!d_->anyGpu)
    d_->anyGpu = std::any_of(d_->procs.begin(), d_->procs.end(),
                         [](const ProcSample& p) { return p.gpuPercent > 0; });
  d_->heat->takeView(d_->snap, d_->procs);
  d_->series.record(d_->snap);
  if (onScreen()) refresh();
}

bool MainWindow::serviceStale() const {
  // A stale check given in the dependencies replaces the service's own answer, and works without a
  // service.
  if (d_->deps.stale) return d_->deps.stale();
  return d_->service && d_->service->stale();
}

// The heat flow gets the same dependency and falls back the same way, so both act on one backend.
power::Backend& MainWindow::power() const { return d_->deps.power ? *d_->deps.power : power::backend(); }

void MainWindow::checkStale() {
  if (!d_->service && !d_->deps.stale) return;
  const bool s = serviceStale();
  // Only a change goes further, so the regular check does not redraw the page each time.
  if (s == d_->stale) return;
  d_->stale = s;
  if (onScreen()) refresh();
}

void MainWindow::markCleanExit() {
  throttleRestore(power(), throttleFilePath());
  if (d_->service) d_->service->markCleanExit();
}

bool MainWindow::onScreen() const { return isVisible() && !isMinimized(); }

void MainWindow::bringToFront() {
  // A hidden or minimised window has to be shown first; raising and activating it would not bring
  // it back.
  showNormal();
  raise();
  activateWindow();
}

// A hook in the dependencies takes the report instead of the service, not in addition to it.
void MainWindow::reportVisible(bool on) {
  if (d_->deps.visible) {
    d_->deps.visible(on);
    return;
  }
  if (d_->service) d_->service->setVisible(on);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  d_->lastOnScreen = onScreen();
  reportVisible(true);
  // Views that came while the window was hidden were stored but not drawn, so the page is brought
  // up to date here.
  refresh();
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  d_->lastOnScreen = false;
  stopLiveHidden();
  // The over-heat countdown keeps the shown-window sampling rate while it is open.
  reportVisible(d_->heat->countdownDialog() != nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // With a visible tray icon, closing only hides the window and the program runs on. Without one
  // the close goes through, as nothing would be left to bring the window back.
  if (d_->tray && d_->tray->isVisible()) {
    hide();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  const QEvent::Type t = event->type();
  if (t == QEvent::ThemeChange || t == QEvent::PaletteChange) {
    // Mode 0 follows the system. Comparing the darkness first keeps a palette change caused by
    // applyTheme() itself from applying the theme again and again.
    if (d_->settings.themeMode == 0 && systemIsDark() != d_->currentPalette.dark) {
      applyTheme();
      refresh();
    }
  }
  if (t == QEvent::WindowStateChange && (!isVisible() || isMinimized())) stopLiveHidden();
  if (t == QEvent::WindowStateChange && d_->service) {
    if (isVisible()) {
      const bool on = !isMinimized();
      // Only a real move on or off the screen is reported: maximising a visible window leaves both
      // values true and does nothing, while minimising it turns the first false.
      if (on != d_->lastOnScreen) {
        d_->lastOnScreen = on;
        if (!on) {
          reportVisible(d_->heat->countdownDialog() != nullptr);
        } else {
          reportVisible(true);
          refresh();
        }
      }
    } else if (d_->lastOnScreen) {
      d_->lastOnScreen = false;
      reportVisible(d_->heat->countdownDialog() != nullptr);
    }
  }
  QMainWindow::changeEvent(event);
}

}  // namespace vl
