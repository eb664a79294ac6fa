// The care page inside the window: its creation with the window's stand-ins,
// its wiring, and the input the window hands it.

#include "ui/pages/care_page.h"
#include "ui/window/main_window.h"

namespace vl {

QWidget* MainWindow::pageCare() {
  carePage_ = new CarePage({deps_.ask, deps_.maintenance}, pageInput());
  connect(carePage_, &CarePage::openApps, this, [this] { goTo(kOverviewIndex); });
  // The machine page's disk tile shows the last check.
  connect(carePage_, &CarePage::maintenanceChanged, this, &MainWindow::refreshMachine);
  return carePage_;
}

void MainWindow::refreshCare() {
  if (carePage_) carePage_->refresh(pageInput());
}

Maintenance* MainWindow::maintenance() const { return carePage_ ? carePage_->maintenance() : nullptr; }

}  // namespace vl
