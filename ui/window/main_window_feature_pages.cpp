// The noise, alerts and updates pages inside the window: their creation and
// wiring, their restyling and the state the window hands them.

#include <QLabel>

#include "engine/service.h"
#include "ui/pages/alerts_page.h"
#include "ui/pages/noise_page.h"
#include "ui/pages/updates_page.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

QWidget* MainWindow::pageNoise() {
  d_->noisePage = d_->deps.noiseMeter ? new NoisePage(d_->deps.noiseMeter()) : new NoisePage;
  connect(d_->noisePage, &NoisePage::openSettings, this, [this] { goTo(kSettingsIndex); });
  // liveNote is read when the signal arrives: the status bar is built after
  // the pages and replaced on every rebuild.
  connect(d_->noisePage, &NoisePage::liveChanged, this, [this](bool on) {
    if (d_->liveNote) d_->liveNote->setVisible(on);
  });
  d_->noisePage->setSkin(d_->currentPalette);
  return d_->noisePage;
}

QWidget* MainWindow::pageAlerts() {
  d_->alertsPage = new AlertsPage;
  connect(d_->alertsPage, &AlertsPage::openSettings, this, [this] { goTo(kSettingsIndex); });
  d_->alertsPage->setSkin(d_->currentPalette);
  return d_->alertsPage;
}

QWidget* MainWindow::pageUpdates() {
  d_->updatePage = new UpdatePage;
  d_->updatePage->setSkin(d_->currentPalette);
  d_->updatePage->setAuto(d_->settings.updateAuto);
  connect(d_->updatePage, &UpdatePage::checkNow, this, [this] {
    if (d_->service) d_->service->checkUpdateNow();
  });
  connect(d_->updatePage, &UpdatePage::autoChanged, this, &MainWindow::onUpdateAutoChanged);
  return d_->updatePage;
}

void MainWindow::skinNoisePage() {
  if (d_->noisePage) d_->noisePage->setSkin(d_->currentPalette);
}

void MainWindow::skinAlertsAndUpdates() {
  if (d_->alertsPage) d_->alertsPage->setSkin(d_->currentPalette);
  if (d_->updatePage) d_->updatePage->setSkin(d_->currentPalette);
}

void MainWindow::refreshAlertsPage() {
  if (d_->view && d_->alertsPage) d_->alertsPage->setView(*d_->view);
}

void MainWindow::refreshUpdatesPage() {
  if (!d_->view || !d_->updatePage) return;
  // This program makes no update checks of its own.
  d_->updatePage->setState(d_->view->updateState, false);
  d_->updatePage->setStateFileUnread(d_->view->machineFileUnreadable, d_->view->machineFileKeptDamaged);
}

void MainWindow::stopLiveUnless(int shownIndex) {
  if (shownIndex != kNoiseIndex && d_->noisePage) d_->noisePage->stopLive(NoisePage::Leave);
}

void MainWindow::alertsShown() {
  if (d_->alertsPage) d_->alertsPage->opened(d_->view.get());
  if (d_->service) d_->service->markAlertsSeen();
}

void MainWindow::stopLiveHidden() {
  if (d_->noisePage) d_->noisePage->stopLive(NoisePage::Hidden);
}

}  // namespace vl
