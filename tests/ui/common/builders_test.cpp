/*
 * Checks the widget builders by walking the layouts and widgets each one returns. The fixture
 * creates the application first, since Qt allows no widget before it. parts() takes a finished box
 * down to its header and body, headShape() turns the order of the header's items into a short
 * string, and the table test compares both with the expected margins, spacing and heights. The
 * later tests cover the info button's key, label properties, text formats, the scroll page and
 * deferred deletion. Parentless results go into a unique_ptr, which frees the whole tree with
 * them.
 */
#include "ui/common/builders.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPointer>
#include <QHBoxLayout>
#include <QPushButton>

#include <memory>

#include "support/qt_app.h"
#include "ui/common/info_button.h"

namespace {

class BuildersTest : public testing::Test {
protected:
    void SetUp() override { vl::test::ensureApp(); }
};

struct BoxParts {
    QFrame* head = nullptr;
    QHBoxLayout* headLayout = nullptr;
    QWidget* body = nullptr;
};

// Splits a box by position: item 0 is the header, item 1 the body. If the layout is not vertical
// or does not hold exactly two items, the fields stay null instead of failing here, so a caller
// has to check them before use.
BoxParts parts(QFrame* box) {
    BoxParts p;
    auto* outer = qobject_cast<QVBoxLayout*>(box->layout());
    if (!outer || outer->count() != 2) return p;
    p.head = qobject_cast<QFrame*>(outer->itemAt(0)->widget());
    p.body = outer->itemAt(1)->widget();
    if (p.head) p.headLayout = qobject_cast<QHBoxLayout*>(p.head->layout());
    return p;
}

// The header's items as letters: T title, S stretch, E the extra widget,
// I an info button.
QString headShape(QHBoxLayout* head, QWidget* extra) {
    QString shape;
    for (int i = 0; i < head->count(); ++i) {
        QLayoutItem* item = head->itemAt(i);
        // The extra widget is compared before the class checks so that it reads as E whatever its
        // type, and the null test keeps an item without a widget from matching an absent extra. A
        // label counts as T only at index 0; anything unexpected becomes a question mark and
        // spoils the comparison.
        if (item->spacerItem()) shape += 'S';
        else if (item->widget() == extra && extra) shape += 'E';
        else if (qobject_cast<vl::InfoButton*>(item->widget())) shape += 'I';
        else if (i == 0 && qobject_cast<QLabel*>(item->widget())) shape += 'T';
        else shape += '?';
    }
    return shape;
}

TEST_F(BuildersTest, BoxVariantsLayOutHeaderAndBody) {
    struct Case {
        const char* name;
        int variant;  // 0 plain, 1 tip with flush body, 2 tip with plain title
        bool withExtra;
        const char* shape;
        QMargins bodyMargins;
        int bodySpacing;
        Qt::TextFormat titleFormat;
    };
    // An extra widget goes after the stretch in a plain box (TSE) but before it in a tip box
    // (TESI), where the info button keeps the right end. The flush body has no margins or spacing
    // of its own.
    const Case cases[] = {
        {"plain", 0, false, "TS", {14, 10, 14, 12}, 8, Qt::AutoText},
        {"plain+extra", 0, true, "TSE", {14, 10, 14, 12}, 8, Qt::AutoText},
        {"tip flush", 1, false, "TSI", {0, 0, 0, 0}, 0, Qt::AutoText},
        {"tip flush+extra", 1, true, "TESI", {0, 0, 0, 0}, 0, Qt::AutoText},
        {"tip plain title", 2, false, "TSI", {14, 8, 14, 10}, 4, Qt::PlainText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVBoxLayout* body = nullptr;
        // Created without a parent. Once it sits in the header's layout it belongs to the box and
        // is deleted with it.
        QWidget* extra = c.withExtra ? new QPushButton(QStringLiteral("x")) : nullptr;
        std::unique_ptr<QFrame> box(
            c.variant == 0   ? vl::makeBox(QStringLiteral("Title"), &body, extra)
            : c.variant == 1 ? vl::makeTipBox(QStringLiteral("Title"), "alerts.open", &body, extra)
                             : vl::makePlainTipBox(QStringLiteral("Title"), "up.ver", &body));
        EXPECT_EQ(box->parent(), nullptr);
        EXPECT_EQ(box->objectName(), QStringLiteral("box"));
        EXPECT_EQ(box->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
        EXPECT_EQ(box->layout()->spacing(), 0);
        const BoxParts p = parts(box.get());
        // Stops the test here if parts() gave up, because everything below dereferences these
        // pointers.
        ASSERT_TRUE(p.head && p.headLayout && p.body);
        EXPECT_EQ(p.head->objectName(), QStringLiteral("boxHead"));
        EXPECT_EQ(p.headLayout->contentsMargins(), QMargins(14, 8, 14, 8));
        // The std::string makes the comparison go by content; the expected shape is a plain C
        // string.
        EXPECT_EQ(headShape(p.headLayout, extra).toStdString(), c.shape);

        auto* title = qobject_cast<QLabel*>(p.headLayout->itemAt(0)->widget());
        EXPECT_EQ(title->text(), QStringLiteral("Title"));
        EXPECT_EQ(title->styleSheet(), QStringLiteral("font-weight:600;"));
        EXPECT_EQ(title->textFormat(), c.titleFormat);

        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body, p.body->layout());
        EXPECT_EQ(body->count(), 0);
        EXPECT_EQ(body->contentsMargins(), c.bodyMargins);
        EXPECT_EQ(body->spacing(), c.bodySpacing);

        // A box given more height than it needs: the header keeps its
        // natural height and the body takes the rest.
        body->addWidget(new QWidget);
        // The box is never shown and no event loop runs, so activate() has to apply the new size
        // at once. With no outer margin or spacing the two heights add up to 600: a header of 36
        // leaves 564 for the body.
        box->resize(400, 600);
        box->layout()->activate();
        EXPECT_EQ(p.head->height(), p.head->sizeHint().height());
        EXPECT_EQ(p.body->height(), 600 - p.head->height());
    }
}

TEST_F(BuildersTest, TipBoxButtonsCarryTheirKey) {
    QVBoxLayout* body = nullptr;
    std::unique_ptr<QFrame> box(vl::makeTipBox(QStringLiteral("A"), "alerts.open", &body));
    // The search goes through all descendants, so a size of 1 also rules out a second info button
    // deeper in the box.
    auto buttons = box->findChildren<vl::InfoButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->key(), QStringLiteral("alerts.open"));
}

TEST_F(BuildersTest, WrapLabelSetsWrapAndOnlyTheNamedProperty) {
    std::unique_ptr<QLabel> sub(vl::wrapLabel(QStringLiteral("s"), "sub"));
    EXPECT_TRUE(sub->wordWrap());
    EXPECT_EQ(sub->property("sub"), QVariant(true));
    EXPECT_EQ(sub->textFormat(), Qt::AutoText);

    std::unique_ptr<QLabel> none(vl::wrapLabel(QStringLiteral("n")));
    EXPECT_TRUE(none->wordWrap());
    // Without a name argument the label must carry no dynamic property at all, not even one set to
    // false.
    EXPECT_TRUE(none->dynamicPropertyNames().isEmpty());
    EXPECT_EQ(none->parent(), nullptr);
}

TEST_F(BuildersTest, PlainVariantsShowMarkupLiterally) {
    const QString markup = QStringLiteral("<b>x</b>");
    std::unique_ptr<QLabel> plain(vl::wrapLabel(markup, "sub", Qt::PlainText));
    // Qt::AutoText recognises the tags and renders them as rich text, so only the bold x takes up
    // width.
    std::unique_ptr<QLabel> automatic(vl::wrapLabel(markup));
    EXPECT_EQ(plain->textFormat(), Qt::PlainText);
    EXPECT_EQ(plain->property("sub"), QVariant(true));
    // Shown literally, the eight characters need far more room than a bold x.
    const int literal = QFontMetrics(plain->font()).horizontalAdvance(markup);
    EXPECT_GE(plain->sizeHint().width(), literal);
    EXPECT_LT(automatic->sizeHint().width(), literal);

    QVBoxLayout* body = nullptr;
    std::unique_ptr<QFrame> box(vl::makePlainTipBox(markup, "up.ver", &body));
    auto* title = qobject_cast<QLabel*>(parts(box.get()).headLayout->itemAt(0)->widget());
    EXPECT_GE(title->sizeHint().width(), QFontMetrics(title->font()).horizontalAdvance(markup));
}

TEST_F(BuildersTest, ScrollPageFillsThePageAndHandsBackTheContentLayout) {
    QWidget page;
    QVBoxLayout* content = vl::makeScrollPage(&page, 12);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->contentsMargins(), QMargins(18, 16, 18, 16));
    EXPECT_EQ(content->spacing(), 12);

    auto* outer = qobject_cast<QVBoxLayout*>(page.layout());
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->contentsMargins(), QMargins(0, 0, 0, 0));
    ASSERT_EQ(outer->count(), 1);
    auto* scroll = qobject_cast<QScrollArea*>(outer->itemAt(0)->widget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->frameShape(), QFrame::NoFrame);
    EXPECT_TRUE(scroll->widgetResizable());
    // The returned layout must be the scrolled widget's and not the page's own; rows added to it
    // would otherwise end up outside the scroll area.
    EXPECT_EQ(scroll->widget()->layout(), content);
}

// A button that asks for the rebuild must survive it until its own click
// handler has returned.
TEST_F(BuildersTest, ClearLayoutHidesAtOnceAndDeletesLater) {
    QWidget page;
    page.show();
    auto* layout = new QVBoxLayout(&page);
    // QPointer turns null when its object is destroyed, which lets the test tell a hidden button
    // from a deleted one.
    QPointer<QPushButton> button = new QPushButton(QStringLiteral("b"));
    layout->addWidget(button);
    // A stretch is an item without a widget, so the count of 0 below shows that such items are
    // removed as well.
    layout->addStretch();

    vl::clearLayout(layout);
    EXPECT_EQ(layout->count(), 0);
    ASSERT_FALSE(button.isNull());
    EXPECT_TRUE(button->isHidden());

    // Delivers the pending deletions, for every receiver, without running an event loop. Until
    // then the button exists but is out of the layout and hidden.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(button.isNull());
}

}  // namespace
