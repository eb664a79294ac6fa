#pragma once
// Opaque popups in the palette in force. A menu, a combo box's list, a tip
// bubble or a tool tip is a window of its own, yet the application style
// sheet reaches it through its Qt parent: a menu made by a table inside a
// box inherits the box's "background: transparent", and a transparent
// window is black on a display without a compositor. One application-wide
// filter gives every such window, as it is polished, its own rule that
// paints it in the palette's colours; the application style sheet stays as
// it is.

#include <QString>

#include "ui/common/palette.h"

class QWidget;

namespace vl {

// Makes `p` the palette of every popup from now on and repaints the popups
// that already exist in it. The first call installs the filter.
void setPopupPalette(const Palette& p);

// The palette popups are painted in (the light default one until the first
// setPopupPalette).
const Palette& popupPalette();

// Whether `w` is a window the filter looks after: a top-level popup or tool
// tip window.
bool isPopupWindow(const QWidget* w);

// The rule added to a popup's own style sheet: background, text and border
// in `p`'s colours, for the popup window alone.
QString popupRule(const Palette& p);

}  // namespace vl
