#pragma once
// The read rules of the window preferences kept in the per-user settings
// store, and the configuration the core gets from them.

#include <cstdint>

#include "core/config.h"
#include "core/lang.h"
#include "ui/common/preferences.h"

class QSettings;

namespace vl {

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
