// The battery page inside the window: its creation with the window's clock
// and day history, its wiring, and the input the window hands it.

#include <QDesktopServices>

#include "engine/service.h"
#include "ui/pages/battery_page.h"
#include "ui/window/main_window.h"
#include "ui/window/series_store.h"

namespace vl {

QWidget* MainWindow::pageBattery() {
  batteryPage_ = new BatteryPage({history_.path, deps_.wallMs}, pageInput(), series_->batteryHours());
  connect(batteryPage_, &BatteryPage::batteryHoursChosen, this, [this](int hours) {
    series_->setBatteryHours(hours);
    updateGraphs();
  });
  // The service may come after the page: it is looked up when asked.
  connect(batteryPage_, &BatteryPage::calibrationStartRequested, this, [this] {
    if (service_) service_->calibrationStart();
  });
  connect(batteryPage_, &BatteryPage::calibrationCancelRequested, this, [this] {
    if (service_) service_->calibrationCancel();
  });
  connect(batteryPage_, &BatteryPage::powerSettingsRequested, this, [] {
    // A pane that does not open changes nothing else.
    QDesktopServices::openUrl(powerSettingsUrl());
  });
  return batteryPage_;
}

void MainWindow::refreshBatteryPage() {
  if (batteryPage_) batteryPage_->refresh(pageInput());
}

void MainWindow::layoutBatteryTiles(bool narrowMode) {
  if (batteryPage_) batteryPage_->setNarrow(narrowMode);
}

}  // namespace vl
