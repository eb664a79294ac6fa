// The main window's core: construction order, the service link, visibility
// reports and the window events.

#include "ui/window/main_window.h"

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
#include "ui/pages/settings_page.h"

namespace vl {

MainWindow::MainWindow(WindowDeps deps, QWidget* parent)
    : QMainWindow(parent), deps_(std::move(deps)), series_({deps_.wallMs, deps_.selfReader}) {
  history.path = History::defaultPath();
  initSkinResources();

  readSettings();
  throttleRestore(power(), throttleFilePath());
  startHeatFlow();
  // Whether sleep can work is asked without waiting; the answer re-reads
  // the over-heat action when it comes.
  power().watch({[this] { onPowerAbilityChanged(); }, [this] { heat_->onSleepRefused(); }});

  setWindowIcon(appIcon());
  int width = 1100;
  int height = 780;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect avail = screen->availableGeometry();
    width = avail.width();
    height = avail.height() - 32;
  }
  setMinimumSize(std::min(width, 560), std::min(height, 560));
  resize(std::min(width, 1100), std::min(height, 780));

  applyTheme();
  buildUi();

  service = new Service(this);
  connect(service, &Service::viewChanged, this, &MainWindow::onView);
  service->start(currentConfig());
  connect(service, &Service::notifyRequested, this, &MainWindow::onNotify);
  // Not on screen until shown; showEvent reports it.
  service->setVisible(false);

  staleTimer = new QTimer(this);
  connect(staleTimer, &QTimer::timeout, this, &MainWindow::checkStale);
  staleTimer->start(5000);

  createTray();
  createNotifier();

  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { throttleRestore(power(), throttleFilePath()); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (!service) return;
    service->markCleanExit();
    service->stop();
  });
}

MainWindow::~MainWindow() {
  // The backend outlives the window: it must not call into it any more.
  power().watch({});
}

void MainWindow::startHeatFlow() {
  HeatFlow::Deps d;
  d.monoSeconds = deps_.monoSeconds;
  d.minuteOfDay = deps_.minuteOfDay;
  d.beep = deps_.beep;
  d.power = deps_.power;
  d.trusted = [this] { return hasView && service && !serviceStale(); };
  heat_ = std::make_unique<HeatFlow>(settings, std::move(d));
  connect(heat_.get(), &HeatFlow::notice, this, &MainWindow::showNotice);
  // The settings page's switch follows the time window too.
  connect(heat_.get(), &HeatFlow::meditatingChanged, this, [this](bool on) {
    if (settingsPage_) settingsPage_->showMeditating(on);
  });
  connect(heat_.get(), &HeatFlow::countdownShown, this,
          [this](bool open) { reportVisible(open || onScreen()); });
  heat_->start();
}

void MainWindow::readSettings() {
  const QSettings store;
  power::Backend& b = power();
  const PowerAbility ability{b.canThrottle(), b.canSleep(), b.canHibernate()};
  const WindowSettings w = readWindowSettings(store, ability, systemLang());
  setLang(w.lang);
  settings = w;
}

QIcon MainWindow::appIcon() {
  QIcon icon;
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
  if (service) takeView(service->view());
}

void MainWindow::takeView(std::shared_ptr<const View> v) {
  if (!v) return;
  view = v;
  snap = v->snapshot;
  // The last non-empty list, taken from the shared view rather than from
  // the copy in snap.
  if (!v->snapshot.processes.empty()) procs = v->snapshot.processes;
  verdict = v->verdict;
  hasView = true;
  stale = false;
  if (!anyGpu)
    anyGpu = std::any_of(procs.begin(), procs.end(),
                         [](const ProcSample& p) { return p.gpuPercent > 0; });
  heat_->takeView(snap, procs);
  series_.record(snap);
  if (onScreen()) refresh();
}

bool MainWindow::serviceStale() const {
  if (deps_.stale) return deps_.stale();
  return service && service->stale();
}

power::Backend& MainWindow::power() const { return deps_.power ? *deps_.power : power::backend(); }

void MainWindow::checkStale() {
  if (!service && !deps_.stale) return;
  const bool s = serviceStale();
  if (s == stale) return;
  stale = s;
  if (onScreen()) refresh();
}

void MainWindow::markCleanExit() {
  throttleRestore(power(), throttleFilePath());
  if (service) service->markCleanExit();
}

bool MainWindow::onScreen() const { return isVisible() && !isMinimized(); }

void MainWindow::bringToFront() {
  showNormal();
  raise();
  activateWindow();
}

void MainWindow::reportVisible(bool on) {
  if (deps_.visible) {
    deps_.visible(on);
    return;
  }
  if (service) service->setVisible(on);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  lastOnScreen = onScreen();
  reportVisible(true);
  refresh();
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  lastOnScreen = false;
  stopLiveHidden();
  // The over-heat countdown keeps the shown-window sampling rate while it is open.
  reportVisible(heat_->countdownDialog() != nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (tray && tray->isVisible()) {
    hide();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  const QEvent::Type t = event->type();
  if (t == QEvent::ThemeChange || t == QEvent::PaletteChange) {
    if (settings.themeMode == 0 && systemIsDark() != currentPalette.dark) {
      applyTheme();
      refresh();
    }
  }
  if (t == QEvent::WindowStateChange && (!isVisible() || isMinimized())) stopLiveHidden();
  if (t == QEvent::WindowStateChange && service) {
    if (isVisible()) {
      const bool on = !isMinimized();
      if (on != lastOnScreen) {
        lastOnScreen = on;
        if (!on) {
          reportVisible(heat_->countdownDialog() != nullptr);
        } else {
          reportVisible(true);
          refresh();
        }
      }
    } else if (lastOnScreen) {
      lastOnScreen = false;
      reportVisible(heat_->countdownDialog() != nullptr);
    }
  }
  QMainWindow::changeEvent(event);
}

}  // namespace vl
