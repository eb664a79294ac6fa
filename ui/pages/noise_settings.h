#pragma once
// Helpers of the microphone-and-noise section that the noise page builds for
// the settings page (NoisePage::settingsSection and NoisePage::clearRow).

#include <QColor>
#include <QString>

#include "ui/common/palette.h"

namespace vl {

// The link of this platform's microphone privacy pane for the desktop URL
// handler; empty where there is none.
QString micPrivacyLink();

// The permission pill of an access value (0 not asked, 1 granted, 2 denied,
// 3 no microphone; anything else counts as 0): its text, colour and style.
QString permPillText(int access);
QColor permPillColor(int access, const Palette& palette);
QString permPillStyle(const QColor& color);

}  // namespace vl
