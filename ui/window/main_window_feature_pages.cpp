// The noise, alerts and updates pages inside the window: their creation and
// wiring, their restyling and the state the window hands them.

#include <QLabel>

#include "engine/service.h"
#include "ui/pages/alerts_page.h"
#include "ui/pages/noise_page.h"
#include "ui/pages/updates_page.h"
#include "ui/window/main_window.h"

namespace vl {

QWidget* MainWindow::pageNoise() {
  noisePage_ = deps_.noiseMeter ? new NoisePage(deps_.noiseMeter()) : new NoisePage;
  connect(noisePage_, &NoisePage::openSettings, this, [this] { goTo(kSettingsIndex); });
  // liveNote is read when the signal arrives: the status bar is built after
  // the pages and replaced on every rebuild.
  connect(noisePage_, &NoisePage::liveChanged, this, [this](bool on) {
    if (liveNote_) liveNote_->setVisible(on);
  });
  noisePage_->setSkin(currentPalette_);
  return noisePage_;
}

QWidget* MainWindow::pageAlerts() {
  alertsPage_ = new AlertsPage;
  connect(alertsPage_, &AlertsPage::openSettings, this, [this] { goTo(kSettingsIndex); });
  alertsPage_->setSkin(currentPalette_);
  return alertsPage_;
}

QWidget* MainWindow::pageUpdates() {
  updatePage_ = new UpdatePage;
  updatePage_->setSkin(currentPalette_);
  updatePage_->setAuto(settings_.updateAuto);
  connect(updatePage_, &UpdatePage::checkNow, this, [this] {
    if (service_) service_->checkUpdateNow();
  });
  connect(updatePage_, &UpdatePage::autoChanged, this, &MainWindow::onUpdateAutoChanged);
  return updatePage_;
}

void MainWindow::skinNoisePage() {
  if (noisePage_) noisePage_->setSkin(currentPalette_);
}

void MainWindow::skinAlertsAndUpdates() {
  if (alertsPage_) alertsPage_->setSkin(currentPalette_);
  if (updatePage_) updatePage_->setSkin(currentPalette_);
}

void MainWindow::refreshAlertsPage() {
  if (view_ && alertsPage_) alertsPage_->setView(*view_);
}

void MainWindow::refreshUpdatesPage() {
  if (!view_ || !updatePage_) return;
  // This program makes no update checks of its own.
  updatePage_->setState(view_->updateState, false);
  updatePage_->setStateFileUnread(view_->machineFileUnreadable);
}

void MainWindow::stopLiveUnless(int shownIndex) {
  if (shownIndex != kNoiseIndex && noisePage_) noisePage_->stopLive(NoisePage::Leave);
}

void MainWindow::alertsShown() {
  if (alertsPage_) alertsPage_->opened(view_.get());
  if (service_) service_->markAlertsSeen();
}

void MainWindow::stopLiveHidden() {
  if (noisePage_) noisePage_->stopLive(NoisePage::Hidden);
}

}  // namespace vl
