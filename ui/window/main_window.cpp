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
#include "ui/window/heat_flow.h"
#include "ui/window/series_store.h"

namespace vl {

MainWindow::MainWindow(WindowDeps deps, QWidget* parent)
    : QMainWindow(parent),
      deps_(std::move(deps)),
      currentPalette_(vl::palette(false, Skin::Default)),
      series_(std::make_unique<SeriesStore>(SeriesStore::Deps{deps_.wallMs, deps_.selfReader})) {
  history_.path = deps_.historyPath.empty() ? History::defaultPath() : deps_.historyPath;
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

  service_ = new Service(this);
  connect(service_, &Service::viewChanged, this, &MainWindow::onView);
  service_->start(currentConfig());
  connect(service_, &Service::notifyRequested, this, &MainWindow::onNotify);
  // Not on screen until shown; showEvent reports it.
  service_->setVisible(false);

  staleTimer_ = new QTimer(this);
  connect(staleTimer_, &QTimer::timeout, this, &MainWindow::checkStale);
  staleTimer_->start(5000);

  createTray();
  createNotifier();

  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { throttleRestore(power(), throttleFilePath()); });
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    if (!service_) return;
    service_->markCleanExit();
    service_->stop();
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
  d.trusted = [this] { return hasView_ && service_ && !serviceStale(); };
  heat_ = std::make_unique<HeatFlow>(settings_, std::move(d));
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
  settings_ = w;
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
  if (service_) takeView(service_->view());
}

void MainWindow::takeView(std::shared_ptr<const View> v) {
  if (!v) return;
  view_ = v;
  snap_ = v->snapshot;
  // The last non-empty list, taken from the shared view rather than from
  // the copy in snap.
  if (!v->snapshot.processes.empty()) procs_ = v->snapshot.processes;
  verdict_ = v->verdict;
  hasView_ = true;
  stale_ = false;
  if (!anyGpu_)
    anyGpu_ = std::any_of(procs_.begin(), procs_.end(),
                         [](const ProcSample& p) { return p.gpuPercent > 0; });
  heat_->takeView(snap_, procs_);
  series_->record(snap_);
  if (onScreen()) refresh();
}

bool MainWindow::serviceStale() const {
  if (deps_.stale) return deps_.stale();
  return service_ && service_->stale();
}

power::Backend& MainWindow::power() const { return deps_.power ? *deps_.power : power::backend(); }

void MainWindow::checkStale() {
  if (!service_ && !deps_.stale) return;
  const bool s = serviceStale();
  if (s == stale_) return;
  stale_ = s;
  if (onScreen()) refresh();
}

void MainWindow::markCleanExit() {
  throttleRestore(power(), throttleFilePath());
  if (service_) service_->markCleanExit();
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
  if (service_) service_->setVisible(on);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  lastOnScreen_ = onScreen();
  reportVisible(true);
  refresh();
}

void MainWindow::hideEvent(QHideEvent* event) {
  QMainWindow::hideEvent(event);
  lastOnScreen_ = false;
  stopLiveHidden();
  // The over-heat countdown keeps the shown-window sampling rate while it is open.
  reportVisible(heat_->countdownDialog() != nullptr);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (tray_ && tray_->isVisible()) {
    hide();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  const QEvent::Type t = event->type();
  if (t == QEvent::ThemeChange || t == QEvent::PaletteChange) {
    if (settings_.themeMode == 0 && systemIsDark() != currentPalette_.dark) {
      applyTheme();
      refresh();
    }
  }
  if (t == QEvent::WindowStateChange && (!isVisible() || isMinimized())) stopLiveHidden();
  if (t == QEvent::WindowStateChange && service_) {
    if (isVisible()) {
      const bool on = !isMinimized();
      if (on != lastOnScreen_) {
        lastOnScreen_ = on;
        if (!on) {
          reportVisible(heat_->countdownDialog() != nullptr);
        } else {
          reportVisible(true);
          refresh();
        }
      }
    } else if (lastOnScreen_) {
      lastOnScreen_ = false;
      reportVisible(heat_->countdownDialog() != nullptr);
    }
  }
  QMainWindow::changeEvent(event);
}

}  // namespace vl
