#pragma once
// The application style sheet: one fixed template filled with nine palette
// colours and the font list. It targets the object names sidebar, statusbar,
// tile, box, boxHead, topbar and banner and the boolean properties title,
// sub, heading, nav, chip, primary, self, open, big and num.

#include <QString>

#include "ui/common/palette.h"

namespace vl {

// The filled style sheet for `p`; the caller installs it on the application.
QString styleSheet(const Palette& p);

// The unfilled template with its placeholders "%1" to "%10".
const QString& styleSheetTemplate();

}  // namespace vl
