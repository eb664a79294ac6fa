/*
 * Assembles the widgets that pages share. The three box functions are thin fronts for buildBox,
 * which builds the same frame, header and body each time and lets the variant settle the order in
 * the header, the title's format and the body's spacing. Widgets are created without a parent and
 * gain one as they enter a layout or scroll area, so whoever places the outermost one owns the
 * whole tree. clearLayout undoes such filling when content is rebuilt.
 */
#include "ui/common/builders.h"

#include <QHBoxLayout>
#include <QMargins>
#include <QVariant>

#include "ui/common/info_button.h"
#include "ui/common/tidy_wrap.h"

namespace vl {
namespace {

// Plain shows no info button and leaves the tip key unused; both other variants need a key.
enum class Variant { Plain, TipFlush, TipPlainTitle };

QFrame* buildBox(Variant variant, const QString& title, const char* tipKey, QVBoxLayout** body,
                 QWidget* extra) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("box"));
    auto* outer = new QVBoxLayout(box);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* head = new QFrame;
    head->setObjectName(QStringLiteral("boxHead"));
    // The header keeps its natural height; a box given more room hands all of
    // it to the body (a chart, a list), never to an empty band under the title.
    head->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(14, 8, 14, 8);

    auto* titleLabel = new QLabel(title);
    titleLabel->setStyleSheet(QStringLiteral("font-weight:600;"));
    // Under the automatic format a title that looks like markup would be rendered as rich text;
    // here its characters show as they are.
    if (variant == Variant::TipPlainTitle) titleLabel->setTextFormat(Qt::PlainText);
    headLayout->addWidget(titleLabel);

    switch (variant) {
    case Variant::Plain:
        headLayout->addStretch();
        if (extra) headLayout->addWidget(extra);
        break;
    case Variant::TipFlush:
        // Placed before the stretch, the extra widget stays beside the title, and only the info
        // button is pushed to the right end.
        if (extra) headLayout->addWidget(extra);
        headLayout->addStretch();
        headLayout->addWidget(new InfoButton(tipKey));
        break;
    case Variant::TipPlainTitle:
        headLayout->addStretch();
        headLayout->addWidget(new InfoButton(tipKey));
        break;
    }
    outer->addWidget(head);

    auto* bodyWidget = new QWidget;
    auto* bodyLayout = new QVBoxLayout(bodyWidget);
    // The layout belongs to the body widget, so the caller fills it but must not delete it. With a
    // null `body` the box is still built, only without handing the layout out.
    if (body) *body = bodyLayout;
    switch (variant) {
    case Variant::Plain:
        bodyLayout->setContentsMargins(14, 10, 14, 12);
        bodyLayout->setSpacing(8);
        break;
    case Variant::TipFlush:
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        bodyLayout->setSpacing(0);
        break;
    case Variant::TipPlainTitle:
        bodyLayout->setContentsMargins(14, 8, 14, 10);
        bodyLayout->setSpacing(4);
        break;
    }
    outer->addWidget(bodyWidget);
    return box;
}

}  // namespace

QLabel* wrapLabel(const QString& text, const char* property, Qt::TextFormat format) {
    auto* label = new TidyWrapLabel(text);
    if (format != Qt::AutoText) label->setTextFormat(format);
    if (property) label->setProperty(property, true);
    return label;
}

QFrame* makeBox(const QString& title, QVBoxLayout** body, QWidget* extra) {
    return buildBox(Variant::Plain, title, nullptr, body, extra);
}

QFrame* makeTipBox(const QString& title, const char* tipKey, QVBoxLayout** body, QWidget* extra) {
    return buildBox(Variant::TipFlush, title, tipKey, body, extra);
}

QFrame* makePlainTipBox(const QString& title, const char* tipKey, QVBoxLayout** body) {
    return buildBox(Variant::TipPlainTitle, title, tipKey, body, nullptr);
}

QScrollArea* makeScrollArea(QWidget* content) {
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    return scroll;
}

// `page` must not have a layout yet, as Qt refuses to install a second one on the same widget.
QVBoxLayout* makeScrollPage(QWidget* page, int spacing) {
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* content = new QVBoxLayout(inner);
    content->setContentsMargins(18, 16, 18, 16);
    content->setSpacing(spacing);
    // The inner widget already has its layout here: a scroll area does not show a widget whose
    // layout is added after setWidget.
    outer->addWidget(makeScrollArea(inner));
    return content;
}

void clearLayout(QLayout* layout) {
    // Taking an item moves the rest down one place, so index 0 drains the layout until takeAt
    // returns null.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Until the event loop deletes it, the widget is still a child of the page and would
            // be drawn over the new content.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over ownership of the item. Deleting it does not delete the widget it
        // wrapped.
        delete item;
    }
}

}  // namespace vl
