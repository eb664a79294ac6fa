/*
 * Compares the palettes that vl::palette builds from a dark flag and a skin with literal hex
 * colours, role by role, and checks that a default-made or copied palette behaves as a plain
 * value. The last test instead changes the application palette, which vl::systemIsDark must
 * follow. That test needs an application object first and puts the saved palette back at its end.
 */
#include "ui/common/palette.h"

#include <gtest/gtest.h>

#include <QPalette>

#include "support/qt_app.h"

namespace {

using vl::Palette;
using vl::Skin;

TEST(Palette, VariantsPickTheirColumn) {
    struct Case {
        bool dark;
        // A plain int, so that rows can hold 2 and -1; the cast to Skin happens at the call.
        int skin;
        const char* bg;
        const char* accent;
        const char* card;
        const char* icon;
    };
    const Case cases[] = {
        {false, 0, "#ffffff", "#c2410c", "#f6f8fa", "#c2410c"},
        {true, 0, "#0d1117", "#ff7a2e", "#151b23", "#ff7a2e"},
        {false, 1, "#cdbfaa", "#6b4f36", "#e5dbc8", "#85601f"},
        {true, 1, "#17110e", "#b79b72", "#271e19", "#cdae72"},
        // Any skin value other than the temple's gives the default colours.
        {false, 2, "#ffffff", "#c2410c", "#f6f8fa", "#c2410c"},
        {true, -1, "#0d1117", "#ff7a2e", "#151b23", "#ff7a2e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dark=" << c.dark << " skin=" << c.skin);
        const Palette p = vl::palette(c.dark, static_cast<Skin>(c.skin));
        EXPECT_EQ(p.dark, c.dark);
        EXPECT_EQ(p.bg.name().toStdString(), c.bg);
        EXPECT_EQ(p.accent.name().toStdString(), c.accent);
        EXPECT_EQ(p.card.name().toStdString(), c.card);
        EXPECT_EQ(p.icon.name().toStdString(), c.icon);
    }
}

TEST(Palette, EveryRoleIsSetOnItsOwnAndOpaque) {
    // The temple dark palette shares accentBg with subtle; the roles must
    // still come from their own cells, not from a neighbour.
    const Palette t = vl::palette(true, Skin::Temple);
    // Paired with expected[] by position. A new role needs an entry at the same place in both
    // arrays and a higher loop bound than 17.
    const QColor roles[] = {t.bg,   t.surface, t.text,  t.muted, t.border, t.subtle,
                            t.accent, t.accentBg, t.ok,  t.okBg,  t.warn,   t.warnBg,
                            t.bad,  t.badBg,   t.onAccent, t.card, t.icon};
    const char* expected[] = {"#17110e", "#211915", "#e6daca", "#b3a28e", "#40322a", "#2d221c",
                              "#b79b72", "#2d221c", "#9cae82", "#222a1b", "#cfa24f", "#33280f",
                              "#e0766a", "#3a1c18", "#17110e", "#271e19", "#cdae72"};
    for (int i = 0; i < 17; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(roles[i].name().toStdString(), expected[i]);
        // QColor::name() gives "#rrggbb" without alpha, so a see-through colour would pass the
        // line above.
        EXPECT_EQ(roles[i].alpha(), 255);
    }
}

TEST(Palette, DefaultConstructedIsTheLightDefaultPalette) {
    const Palette made;
    const Palette light = vl::palette(false, Skin::Default);
    EXPECT_FALSE(made.dark);
    // Pointers to members let one loop read the same role from both palettes.
    const QColor Palette::*roles[] = {
        &Palette::bg,   &Palette::surface, &Palette::text,  &Palette::muted,   &Palette::border,
        &Palette::subtle, &Palette::accent, &Palette::accentBg, &Palette::ok,  &Palette::okBg,
        &Palette::warn, &Palette::warnBg,  &Palette::bad,   &Palette::badBg,   &Palette::onAccent,
        &Palette::card, &Palette::icon};
    for (auto role : roles) EXPECT_EQ((made.*role).rgba(), (light.*role).rgba());
}

TEST(Palette, CopiesAreIndependent) {
    Palette a = vl::palette(true, Skin::Temple);
    Palette b = a;
    b.bg = Qt::red;
    b.dark = false;
    EXPECT_TRUE(a.dark);
    EXPECT_EQ(a.bg.name(), QStringLiteral("#17110e"));
}

TEST(Palette, SystemIsDarkBelowLightness128) {
    vl::test::ensureApp();
    const QPalette saved = QGuiApplication::palette();
    struct Case {
        int lightness;
        bool dark;
    };
    for (const Case c : {Case{0, true}, Case{127, true}, Case{128, false}, Case{255, false}}) {
        SCOPED_TRACE(c.lightness);
        QPalette pal = saved;
        // Lightness runs from 0 to 255 here; the rows 127 and 128 sit on either side of the
        // switch.
        pal.setColor(QPalette::Window, QColor::fromHsl(210, 40, c.lightness));
        QApplication::setPalette(pal);
        // Makes sure the lightness survived the conversion from HSL and the palette change;
        // otherwise the next check would test another value than the row names.
        ASSERT_EQ(QGuiApplication::palette().color(QPalette::Window).lightness(), c.lightness);
        EXPECT_EQ(vl::systemIsDark(), c.dark);
    }
    QApplication::setPalette(saved);
}

}  // namespace
