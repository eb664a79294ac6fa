// The noise, alerts and updates pages inside the window: their creation and
// wiring, their restyling and the state the window hands them.

#include <QLabel>

#include "engine/service.h"
#include "ui/pages/alerts_page.h"
#include "ui/pages/noise_page.h"
#include "ui/pages/updates_page.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {
constexpr int kSettingsIndex = 6;
}  // namespace

QWidget* MainWindow::pageNoise() {
  noisePage = noiseMeterSink ? new NoisePage(noiseMeterSink()) : new NoisePage;
  connect(noisePage, &NoisePage::openSettings, this, [this] { goTo(kSettingsIndex); });
  // liveNote is read when the signal arrives: the status bar is built after
  // the pages and replaced on every rebuild.
  connect(noisePage, &NoisePage::liveChanged, this, [this](bool on) {
    if (liveNote) liveNote->setVisible(on);
  });
  noisePage->setSkin(currentPalette);
  return noisePage;
}

QWidget* MainWindow::pageAlerts() {
  alertsPage = new AlertsPage;
  connect(alertsPage, &AlertsPage::openSettings, this, [this] { goTo(kSettingsIndex); });
  alertsPage->setSkin(currentPalette);
  return alertsPage;
}

QWidget* MainWindow::pageUpdates() {
  updatePage = new UpdatePage;
  updatePage->setSkin(currentPalette);
  updatePage->setAuto(updateAuto);
  connect(updatePage, &UpdatePage::checkNow, this, [this] {
    if (service) service->checkUpdateNow();
  });
  connect(updatePage, &UpdatePage::autoChanged, this, &MainWindow::onUpdateAutoChanged);
  return updatePage;
}

void MainWindow::skinNoisePage() {
  if (noisePage) noisePage->setSkin(currentPalette);
}

void MainWindow::skinAlertsAndUpdates() {
  if (alertsPage) alertsPage->setSkin(currentPalette);
  if (updatePage) updatePage->setSkin(currentPalette);
}

void MainWindow::refreshFeaturePages() {
  if (!view) return;
  if (alertsPage) alertsPage->setView(*view);
  if (updatePage) {
    // This program makes no update checks of its own.
    updatePage->setState(view->updateState, false);
    updatePage->setStateFileUnread(view->machineFileUnreadable);
    if (updateDot) updateDot->hide();
  }
}

void MainWindow::stopLiveUnless(int shownIndex) {
  if (shownIndex != kNoiseIndex && noisePage) noisePage->stopLive(NoisePage::Leave);
}

void MainWindow::alertsShown() {
  if (alertsPage) alertsPage->opened(view.get());
  if (service) service->markAlertsSeen();
}

void MainWindow::stopLiveHidden() {
  if (noisePage) noisePage->stopLive(NoisePage::Hidden);
}

}  // namespace vl
