// The battery page inside the window: its creation with the window's clock
// and day history, its wiring, and the input the window hands it.

#include <QDesktopServices>

#include "engine/service.h"
#include "ui/pages/battery_page.h"
#include "ui/window/main_window.h"

namespace vl {

QWidget* MainWindow::pageBattery() {
  batteryPage = new BatteryPage({history.path, deps_.wallMs}, pageInput(), series_.batteryHours());
  connect(batteryPage, &BatteryPage::batteryHoursChosen, this, [this](int hours) {
    series_.setBatteryHours(hours);
    updateGraphs();
  });
  // The service may come after the page: it is looked up when asked.
  connect(batteryPage, &BatteryPage::calibrationStartRequested, this, [this] {
    if (service) service->calibrationStart();
  });
  connect(batteryPage, &BatteryPage::calibrationCancelRequested, this, [this] {
    if (service) service->calibrationCancel();
  });
  connect(batteryPage, &BatteryPage::powerSettingsRequested, this, [] {
    // A pane that does not open changes nothing else.
    QDesktopServices::openUrl(powerSettingsUrl());
  });
  return batteryPage;
}

void MainWindow::refreshBatteryPage() {
  if (batteryPage) batteryPage->refresh(pageInput());
}

void MainWindow::layoutBatteryTiles(bool narrowMode) {
  if (batteryPage) batteryPage->setNarrow(narrowMode);
}

}  // namespace vl
