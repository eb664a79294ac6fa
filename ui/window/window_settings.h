#pragma once
// The window preferences kept in the per-user settings store, their read
// rules, and the configuration the core gets from them.

#include <cstdint>

#include "core/config.h"
#include "core/lang.h"
#include "ui/common/palette.h"

class QSettings;

namespace vl {

// The window preferences as read from the per-user settings store. The
// window holds the one copy in force; its controls write a value the moment
// it changes.
struct WindowSettings {
  Lang lang = Lang::En;        // as read; vl::lang() is the language in force
  std::int32_t themeMode = 0;  // 0 follow the system, 1 light, 2 dark
  Skin skin = Skin::Default;
  bool notify = true;
  bool updateAuto = true;
  bool meditating = false;
  bool medScheduled = false;
  std::int32_t medStart = 1320;  // minutes after midnight
  std::int32_t medEnd = 420;
  std::int32_t hotAction = 0;  // 0 text only, 1 lower the CPU limit, 2 sleep, 3 hibernate
  std::int32_t hotThreshold = 90;
};

// What the platform can do about over-heat, for the `hotAction` rule.
struct PowerAbility {
  bool canThrottle = false;
  bool canSleep = false;
  bool canHibernate = false;
};

// Reads the preferences with their rules. Every stored value is outside
// input: a value of the wrong type or out of range gives the key's default.
// `system` is the language used when `lang` is neither "vi" nor "en".
WindowSettings readWindowSettings(const QSettings& store, const PowerAbility& power, Lang system);

// The configuration the window hands to the core: only the language and the
// two switches vary.
Config configFor(Lang lang, bool notify, bool updateAuto);

}  // namespace vl
