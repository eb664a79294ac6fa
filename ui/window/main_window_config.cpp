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
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

namespace {

void writeSetting(const char* key, const QVariant& value) {
  QSettings().setValue(QLatin1String(key), value);
}

}  // namespace

QWidget* MainWindow::pageConfig() {
  SettingsPage::State state;
  static_cast<WindowSettings&>(state) = d_->settings;
  state.batteryDays = d_->history.loadData().points.size();
  SettingsPage::NoiseParts noise;
  if (d_->noisePage) {
    noise.section = d_->noisePage->settingsSection();
    noise.clearRow = d_->noisePage->clearRow();
  }
  auto* page = new SettingsPage({d_->deps.cfgAsk, d_->deps.cfgTell, d_->deps.confirmHibernate, d_->deps.power},
                                state, pageInput(), noise);
  d_->settingsPage = page;

  connect(page, &SettingsPage::langChanged, this, [this](Lang lang) {
    writeSetting("lang", lang == Lang::Vi ? QStringLiteral("vi") : QStringLiteral("en"));
    setLang(lang);
    if (d_->service) d_->service->applyConfig(currentConfig());
    // Rebuilt on the next turn, so the combo that called here is not destroyed under it.
    QTimer::singleShot(0, this, [this] { buildUi(); });
  });
  connect(page, &SettingsPage::themeChanged, this, &MainWindow::onThemeChanged);
  connect(page, &SettingsPage::skinChanged, this, &MainWindow::onSkinChanged);
  connect(page, &SettingsPage::notifyToggled, this, [this](bool on) {
    d_->settings.notify = on;
    writeSetting("notify", on);
    if (d_->service) d_->service->applyConfig(currentConfig());
  });
  connect(page, &SettingsPage::meditatingToggled, d_->heat.get(), &HeatFlow::setMeditating);
  connect(page, &SettingsPage::medScheduledToggled, this, [this](bool on) {
    d_->settings.medScheduled = on;
    writeSetting("medScheduled", on);
    d_->heat->applySchedule();
  });
  connect(page, &SettingsPage::medStartChanged, this, [this](int minutes) {
    d_->settings.medStart = minutes;
    writeSetting("medStart", minutes);
    d_->heat->scheduleChanged();
  });
  connect(page, &SettingsPage::medEndChanged, this, [this](int minutes) {
    d_->settings.medEnd = minutes;
    writeSetting("medEnd", minutes);
    d_->heat->scheduleChanged();
  });
  connect(page, &SettingsPage::hotThresholdChanged, this, [this](int threshold) {
    d_->settings.hotThreshold = threshold;
    writeSetting("hotThreshold", threshold);
    d_->heat->watchHot();
  });
  connect(page, &SettingsPage::hotActionChanged, this, [this](int action) {
    d_->settings.hotAction = action;
    writeSetting("hotAction", action);
    d_->heat->watchHot();
  });
  connect(page, &SettingsPage::hibernateChanged, this, [this](bool on) {
    if (!on && d_->settings.hotAction == 3) {
      d_->settings.hotAction = 0;
      writeSetting("hotAction", 0);
    }
    // Rebuilt on the next turn, so the row shows the new state.
    QTimer::singleShot(0, this, [this] { buildUi(); });
  });
  connect(page, &SettingsPage::clearBatteryHistory, this, [this, page] {
    d_->history.clear();
    if (d_->batteryPage) d_->batteryPage->historyChanged();  // the next refresh reloads the health chart
    // The count is read back: a file that could not be removed is not shown as gone.
    page->showBatteryCount(d_->history.loadData().points.size());
    refresh();
  });
  return page;
}

void MainWindow::refreshSettings() {
  if (d_->settingsPage) d_->settingsPage->refresh(pageInput());
}

void MainWindow::onThemeChanged(int index) {
  d_->settings.themeMode = index;
  writeSetting("theme", index);
  applyTheme();
  refresh();
}

void MainWindow::onSkinChanged(int index) {
  d_->settings.skin = index == 1 ? Skin::Temple : Skin::Default;
  writeSetting("skin", index);
  applyTheme();
  refresh();
}

}  // namespace vl
