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
      machinePage ? machinePage->sortSpecs() : AppsTable::defaultSortSpecs();
  machinePage = new MachinePage(std::move(d), std::move(keys));
  return machinePage;
}

void MainWindow::refreshMachine() {
  if (machinePage) machinePage->refresh(pageInput());
}

void MainWindow::refreshMachinePage() {
  if (!hasView || !machinePage) return;
  const PageInput input = pageInput();
  machinePage->refresh(input);
  machinePage->fillTable(input, anyGpu);
}

void MainWindow::arrangeMachinePage() {
  if (machinePage) machinePage->setNarrow(narrow);
}

}  // namespace vl
