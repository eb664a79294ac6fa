#pragma once
// The window preferences as the per-user settings store keeps them: read by
// the frame, shown and changed by the settings page.

#include <cstdint>

#include "core/lang.h"
#include "ui/common/palette.h"

namespace vl {

// The window holds the one copy in force; its controls write a value the
// moment it changes.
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

}  // namespace vl
