// The care page inside the window: its creation with the window's stand-ins,
// its wiring, and the input the window hands it.

#include "ui/pages/care_page.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

QWidget* MainWindow::pageCare() {
  d_->carePage = new CarePage({d_->deps.ask, d_->deps.maintenance}, pageInput());
  connect(d_->carePage, &CarePage::openApps, this, [this] { goTo(kOverviewIndex); });
  // The machine page's disk tile shows the last check.
  connect(d_->carePage, &CarePage::maintenanceChanged, this, &MainWindow::refreshMachine);
  return d_->carePage;
}

void MainWindow::refreshCare() {
  if (d_->carePage) d_->carePage->refresh(pageInput());
}

Maintenance* MainWindow::maintenance() const { return d_->carePage ? d_->carePage->maintenance() : nullptr; }

}  // namespace vl
