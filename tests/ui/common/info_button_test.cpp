/*
 * Drives the info button with synthetic hover, mouse, key and focus events and checks when its
 * bubble opens, gets pinned and closes. A hover bubble opens after a delay and goes when the
 * pointer leaves; a click pins it until another click, Escape, a press elsewhere or loss of focus.
 * Host supplies a shown window with a neighbour, so that events can land outside the button.
 * Placement is tested both as plain arithmetic and on a real screen, and the last test covers
 * withInfo(), which puts a control and its button in one row.
 */
#include "ui/common/info_button.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#include "support/qt_app.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"

namespace {

using vl::InfoButton;

// sendEvent() delivers at once, so the button's state can be read on the next line. The real mouse
// pointer is not involved.
void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(w->mapToGlobal(QPoint(5, 5))));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// A shown window holding an info button and a neighbour to click or focus.
struct Host {
    QWidget window;
    // Both widgets pass to the window through its layout and are deleted with it. The key has no
    // catalogue entry, so the bubble's text is just the key names.
    InfoButton* button = new InfoButton("no.such");
    QLineEdit* other = new QLineEdit;

    Host() {
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(button);
        window.show();
        // EXPECT and not ASSERT, because ASSERT contains a return statement that a constructor
        // cannot compile.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

class InfoButtonTest : public testing::Test {
protected:
    void SetUp() override { vl::test::ensureApp(); }
};

TEST_F(InfoButtonTest, BuiltAsASmallCheckableFocusableButton) {
    InfoButton b("lang");
    EXPECT_EQ(b.text(), QStringLiteral("i"));
    EXPECT_EQ(b.size(), QSize(20, 20));
    EXPECT_TRUE(b.isCheckable());
    EXPECT_EQ(b.focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(b.accessibleName(), vl::T("tip.open"));
    EXPECT_EQ(b.key(), QStringLiteral("lang"));
    // Nothing is made before it is needed.
    EXPECT_EQ(b.bubble(), nullptr);
    EXPECT_TRUE(b.bubbleText().isNull());
    EXPECT_EQ(b.bubbleTextFormat(), Qt::PlainText);
}

TEST_F(InfoButtonTest, LeavingBeforeTheDelayShowsNothing) {
    Host h;
    enter(h.button);
    EXPECT_TRUE(h.button->hoverPending());
    // Leaving has to cancel the pending hover, or the bubble would open later with the pointer
    // already gone.
    leave(h.button);
    EXPECT_FALSE(h.button->hoverPending());
    EXPECT_FALSE(h.button->bubbleVisible());
}

TEST_F(InfoButtonTest, HoverShowsAnUnpinnedBubbleThatClosesOnLeave) {
    Host h;
    enter(h.button);
    // Runs the event loop and polls until the bubble appears, for five seconds at most, so the
    // test does not depend on the exact delay.
    QTRY_VERIFY_WITH_TIMEOUT(h.button->bubbleVisible(), 5000);
    EXPECT_FALSE(h.button->pinned());
    EXPECT_FALSE(h.button->isChecked());
    leave(h.button);
    EXPECT_FALSE(h.button->bubbleVisible());
    ASSERT_NE(h.button->bubble(), nullptr);  // hidden, kept for reuse
}

TEST_F(InfoButtonTest, ClickPinsUntilClickedAgainAndSurvivesLeave) {
    Host h;
    QTest::mouseClick(h.button, Qt::LeftButton);
    EXPECT_TRUE(h.button->bubbleVisible());
    EXPECT_TRUE(h.button->pinned());
    EXPECT_TRUE(h.button->isChecked());
    // The same event that closes a hover bubble must leave a pinned one open.
    leave(h.button);
    EXPECT_TRUE(h.button->bubbleVisible());
    QTest::mouseClick(h.button, Qt::LeftButton);
    EXPECT_FALSE(h.button->bubbleVisible());
    EXPECT_FALSE(h.button->pinned());
    EXPECT_FALSE(h.button->isChecked());
}

TEST_F(InfoButtonTest, ClickOnAHoverBubblePinsTheSameBubble) {
    Host h;
    // Opens the bubble directly instead of waiting for the hover delay. The click must then pin
    // this bubble, neither closing it nor building a second one, which is why the pointers are
    // compared.
    h.button->showBubble();
    vl::TipBubble* shown = h.button->bubble();
    h.button->click();
    EXPECT_TRUE(h.button->pinned());
    EXPECT_TRUE(h.button->bubbleVisible());
    EXPECT_EQ(h.button->bubble(), shown);
}

TEST_F(InfoButtonTest, PinnedBubbleClosesOnEscapeOutsidePressOrFocusLoss) {
    struct Case {
        const char* name;
        std::function<void(Host&)> act;
        bool staysOpen;
    };
    // The keys and presses go to the neighbour or to the bubble, never to the button, so the
    // button has to notice events meant for other widgets. A press on the bubble and an ordinary
    // key must not count as a reason to close.
    const Case cases[] = {
        {"escape elsewhere", [](Host& h) { QTest::keyClick(h.other, Qt::Key_Escape); }, false},
        {"other key elsewhere", [](Host& h) { QTest::keyClick(h.other, Qt::Key_A); }, true},
        {"press outside", [](Host& h) { QTest::mousePress(h.other, Qt::LeftButton); }, false},
        {"press inside bubble",
         [](Host& h) { QTest::mousePress(h.button->bubble(), Qt::LeftButton, {}, QPoint(10, 10)); },
         true},
        {"focus leaves",
         [](Host& h) {
             QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
             QApplication::sendEvent(h.button, &out);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new window, as most of them leave the bubble closed.
        Host h;
        h.button->click();
        ASSERT_TRUE(h.button->bubbleVisible());
        c.act(h);
        // Visible, pinned and checked have to change together; a button left checked after its
        // bubble closed would be out of step at the next click.
        EXPECT_EQ(h.button->bubbleVisible(), c.staysOpen);
        EXPECT_EQ(h.button->pinned(), c.staysOpen);
        EXPECT_EQ(h.button->isChecked(), c.staysOpen);
    }
}

TEST_F(InfoButtonTest, HoverBubbleClosesOnEscapeButNotOnOutsidePress) {
    Host h;
    // False means not pinned. Such a bubble ignores presses elsewhere, unlike a pinned one, but
    // Escape closes both kinds.
    h.button->openBubble(false);
    QTest::mousePress(h.other, Qt::LeftButton);
    EXPECT_TRUE(h.button->bubbleVisible());
    QTest::keyClick(h.other, Qt::Key_Escape);
    EXPECT_FALSE(h.button->bubbleVisible());
}

TEST_F(InfoButtonTest, EscapeOnTheFocusedButtonClosesOnlyTheBubbleNotTheDialog) {
    QDialog dialog;
    auto* button = new InfoButton("no.such");
    auto* layout = new QHBoxLayout(&dialog);
    layout->addWidget(new QLineEdit);
    layout->addWidget(button);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Keyboard focus takes effect only in the active window, so this comes before setFocus().
    QApplication::setActiveWindow(&dialog);
    button->setFocus();
    button->click();
    ASSERT_TRUE(button->bubbleVisible());

    // An unhandled key passes up to the parent, and QDialog closes on Escape. The button must
    // therefore consume this first press while its bubble is open.
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(button->bubbleVisible());
    EXPECT_FALSE(button->pinned());
    EXPECT_TRUE(dialog.isVisible());

    // With no bubble open, Escape still reaches the dialog as usual.
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(InfoButtonTest, MissingCatalogueKeysShowThemselvesAsPlainText) {
    Host h;
    h.button->showBubble();
    // The title and body keys are built as tip.KEY.title and tip.KEY.body and joined by a blank
    // line. The accessible description below carries the body alone.
    EXPECT_EQ(h.button->bubbleText(), QStringLiteral("tip.no.such.title\n\ntip.no.such.body"));
    EXPECT_EQ(h.button->bubbleTextFormat(), Qt::PlainText);
    EXPECT_EQ(h.button->accessibleDescription(), QStringLiteral("tip.no.such.body"));
    EXPECT_EQ(h.button->bubble()->width(), 320);
    EXPECT_EQ(h.button->bubble()->objectName(), QStringLiteral("vlTip"));
    EXPECT_TRUE(h.button->bubble()->titleLabel()->font().bold());
}

TEST_F(InfoButtonTest, BubblePositionKeepsInsideTheScreen) {
    const QRect avail(0, 0, 800, 600);  // right() 799, bottom() 599
    const QSize size(320, 80);
    struct Case {
        const char* name;
        QPoint below;
        int aboveY;
        QPoint expected;
    };
    // At the right edge 700 + 320 passes 799, so x becomes 799 - 320 - 4 = 475; on the left x is
    // raised to 4. At the bottom 560 + 80 = 640 passes 599, so y becomes the given position above,
    // 452. In the last case 519 + 80 = 599 just equals bottom() and still counts as fitting.
    const Case cases[] = {
        {"room everywhere", {200, 100}, 0, {200, 100}},
        {"right edge", {700, 100}, 0, {799 - 320 - 4, 100}},
        {"left edge", {-50, 100}, 0, {4, 100}},
        {"bottom edge", {200, 560}, 452, {200, 452}},
        {"fits exactly at bottom", {200, 519}, 10, {200, 519}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InfoButton::bubblePosition(c.below, c.aboveY, size, avail), c.expected);
    }
}

TEST_F(InfoButtonTest, BubbleNearTheBottomRightOpensAboveAndShiftsLeft) {
    InfoButton b("no.such");
    b.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
    // windowHandle() is null until the native window exists, so the button has to be shown first.
    const QRect avail = b.windowHandle()->screen()->availableGeometry();
    // Leaves room for the 20 pixel button in the corner but not for the bubble, which forces both
    // corrections at once: a shift to the left and a flip to above, each with a gap of 4.
    b.move(avail.right() - 30, avail.bottom() - 30);
    b.showBubble();
    const QRect bubble = b.bubble()->geometry();
    const QPoint top = b.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(bubble.x(), avail.right() - bubble.width() - 4);
    EXPECT_EQ(bubble.y(), top.y() - bubble.height() - 4);
}

TEST_F(InfoButtonTest, DestroyingTheButtonDeletesItsBubbleAndStopsWatching) {
    QLineEdit other;
    other.show();
    auto button = std::make_unique<InfoButton>("no.such");
    button->show();
    button->click();
    // Watches the bubble without owning it and turns null when it is deleted, which must happen
    // together with the button.
    QPointer<vl::TipBubble> bubble = button->bubble();
    ASSERT_FALSE(bubble.isNull());
    button.reset();
    EXPECT_TRUE(bubble.isNull());
    // Events after the button is gone must not reach it.
    QTest::keyClick(&other, Qt::Key_Escape);
    QTest::mousePress(&other, Qt::LeftButton);
}

TEST_F(InfoButtonTest, WithInfoWidensOnlyCheckBoxesAndRegistersTheControl) {
    auto* box = new QCheckBox(QStringLiteral("A fairly long check box label that needs room"));
    // Far below what the label needs, so the width checked later can only come from withInfo().
    box->setMinimumWidth(10);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    std::unique_ptr<QWidget> row(vl::withInfo(box, "notify"));
    // Measured with the box's own font, so the expected width holds whatever font is installed: a
    // text 250 wide needs a minimum of 284.
    const int advance = QFontMetrics(box->font()).horizontalAdvance(box->text());
    EXPECT_EQ(box->minimumWidth(), advance + 34);
    EXPECT_EQ(box->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(box->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 6);
    ASSERT_EQ(layout->count(), 2);
    EXPECT_EQ(layout->itemAt(0)->widget(), box);
    auto* info = qobject_cast<InfoButton*>(layout->itemAt(1)->widget());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->key(), QStringLiteral("notify"));
    // The registry is shared and may hold keys from other tests, so only the presence of this one
    // is checked.
    const auto keys = vl::TipRegistry::usedKeys();
    EXPECT_NE(std::find(keys.begin(), keys.end(), QStringLiteral("notify")), keys.end());

    // A wide minimum already set stays; other controls keep their own sizes.
    auto* wide = new QCheckBox(QStringLiteral("x"));
    // Already more than the short label plus 34 needs, so withInfo() must raise a minimum and
    // never lower it.
    wide->setMinimumWidth(500);
    std::unique_ptr<QWidget> row2(vl::withInfo(wide, "theme"));
    EXPECT_EQ(wide->minimumWidth(), 500);

    // A push button has a text too, but its minimum of 7 and its expanding policy have to come
    // through unchanged.
    auto* push = new QPushButton(QStringLiteral("A fairly long push button text"));
    push->setMinimumWidth(7);
    push->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    std::unique_ptr<QWidget> row3(vl::withInfo(push, "clear"));
    EXPECT_EQ(push->minimumWidth(), 7);
    EXPECT_EQ(push->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

}  // namespace
