/*
 * Turns a skin and a light or dark choice into a filled Palette, and judges whether the
 * application's own palette is dark. Each variant is a constant column of colour names, copied by
 * index into the fields of the result.
 */
#include "ui/common/palette.h"

#include <QGuiApplication>
#include <QPalette>

namespace vl {
namespace {

// One column of the colour table, roles in the palette's field order.
struct Column {
    // The position is the only link to a role, so a new role needs the same index in all four
    // columns and in the pointer list in palette().
    const char* names[17];
};

constexpr Column kDefaultLight{{"#FFFFFF", "#F6F8FA", "#1F2328", "#59636E", "#D1D9E0", "#E6EAEF",
                                "#C2410C", "#FFF1E8", "#1A7F37", "#DAFBE1", "#9A6700", "#FFF8C5",
                                "#D1242F", "#FFEBE9", "#FFFFFF", "#F6F8FA", "#C2410C"}};
constexpr Column kDefaultDark{{"#0D1117", "#151B23", "#F0F6FC", "#9198A1", "#3D444D", "#262C36",
                               "#FF7A2E", "#2B1708", "#3FB950", "#12261A", "#D29922", "#2B2111",
                               "#F85149", "#3C1618", "#0D1117", "#151B23", "#FF7A2E"}};
constexpr Column kTempleLight{{"#CDBFAA", "#DBCFBA", "#33261D", "#5A4837", "#AC9B81", "#D5C8B2",
                               "#6B4F36", "#E5DBC8", "#52703F", "#D9E0C6", "#8C5A1E", "#E8D5B0",
                               "#A63A2E", "#E8C9C0", "#EFE6D6", "#E5DBC8", "#85601F"}};
constexpr Column kTempleDark{{"#17110E", "#211915", "#E6DACA", "#B3A28E", "#40322A", "#2D221C",
                              "#B79B72", "#2D221C", "#9CAE82", "#222A1B", "#CFA24F", "#33280F",
                              "#E0766A", "#3A1C18", "#17110E", "#271E19", "#CDAE72"}};

}  // namespace

Palette palette(bool dark, Skin skin) {
    const bool temple = skin == Skin::Temple;
    const Column& c = temple ? (dark ? kTempleDark : kTempleLight)
                             : (dark ? kDefaultDark : kDefaultLight);
    Palette p;
    p.dark = dark;
    // For the dark temple set, index 6 puts "#B79B72" into accent. Swapping two entries still
    // compiles but exchanges their colours.
    QColor* fields[17] = {&p.bg,     &p.surface, &p.text,   &p.muted,  &p.border, &p.subtle,
                          &p.accent, &p.accentBg, &p.ok,    &p.okBg,   &p.warn,   &p.warnBg,
                          &p.bad,    &p.badBg,   &p.onAccent, &p.card, &p.icon};
    for (int i = 0; i < 17; ++i) fields[i]->setNamedColor(QLatin1String(c.names[i]));
    return p;
}

bool systemIsDark() {
    const QPalette pal = QGuiApplication::palette();
    // Lightness is the mean of the largest and smallest channel: #0D1117 gives (13 + 23) / 2 = 18,
    // so dark. Exactly 128 counts as light.
    return pal.brush(pal.currentColorGroup(), QPalette::Window).color().lightness() < 128;
}

}  // namespace vl
