/*
 * Turns a palette into the text of a Qt style sheet. styleSheet() copies a constant template,
 * fills its numbered placeholders with colour names and puts the font list in last; the only state
 * kept is the template string, converted once on first use. The result depends on selector
 * strength as well as on rule order, so moving or rewording a rule can change widgets that the
 * rule does not name.
 */
#include "ui/common/style_sheet.h"

namespace vl {
namespace {

// %1 bg, %2 surface, %3 text, %4 muted, %5 border, %6 subtle, %7 accent,
// %8 onAccent, %9 card, %10 the font list. Rule order matters: later rules
// win over earlier ones of the same specificity.
const char kTemplate[] =
    "\n"
    "QWidget { background: %1; color: %3; font-family: %10; font-size: 14px; }\n"
    "QLabel { background: transparent; }\n"
    "QLabel[sub=\"true\"] { color: %4; font-size: 12px; }\n"
    "QLabel[big=\"true\"] { font-size: 22px; font-weight: 600; }\n"
    "QFrame#tile[open=\"true\"] { border: 1px solid %7; }\n"
    "QFrame#tile[self=\"true\"] { border: 1px solid %7; }\n"
    "QFrame#box { border: 1px solid %5; border-radius: 12px; background: %9; }\n"
    "QFrame#tile { border: 1px solid %5; border-radius: 12px; background: %9; }\n"
    "QFrame#box QWidget, QFrame#tile QWidget { background: transparent; }\n"
    "QFrame#banner { border: 1px solid %5; border-radius: 12px; background: %6; }\n"
    "QFrame#sidebar { background: %2; border: none; border-right: 1px solid %5; }\n"
    "QFrame#sidebar QWidget { background: transparent; }\n"
    "QFrame#statusbar { background: %2; border: none; border-top: 1px solid %5; }\n"
    "QPushButton[nav=\"true\"] { background: transparent; border: none; border-radius: 10px; padding: 10px 14px; text-align: left; color: %4; font-weight: 500; }\n"
    "QPushButton[nav=\"true\"]:hover { background: %6; }\n"
    "QFrame#sidebar QPushButton[nav=\"true\"]:checked { background: %7; color: %8; font-weight: 700; }\n"
    "QPushButton[chip=\"true\"] { background: transparent; border: none; border-radius: 10px; padding: 2px 10px; min-height: 16px; font-size: 12px; color: %4; }\n"
    "QFrame#box QPushButton[chip=\"true\"]:checked { background: %7; color: %8; font-weight: 600; }\n"
    "QLabel[title=\"true\"] { font-family: \"Source Serif 4\", \"Georgia\", serif; font-size: 26px; font-weight: 600; }\n"
    "QLabel[heading=\"true\"] { font-family: \"Source Serif 4\", \"Georgia\", serif; font-size: 20px; font-weight: 600; }\n"
    "QLabel[num=\"true\"] { font-size: 28px; font-weight: 700; }\n"
    "QFrame#boxHead { background: transparent; border: none; border-bottom: 1px solid %5; }\n"
    "QFrame#topbar { background: %2; border: none; border-bottom: 1px solid %5; }\n"
    "QTabWidget::pane { border: none; border-top: 1px solid %5; }\n"
    "QTabBar::tab { background: transparent; color: %4; padding: 9px 14px; border: none; }\n"
    "QTabBar::tab:selected { color: %3; font-weight: 600; border-bottom: 2px solid %7; }\n"
    "QTableWidget { border: none; gridline-color: %6; background: %1; }\n"
    "QTableWidget::item { border-bottom: 1px solid %6; padding: 4px 8px; }\n"
    "QHeaderView::section { background: %2; color: %4; border: none; border-bottom: 1px solid %5; padding: 6px 8px; font-weight: 600; }\n"
    "QPushButton { background: %2; color: %3; border: 1px solid %5; border-radius: 6px; padding: 5px 12px; min-height: 22px; }\n"
    "QPushButton:hover { border-color: %4; }\n"
    "QPushButton[primary=\"true\"] { background: %7; color: %8; border-color: %7; font-weight: 600; }\n"
    "QPushButton:disabled { color: %4; background: %2; border-color: %6; }\n"
    "QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }\n"
    "QScrollBar::handle:vertical { background: %5; border-radius: 5px; min-height: 30px; }\n"
    "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page { background: none; height: 0; }\n"
    "QTimeEdit { background: %2; color: %3; border: 1px solid %5; border-radius: 6px; padding: 3px 6px; min-width: 64px; }\n"
    "QTimeEdit:disabled { color: %4; }\n"
    "QComboBox { background: %2; border: 1px solid %5; border-radius: 6px; padding: 4px 8px; }\n"
    "QCheckBox { background: transparent; }\n"
    "QCheckBox::indicator { width: 14px; height: 14px; border: 1px solid %4; border-radius: 4px; background: %1; }\n"
    "QCheckBox::indicator:checked { background: %7; border: 3px solid %5; width: 10px; height: 10px; }\n"
    "QFrame#box QPushButton[primary=\"true\"]:enabled, QFrame#tile QPushButton[primary=\"true\"]:enabled { background: %7; color: %8; }\n"
    "QProgressBar { background: %6; border: none; border-radius: 3px; max-height: 6px; }\n"
    "QProgressBar::chunk { background: %7; border-radius: 3px; }\n";

// Spliced in as it stands after "font-family:", so the quotes and commas are part of the style
// sheet syntax. Title and heading labels name their own serif families and do not follow this
// list.
const char kFonts[] = "\"Helvetica Neue\", \"Arial\", sans-serif";

}  // namespace

// How the template's rules compete: an id outweighs properties, so the transparent background for
// widgets inside box and tile beats the accent of the plain primary rule. That is why a longer
// rule near the end names box and tile again to restore the accent for enabled primary buttons;
// checked nav and chip buttons get theirs the same way. Between equals the later rule wins: a
// disabled primary button outside these frames takes the colours of QPushButton:disabled, which
// stands after the primary rule.
const QString& styleSheetTemplate() {
    static const QString tmpl = QString::fromLatin1(kTemplate);
    return tmpl;
}

// Colours go in through QColor::name(), which gives #rrggbb, so an alpha value in the palette has
// no effect here.
QString styleSheet(const Palette& p) {
    // One multi-argument step fills %1..%8 only: placeholders are read with
    // up to two digits, so %9 and %10 are left for the two replaces below.
    QString s = styleSheetTemplate().arg(p.bg.name(), p.surface.name(), p.text.name(),
                                         p.muted.name(), p.border.name(), p.subtle.name(),
                                         p.accent.name(), p.onAccent.name());
    // Colour names hold no percent sign, so text filled in earlier cannot be mistaken for a
    // placeholder.
    s.replace(QLatin1String("%9"), p.card.name(), Qt::CaseSensitive);
    // Replacing a bare "%1" by plain text search would also hit the front of "%10" and leave a
    // stray 0; arg() above reads both digits and avoids that.
    s.replace(QLatin1String("%10"), QLatin1String(kFonts), Qt::CaseSensitive);
    return s;
}

}  // namespace vl
