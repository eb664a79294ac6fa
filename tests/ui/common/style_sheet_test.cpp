/*
 * Checks the application's style sheet first as text and then as installed. The text tests look at
 * the raw template, the order of its rules and the sheets filled from palettes, and rely on each
 * rule taking one line. The last test installs a filled sheet on the application, polishes a few
 * widgets and reads back their colours and font sizes, then removes the sheet so that later tests
 * start without it.
 */
#include "ui/common/style_sheet.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "support/qt_app.h"
#include "ui/common/builders.h"

namespace {

using vl::Skin;

const QString kFonts = QStringLiteral("\"Helvetica Neue\", \"Arial\", sans-serif");

// Returns what stands before the first " { " of each line, so "QLabel { color: x; }" gives
// "QLabel". A rule with several selectors joined by commas stays one entry.
QStringList selectors(const QString& sheet) {
    QStringList out;
    const QStringList lines = sheet.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) out << line.section(QStringLiteral(" { "), 0, 0);
    return out;
}

TEST(StyleSheet, TemplateShape) {
    const QString& t = vl::styleSheetTemplate();
    // Counts UTF-16 units of the unfilled template, so an edit that changes its length has to
    // change this number too.
    EXPECT_EQ(t.size(), 3678);
    // Stops here on failure, because mid(1) below would otherwise cut a character off the first
    // rule.
    ASSERT_TRUE(t.startsWith(QLatin1Char('\n')));
    const QStringList lines = t.mid(1).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 46);  // 45 rules, then the empty rest after the last line feed
    EXPECT_TRUE(lines.last().isEmpty());
    for (int i = 0; i < 45; ++i) {
        SCOPED_TRACE(lines[i].toStdString());
        EXPECT_TRUE(lines[i].endsWith(QStringLiteral("; }")));
        EXPECT_EQ(lines[i].count(QStringLiteral(" { ")), 1);
    }
}

TEST(StyleSheet, RulesComeInTheirOrder) {
    // Order matters: between rules of equal specificity the later one wins. QPushButton:disabled,
    // for instance, follows QPushButton[primary="true"] and so overrides its colours where both
    // apply.
    const QStringList expected = {
        "QWidget", "QLabel", "QLabel[sub=\"true\"]", "QLabel[big=\"true\"]",
        "QFrame#tile[open=\"true\"]", "QFrame#tile[self=\"true\"]", "QFrame#box", "QFrame#tile",
        "QFrame#box QWidget, QFrame#tile QWidget", "QFrame#banner", "QFrame#sidebar",
        "QFrame#sidebar QWidget", "QFrame#statusbar", "QPushButton[nav=\"true\"]",
        "QPushButton[nav=\"true\"]:hover", "QFrame#sidebar QPushButton[nav=\"true\"]:checked",
        "QPushButton[chip=\"true\"]", "QFrame#box QPushButton[chip=\"true\"]:checked",
        "QLabel[title=\"true\"]", "QLabel[heading=\"true\"]", "QLabel[num=\"true\"]",
        "QFrame#boxHead", "QFrame#topbar", "QTabWidget::pane", "QTabBar::tab",
        "QTabBar::tab:selected", "QTableWidget", "QTableWidget::item", "QHeaderView::section",
        "QPushButton", "QPushButton:hover", "QPushButton[primary=\"true\"]", "QPushButton:disabled",
        "QScrollBar:vertical", "QScrollBar::handle:vertical",
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page",
        "QTimeEdit", "QTimeEdit:disabled", "QComboBox", "QCheckBox", "QCheckBox::indicator",
        "QCheckBox::indicator:checked",
        "QFrame#box QPushButton[primary=\"true\"]:enabled, QFrame#tile "
        "QPushButton[primary=\"true\"]:enabled",
        "QProgressBar", "QProgressBar::chunk"};
    EXPECT_EQ(selectors(vl::styleSheet(vl::palette(false, Skin::Default))), expected);
}

TEST(StyleSheet, LightDefaultBeginsWithTheWidgetRuleAndIsFullyFilled) {
    const QString s = vl::styleSheet(vl::palette(false, Skin::Default));
    EXPECT_TRUE(s.startsWith(QStringLiteral("\nQWidget { background: #ffffff; color: #1f2328; "
                                            "font-family: ") +
                             kFonts + QStringLiteral("; font-size: 14px; }\n")));
    // A percent sign left over would be a placeholder that was not filled.
    EXPECT_FALSE(s.contains(QLatin1Char('%')));
}

TEST(StyleSheet, PlaceholderTenIsTheFontListNotBackgroundAndZero) {
    for (bool dark : {false, true}) {
        for (Skin skin : {Skin::Default, Skin::Temple}) {
            const vl::Palette p = vl::palette(dark, skin);
            const QString s = vl::styleSheet(p);
            // If "%10" were taken as "%1" and a zero, the background name would appear with a 0
            // behind it, such as "#ffffff0".
            EXPECT_FALSE(s.contains(p.bg.name() + QLatin1Char('0')));
            EXPECT_EQ(s.count(kFonts), 1);
            EXPECT_FALSE(s.contains(QLatin1Char('%')));
        }
    }
}

TEST(StyleSheet, BoxAndTileBackgroundsAreTheCardColour) {
    // card differs from surface only in the temple palettes, so those show
    // whether %9 really is card.
    for (bool dark : {false, true}) {
        const vl::Palette p = vl::palette(dark, Skin::Temple);
        ASSERT_NE(p.card, p.surface);
        const QString s = vl::styleSheet(p);
        const QString tail = QStringLiteral("; border-radius: 12px; background: ") + p.card.name() +
                             QStringLiteral("; }\n");
        // The leading line feed ties the match to the start of a rule, and the tail runs to its
        // end, so an added or moved declaration fails as well.
        EXPECT_TRUE(s.contains(QStringLiteral("\nQFrame#box { border: 1px solid ") +
                               p.border.name() + tail));
        EXPECT_TRUE(s.contains(QStringLiteral("\nQFrame#tile { border: 1px solid ") +
                               p.border.name() + tail));
    }
}

TEST(StyleSheet, ColoursLandInTheirRoles) {
    const vl::Palette p = vl::palette(true, Skin::Default);
    const QString s = vl::styleSheet(p);
    const QString checkedNav = QStringLiteral(
                                   "\nQFrame#sidebar QPushButton[nav=\"true\"]:checked { background: ") +
                               p.accent.name() + QStringLiteral("; color: ") + p.onAccent.name() +
                               QStringLiteral("; font-weight: 700; }\n");
    EXPECT_TRUE(s.contains(checkedNav));
    EXPECT_TRUE(s.contains(QStringLiteral("\nQPushButton:disabled { color: ") + p.muted.name() +
                           QStringLiteral("; background: ") + p.surface.name() +
                           QStringLiteral("; border-color: ") + p.subtle.name() +
                           QStringLiteral("; }\n")));
}

TEST(StyleSheet, InstalledSheetStylesPropertiesAndNames) {
    vl::test::ensureApp();
    const vl::Palette p = vl::palette(true, Skin::Temple);
    qApp->setStyleSheet(vl::styleSheet(p));

    QWidget root;
    QLabel* sub = vl::wrapLabel(QStringLiteral("secondary"), "sub");
    QLabel* plain = vl::wrapLabel(QStringLiteral("general"));
    auto* primary = new QPushButton(QStringLiteral("go"));
    // Set before polishing, since Qt does not match property selectors again by itself when a
    // property changes later.
    primary->setProperty("primary", true);
    // Adding the widgets to this layout makes root their parent, so they are deleted with it.
    auto* layout = new QVBoxLayout(&root);
    layout->addWidget(sub);
    layout->addWidget(plain);
    layout->addWidget(primary);
    root.ensurePolished();
    // The widgets are never shown, so polishing is forced here; the sheet's fonts and colours are
    // applied at that step.
    for (QWidget* w : std::initializer_list<QWidget*>{sub, plain, primary}) w->ensurePolished();

    EXPECT_EQ(sub->palette().color(QPalette::WindowText), p.muted);
    EXPECT_EQ(sub->font().pixelSize(), 12);
    EXPECT_EQ(plain->palette().color(QPalette::WindowText), p.text);
    EXPECT_EQ(plain->font().pixelSize(), 14);
    EXPECT_EQ(primary->palette().color(QPalette::ButtonText), p.onAccent);
    qApp->setStyleSheet(QString());
}

}  // namespace
