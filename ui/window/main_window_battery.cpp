// The battery page inside the window: its creation with the window's clock
// and day history, its wiring, and the input the window hands it.

#include <QDesktopServices>

#include "engine/service.h"
#include "ui/pages/battery_page.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

QWidget* MainWindow::pageBattery() {
  d_->batteryPage = new BatteryPage({d_->history.path, d_->deps.wallMs}, pageInput(), d_->series.batteryHours());
  connect(d_->batteryPage, &BatteryPage::batteryHoursChosen, this, [this](int hours) {
    d_->series.setBatteryHours(hours);
    updateGraphs();
  });
  // The service may come after the page: it is looked up when asked.
  connect(d_->batteryPage, &BatteryPage::calibrationStartRequested, this, [this] {
    if (d_->service) d_->service->calibrationStart();
  });
  connect(d_->batteryPage, &BatteryPage::calibrationCancelRequested, this, [this] {
    if (d_->service) d_->service->calibrationCancel();
  });
  connect(d_->batteryPage, &BatteryPage::powerSettingsRequested, this, [] {
    // A pane that does not open changes nothing else.
    QDesktopServices::openUrl(powerSettingsUrl());
  });
  return d_->batteryPage;
}

void MainWindow::refreshBatteryPage() {
  if (d_->batteryPage) d_->batteryPage->refresh(pageInput());
}

void MainWindow::layoutBatteryTiles(bool narrowMode) {
  if (d_->batteryPage) d_->batteryPage->setNarrow(narrowMode);
}

}  // namespace vl
