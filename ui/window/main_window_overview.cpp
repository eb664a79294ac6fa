// The overview inside the window: its creation with what the window keeps
// across rebuilds, its wiring to the series, and the input the window hands it.

#include <utility>

#include "ui/pages/overview_page.h"
#include "ui/window/main_window.h"

namespace vl {

QWidget* MainWindow::pageOverview() {
  OverviewPage::Setup setup;
  setup.appIcon = appIcon();
  setup.perfHours = series_.perfHours();
  setup.selectedKhandha = overviewKhandha_;
  overviewPage = new OverviewPage(std::move(setup), pageInput());
  connect(overviewPage, &OverviewPage::perfHoursChosen, this, [this](int hours) {
    series_.setPerfHours(hours);
    updateGraphs();
  });
  // The expanded card survives a rebuild for another language.
  connect(overviewPage, &OverviewPage::khandhaSelected, this, [this](int i) { overviewKhandha_ = i; });
  return overviewPage;
}

void MainWindow::refreshOverview() {
  if (!overviewPage) return;
  overviewPage->refresh(pageInput());
  if (view) overviewPage->showOwnUsage(series_.selfCpu(), series_.selfCpuAvg(), series_.selfMb());
}

void MainWindow::arrangeOverview() {
  if (overviewPage) overviewPage->setNarrow(narrow);
}

}  // namespace vl
