// The machine page inside the window: its creation with the window's
// stand-ins, and the inputs the window hands it.

#include <utility>
#include <vector>

#include "platform/maintenance.h"
#include "ui/pages/machine_page.h"
#include "ui/window/main_window.h"

namespace vl {

QWidget* MainWindow::pageApps() {
  MachinePage::Deps d;
  d.table = {deps_.menu, deps_.ask, deps_.tell, deps_.processTable};
  d.bootTime = deps_.bootTime;
  d.wallMs = deps_.wallMs;
  // The care page's runner keeps the disk-check records.
  d.lastCheck = [this](MaintEntry& last) {
    return maintenance() && maintenance()->lastOf(MaintKind::Check, last);
  };
  // The sort keys live as long as the window: the page being replaced is
  // still there while its successor is built.
  std::vector<SortSpec> keys =
      machinePage_ ? machinePage_->sortSpecs() : AppsTable::defaultSortSpecs();
  machinePage_ = new MachinePage(std::move(d), std::move(keys));
  return machinePage_;
}

MachinePage* MainWindow::machinePage() const { return machinePage_; }

void MainWindow::refreshMachine() {
  if (machinePage_) machinePage_->refresh(pageInput());
}

void MainWindow::refreshMachinePage() {
  if (!hasView_ || !machinePage_) return;
  const PageInput input = pageInput();
  machinePage_->refresh(input);
  machinePage_->fillTable(input, anyGpu_);
}

void MainWindow::arrangeMachinePage() {
  if (machinePage_) machinePage_->setNarrow(narrow_);
}

}  // namespace vl
