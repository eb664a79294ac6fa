// The settings page inside the window: its creation with the window's
// stand-ins and preferences, and what the window does with each change the
// page reports. The window stores a preference where it keeps the copy in
// force, so both always change together and the page never touches the
// store.

#include <QSettings>
#include <QTimer>

#include "engine/service.h"
#include "ui/common/texts.h"
#include "ui/pages/battery_page.h"
#include "ui/pages/noise_page.h"
#include "ui/pages/settings_page.h"
#include "ui/window/heat_flow.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {

void writeSetting(const char* key, const QVariant& value) {
  QSettings().setValue(QLatin1String(key), value);
}

}  // namespace

QWidget* MainWindow::pageConfig() {
  SettingsPage::State state;
  state.themeMode = settings_.themeMode;
  state.skin = settings_.skin;
  state.notify = settings_.notify;
  state.meditating = settings_.meditating;
  state.medScheduled = settings_.medScheduled;
  state.medStart = settings_.medStart;
  state.medEnd = settings_.medEnd;
  state.hotAction = settings_.hotAction;
  state.hotThreshold = settings_.hotThreshold;
  state.batteryDays = history_.loadData().points.size();
  SettingsPage::NoiseParts noise;
  if (noisePage_) {
    noise.section = noisePage_->settingsSection();
    noise.clearRow = noisePage_->clearRow();
  }
  auto* page = new SettingsPage({deps_.cfgAsk, deps_.cfgTell, deps_.confirmHibernate, deps_.power},
                                state, pageInput(), noise);
  settingsPage_ = page;

  connect(page, &SettingsPage::langChanged, this, [this](Lang lang) {
    writeSetting("lang", lang == Lang::Vi ? QStringLiteral("vi") : QStringLiteral("en"));
    setLang(lang);
    if (service_) service_->applyConfig(currentConfig());
    // Rebuilt on the next turn, so the combo that called here is not destroyed under it.
    QTimer::singleShot(0, this, [this] { buildUi(); });
  });
  connect(page, &SettingsPage::themeChanged, this, &MainWindow::onThemeChanged);
  connect(page, &SettingsPage::skinChanged, this, &MainWindow::onSkinChanged);
  connect(page, &SettingsPage::notifyToggled, this, [this](bool on) {
    settings_.notify = on;
    writeSetting("notify", on);
    if (service_) service_->applyConfig(currentConfig());
  });
  connect(page, &SettingsPage::meditatingToggled, heat_.get(), &HeatFlow::setMeditating);
  connect(page, &SettingsPage::medScheduledToggled, this, [this](bool on) {
    settings_.medScheduled = on;
    writeSetting("medScheduled", on);
    heat_->applySchedule();
  });
  connect(page, &SettingsPage::medStartChanged, this, [this](int minutes) {
    settings_.medStart = minutes;
    writeSetting("medStart", minutes);
    heat_->scheduleChanged();
  });
  connect(page, &SettingsPage::medEndChanged, this, [this](int minutes) {
    settings_.medEnd = minutes;
    writeSetting("medEnd", minutes);
    heat_->scheduleChanged();
  });
  connect(page, &SettingsPage::hotThresholdChanged, this, [this](int threshold) {
    settings_.hotThreshold = threshold;
    writeSetting("hotThreshold", threshold);
    heat_->watchHot();
  });
  connect(page, &SettingsPage::hotActionChanged, this, [this](int action) {
    settings_.hotAction = action;
    writeSetting("hotAction", action);
    heat_->watchHot();
  });
  connect(page, &SettingsPage::hibernateChanged, this, [this](bool on) {
    if (!on && settings_.hotAction == 3) {
      settings_.hotAction = 0;
      writeSetting("hotAction", 0);
    }
    // Rebuilt on the next turn, so the row shows the new state.
    QTimer::singleShot(0, this, [this] { buildUi(); });
  });
  connect(page, &SettingsPage::clearBatteryHistory, this, [this, page] {
    history_.clear();
    if (batteryPage_) batteryPage_->historyChanged();  // the next refresh reloads the health chart
    // The count is read back: a file that could not be removed is not shown as gone.
    page->showBatteryCount(history_.loadData().points.size());
    refresh();
  });
  return page;
}

void MainWindow::refreshSettings() {
  if (settingsPage_) settingsPage_->refresh(pageInput());
}

void MainWindow::onThemeChanged(int index) {
  settings_.themeMode = index;
  writeSetting("theme", index);
  applyTheme();
  refresh();
}

void MainWindow::onSkinChanged(int index) {
  settings_.skin = index == 1 ? Skin::Temple : Skin::Default;
  writeSetting("skin", index);
  applyTheme();
  refresh();
}

}  // namespace vl
