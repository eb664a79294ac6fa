// The overview inside the window: its creation with what the window keeps
// across rebuilds, its wiring to the series, and the input the window hands it.

#include <utility>

#include "ui/pages/overview_page.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

QWidget* MainWindow::pageOverview() {
  OverviewPage::Setup setup;
  setup.appIcon = appIcon();
  setup.perfHours = d_->series.perfHours();
  setup.selectedKhandha = d_->overviewKhandha;
  d_->overviewPage = new OverviewPage(std::move(setup), pageInput());
  connect(d_->overviewPage, &OverviewPage::perfHoursChosen, this, [this](int hours) {
    d_->series.setPerfHours(hours);
    updateGraphs();
  });
  // The expanded card survives a rebuild for another language.
  connect(d_->overviewPage, &OverviewPage::khandhaSelected, this, [this](int i) { d_->overviewKhandha = i; });
  return d_->overviewPage;
}

void MainWindow::refreshOverview() {
  if (!d_->overviewPage) return;
  d_->overviewPage->refresh(pageInput());
  if (d_->view) d_->overviewPage->showOwnUsage(d_->series.selfCpu(), d_->series.selfCpuAvg(), d_->series.selfMb());
}

void MainWindow::arrangeOverview() {
  if (d_->overviewPage) d_->overviewPage->setNarrow(d_->narrow);
}

}  // namespace vl
