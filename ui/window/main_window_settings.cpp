// The window preferences: their read rules, the configuration the core gets
// from them, and the over-heat action read again when the platform answers.

#include <QSettings>

#include "engine/service.h"
#include "platform/power.h"
#include "ui/common/texts.h"
#include "ui/pages/settings_page.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

namespace {

// A stored value read back strictly: the store is outside input, so a value
// that is not plainly of the key's type gives the default.
bool readBool(const QSettings& s, const char* key, bool fallback) {
  const QVariant v = s.value(QLatin1String(key));
  if (!v.isValid()) return fallback;
  // Some stores return a real bool and others text, so both are accepted. The text is matched here
  // because QVariant's own conversion would turn a word such as "yes" into true; here it gives the
  // fallback.
  if (v.type() == QVariant::Bool) return v.toBool();
  const QString t = v.toString().trimmed();
  if (t == QLatin1String("true") || t == QLatin1String("1")) return true;
  if (t == QLatin1String("false") || t == QLatin1String("0")) return false;
  return fallback;
}

std::int32_t readInt(const QSettings& s, const char* key, std::int32_t fallback) {
  const QVariant v = s.value(QLatin1String(key));
  if (!v.isValid()) return fallback;
  bool ok = false;
  // Text must be a whole decimal number that fits an int: " 90 " gives 90, while "90.5" or
  // "9999999999" gives the fallback.
  const int n = v.type() == QVariant::Int ? v.toInt(&ok) : v.toString().trimmed().toInt(&ok, 10);
  return ok ? n : fallback;
}

// Accepts 0 to 1439; 1440 already gives the fallback.
std::int32_t minuteOfDay(std::int32_t v, std::int32_t fallback) {
  return v >= 0 && v < 24 * 60 ? v : fallback;
}

}  // namespace

// Each key is checked on its own, so one bad value does not disturb the rest. The store is only
// read: a corrected value lives in the result, not on disk.
WindowSettings readWindowSettings(const QSettings& store, const PowerAbility& power, Lang system) {
  WindowSettings w;
  const QVariant lang = store.value(QStringLiteral("lang"));
  const QString l = lang.isValid() ? lang.toString() : QString();
  w.lang = l == QLatin1String("vi") ? Lang::Vi : l == QLatin1String("en") ? Lang::En : system;

  const std::int32_t theme = readInt(store, "theme", 0);
  w.themeMode = theme >= 0 && theme <= 2 ? theme : 0;
  w.skin = readInt(store, "skin", 0) == 1 ? Skin::Temple : Skin::Default;
  w.notify = readBool(store, "notify", true);
  w.updateAuto = readBool(store, "updateAuto", true);
  w.meditating = readBool(store, "meditating", false);
  w.medScheduled = readBool(store, "medScheduled", false);
  // Start and end are not compared, so a start later than the end is kept, as in the defaults 1320
  // (22:00) and 420 (07:00).
  w.medStart = minuteOfDay(readInt(store, "medStart", 1320), 1320);
  w.medEnd = minuteOfDay(readInt(store, "medEnd", 420), 420);

  // An action the platform cannot perform becomes 0 and not a milder one: a stored 3 without
  // hibernation does not turn into 2. With nothing stored, the default is 1 where throttling is
  // possible.
  const std::int32_t action = readInt(store, "hotAction", power.canThrottle ? 1 : 0);
  switch (action) {
    case 1: w.hotAction = power.canThrottle ? 1 : 0; break;
    case 2: w.hotAction = power.canSleep ? 2 : 0; break;
    case 3: w.hotAction = power.canHibernate ? 3 : 0; break;
    default: w.hotAction = 0; break;
  }
  const std::int32_t threshold = readInt(store, "hotThreshold", 90);
  // The result is 80, 90 or 95. A stored 85 becomes 80, while other values such as 84 or 100
  // become 90.
  w.hotThreshold = threshold == 80 || threshold == 85 ? 80 : threshold == 95 ? 95 : 90;
  return w;
}

// Only the language and the two switches vary. The window's own theme is not passed on, and quiet
// hours stay disabled although their times are filled in.
Config configFor(Lang lang, bool notify, bool updateAuto) {
  Config c;
  c.lang = lang == Lang::En ? "en" : "vi";
  c.theme = "auto";
  c.fontSize = "small";
  c.sampleLevel = "medium";
  c.notifyEnabled = notify;
  c.quietEnabled = false;
  c.updateEnabled = updateAuto;
  c.reportIncludeApps = false;
  c.autostartMac = false;
  c.quietStartMin = 1320;
  c.quietEndMin = 420;
  return c;
}

Config MainWindow::currentConfig() const {
  // Takes the language in force, because a language change calls setLang() without updating the
  // copy in settings.
  return configFor(vl::lang(), d_->settings.notify, d_->settings.updateAuto);
}

void MainWindow::onPowerAbilityChanged() {
  power::Backend& b = power();
  const PowerAbility ability{b.canThrottle(), b.canSleep(), b.canHibernate()};
  const std::int32_t action = readWindowSettings(QSettings(), ability, vl::lang()).hotAction;
  const bool changed = action != d_->settings.hotAction;
  // Stored before the calls below, so the heat flow and the page work from the same action.
  d_->settings.hotAction = action;
  if (d_->settingsPage) d_->settingsPage->fillHotActions(action);
  if (changed) d_->heat->watchHot();
}

void MainWindow::onUpdateAutoChanged(bool on) {
  // Set before currentConfig() reads it. Without a service the choice still takes part in the next
  // configuration built.
  d_->settings.updateAuto = on;
  QSettings().setValue(QStringLiteral("updateAuto"), on);
  if (d_->service) d_->service->applyConfig(currentConfig());
}

}  // namespace vl
