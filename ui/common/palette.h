#pragma once
// The four fixed colour sets of the windows (default and temple skin, each
// light and dark) and the test that tells whether the system looks dark.

#include <QColor>

namespace vl {

// Temple selects the temple colours; every other value selects the default
// colours.
enum class Skin : int { Default = 0, Temple = 1 };

// Held and passed by value. A default-constructed palette is the light
// default one, so widgets built before any theme is applied look right.
struct Palette {
    bool dark = false;
    QColor bg{QRgb(0xFFFFFF)};        // window background
    QColor surface{QRgb(0xF6F8FA)};   // bars, buttons, inputs, header sections
    QColor text{QRgb(0x1F2328)};      // text
    QColor muted{QRgb(0x59636E)};     // secondary text
    QColor border{QRgb(0xD1D9E0)};    // borders, scroll-bar handle
    QColor subtle{QRgb(0xE6EAEF)};    // hover, banner, table grid, disabled borders, progress track
    QColor accent{QRgb(0xC2410C)};    // selection, primary actions, checked states
    QColor accentBg{QRgb(0xFFF1E8)};  // background tinted with the accent
    QColor ok{QRgb(0x1A7F37)};
    QColor okBg{QRgb(0xDAFBE1)};
    QColor warn{QRgb(0x9A6700)};
    QColor warnBg{QRgb(0xFFF8C5)};
    QColor bad{QRgb(0xD1242F)};
    QColor badBg{QRgb(0xFFEBE9)};
    QColor onAccent{QRgb(0xFFFFFF)};  // text on the accent
    QColor card{QRgb(0xF6F8FA)};      // background of boxes and tiles
    QColor icon{QRgb(0xC2410C)};      // tint of the icons
};

// The palette of one variant: the temple colours when skin is Skin::Temple,
// else the default ones; the dark column when dark is true.
Palette palette(bool dark, Skin skin);

// Whether the application palette's window colour, in the current colour
// group, has an HSL lightness below 128.
bool systemIsDark();

}  // namespace vl
