// The machine page inside the window: its creation with the window's
// stand-ins, and the inputs the window hands it.

#include <utility>
#include <vector>

#include "platform/maintenance.h"
#include "ui/pages/machine_page.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

QWidget* MainWindow::pageApps() {
  MachinePage::Deps d;
  d.table = {d_->deps.menu, d_->deps.ask, d_->deps.tell, d_->deps.processTable};
  d.bootTime = d_->deps.bootTime;
  d.wallMs = d_->deps.wallMs;
  // The care page's runner keeps the disk-check records.
  d.lastCheck = [this](MaintEntry& last) {
    return maintenance() && maintenance()->lastOf(MaintKind::Check, last);
  };
  d.diskCheckAvailable = [this] {
    return maintenance() ? maintenance()->canRun(MaintKind::Check) : Maintenance::supported(MaintKind::Check);
  };
  // The sort keys live as long as the window: the page being replaced is
  // still there while its successor is built.
  std::vector<SortSpec> keys =
      d_->machinePage ? d_->machinePage->sortSpecs() : AppsTable::defaultSortSpecs();
  d_->machinePage = new MachinePage(std::move(d), std::move(keys));
  return d_->machinePage;
}

void MainWindow::refreshMachine() {
  if (d_->machinePage) d_->machinePage->refresh(pageInput());
}

void MainWindow::refreshMachinePage() {
  if (!d_->hasView || !d_->machinePage) return;
  const PageInput input = pageInput();
  d_->machinePage->refresh(input);
  d_->machinePage->fillTable(input, d_->anyGpu);
}

void MainWindow::arrangeMachinePage() {
  if (d_->machinePage) d_->machinePage->setNarrow(d_->narrow);
}

}  // namespace vl
