// The overview inside the window: its creation with what the window keeps
// across rebuilds, its wiring to the series, and the input the window hands it.

#include <utility>

#include "ui/pages/overview_page.h"
#include "ui/window/main_window.h"
#include "ui/window/series_store.h"

namespace vl {

QWidget* MainWindow::pageOverview() {
  OverviewPage::Setup setup;
  setup.appIcon = appIcon();
  setup.perfHours = series_->perfHours();
  setup.selectedKhandha = overviewKhandha_;
  overviewPage_ = new OverviewPage(std::move(setup), pageInput());
  connect(overviewPage_, &OverviewPage::perfHoursChosen, this, [this](int hours) {
    series_->setPerfHours(hours);
    updateGraphs();
  });
  // The expanded card survives a rebuild for another language.
  connect(overviewPage_, &OverviewPage::khandhaSelected, this, [this](int i) { overviewKhandha_ = i; });
  return overviewPage_;
}

void MainWindow::refreshOverview() {
  if (!overviewPage_) return;
  overviewPage_->refresh(pageInput());
  if (view_) overviewPage_->showOwnUsage(series_->selfCpu(), series_->selfCpuAvg(), series_->selfMb());
}

void MainWindow::arrangeOverview() {
  if (overviewPage_) overviewPage_->setNarrow(narrow_);
}

}  // namespace vl
