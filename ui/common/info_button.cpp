/*
 * Drives a tip through three pieces of state: the hover timer, the pin and the bubble. The timer
 * or a click leads to showBubble, which creates the bubble on first use, looks its texts up afresh
 * and puts the button on the application as an event filter. Leaving, Escape, loss of focus, an
 * outside press or a second click lead to closeBubble, which resets all of that together. withInfo
 * sets such a button beside a control.
 */
#include "ui/common/info_button.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"

namespace vl {

TipBubble::TipBubble()
    : QFrame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint),
      title_(new QLabel(this)),
      body_(new QLabel(this)) {
    setObjectName(QStringLiteral("vlTip"));
    // The bubble must take neither activation nor focus: the button would lose its own, and
    // focusOutEvent would close a pinned bubble as soon as it appeared.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Background, text and border come from the palette in force, like every
    // popup's (popup_skin.h): the Qt palette's base is the platform's, white
    // under a dark theme's light text.
    setStyleSheet(QStringLiteral(
        "QFrame#vlTip { border-radius: 6px; }\n"
        "QLabel { background: transparent; border: none; }\n"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);

    // Catalogue texts only, but never interpreted as markup.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    QFont bold = title_->font();
    bold.setWeight(QFont::Bold);
    title_->setFont(bold);
    body_->setTextFormat(Qt::PlainText);
    body_->setWordWrap(true);
    layout->addWidget(title_);
    layout->addWidget(body_);

    // A fixed width gives the wrapped labels a definite line length, from which adjustSize can
    // work out the height.
    setFixedWidth(320);
}

TipBubble::~TipBubble() = default;

InfoButton::InfoButton(const char* key, QWidget* parent)
    : QToolButton(parent), key_(QString::fromLatin1(key)) {
    setText(QStringLiteral("i"));
    // The button has to hold the focus after a click or Tab, or focusOutEvent would have nothing
    // to react to.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(20, 20);
    setCheckable(true);
    // The radius of 10 is half the fixed side of 20, which makes the button round; change the two
    // together.
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid palette(mid); border-radius: 10px; padding: 0px; "
        "font-weight: 600; font-size: 11px; }\n"
        "QToolButton:hover, QToolButton:focus { border-color: palette(highlight); }\n"
        "QToolButton:checked { background: palette(highlight); color: palette(highlighted-text); }\n"));
    setAccessibleName(T("tip.open"));

    hoverTimer_.setSingleShot(true);
    hoverTimer_.setInterval(250);
    connect(&hoverTimer_, &QTimer::timeout, this, &InfoButton::onHoverTimeout);
    connect(this, &QToolButton::clicked, this, &InfoButton::onClicked);
}

InfoButton::~InfoButton() {
    // The application object may already be gone when a button is destroyed late, hence the check.
    if (qApp) qApp->removeEventFilter(this);
    // The bubble has no Qt parent to delete it. The pointer is null if it was never created, and
    // deleting null does nothing.
    delete bubble_.data();
}

void InfoButton::onHoverTimeout() {
    // A click during the delay shows the bubble without stopping the timer, which then fires with
    // nothing left to do.
    if (bubbleVisible()) return;
    showBubble();
}

void InfoButton::onClicked() {
    if (pinned_) {
        closeBubble();
        return;
    }
    // A bubble opened by hovering simply becomes pinned.
    pinned_ = true;
    // A checkable button toggles itself before `clicked` arrives, so the state is set outright to
    // keep it equal to the pin.
    setChecked(true);
    if (!bubbleVisible()) showBubble();
}

void InfoButton::openBubble(bool pinned) {
    pinned_ = pinned;
    setChecked(pinned);
    if (!bubbleVisible()) showBubble();
}

void InfoButton::closeBubble() {
    hoverTimer_.stop();
    pinned_ = false;
    setChecked(false);
    if (qApp) qApp->removeEventFilter(this);
    if (bubble_) bubble_->hide();
}

bool InfoButton::bubbleVisible() const { return bubble_ && bubble_->isVisible(); }

QString InfoButton::bubbleText() const {
    if (!bubble_) return QString();
    return bubble_->titleLabel()->text() + QStringLiteral("\n\n") + bubble_->bodyLabel()->text();
}

Qt::TextFormat InfoButton::bubbleTextFormat() const {
    if (!bubble_) return Qt::PlainText;
    const bool plain = bubble_->titleLabel()->textFormat() == Qt::PlainText &&
                       bubble_->bodyLabel()->textFormat() == Qt::PlainText;
    return plain ? Qt::PlainText : Qt::RichText;
}

QPoint InfoButton::bubblePosition(const QPoint& below, int aboveY, const QSize& size,
                                  const QRect& available) {
    // With an area from 0 to 1919 and a bubble 320 wide, x is at most 1919 - 320 - 4 = 1595, so a
    // button at 1700 gets its bubble at 1595. The outer max lets the left edge win when the bubble
    // is too wide for both.
    const int x = std::max(available.left() + 4,
                           std::min(below.x(), available.right() - size.width() - 4));
    // With the bottom at 1079, a bubble 120 high starting at 1000 would reach 1120 and goes to
    // `aboveY` instead.
    const int y = below.y() + size.height() > available.bottom() ? aboveY : below.y();
    return QPoint(x, y);
}

void InfoButton::showBubble() {
    const QByteArray base = QByteArrayLiteral("tip.") + key_.toLatin1();
    const QString title = T((base + ".title").constData());
    const QString body = T((base + ".body").constData());

    if (!bubble_) bubble_ = new TipBubble;
    bubble_->titleLabel()->setText(title);
    bubble_->bodyLabel()->setText(body);
    // This must follow the new texts and precede the placing below, which depends on the bubble's
    // height.
    bubble_->adjustSize();
    setAccessibleDescription(body);

    const QPoint below = mapToGlobal(QPoint(0, height() + 4));
    QPoint pos = below;
    // The handle is null while the window has no native window; the primary screen then stands in.
    QWindow* native = window()->windowHandle();
    QScreen* screen = native ? native->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QSize size = bubble_->size();
        // For a bubble 120 high this is 124 pixels above the button's top, leaving the same gap of
        // 4 as below it.
        const int aboveY = mapToGlobal(QPoint(0, -size.height() - 4)).y();
        pos = bubblePosition(below, aboveY, size, screen->availableGeometry());
    }
    bubble_->move(pos);
    bubble_->show();
    // Qt keeps one entry per filter object even when it is installed again, so a single removal in
    // closeBubble is enough.
    qApp->installEventFilter(this);
}

bool InfoButton::event(QEvent* e) {
    switch (e->type()) {
    case QEvent::Enter:
        if (!bubbleVisible()) hoverTimer_.start();
        break;
    case QEvent::Leave:
        // Without this a bubble would open after the mouse had already passed over the button.
        hoverTimer_.stop();
        if (!pinned_) closeBubble();
        break;
    default:
        break;
    }
    return QToolButton::event(e);
}

void InfoButton::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape && bubbleVisible()) {
        // Consumed, so a dialog around the button does not close as well.
        closeBubble();
        e->accept();
        return;
    }
    QToolButton::keyPressEvent(e);
}

void InfoButton::focusOutEvent(QFocusEvent* e) {
    QToolButton::focusOutEvent(e);
    // A bubble opened by hovering does not depend on the focus; it closes when the mouse leaves.
    if (pinned_) closeBubble();
}

// Sees the events of the whole application while the bubble is open. It only watches: every path
// returns false, so each event still reaches its target.
bool InfoButton::eventFilter(QObject* watched, QEvent* e) {
    if (!bubbleVisible()) return false;
    if (e->type() == QEvent::KeyPress) {
        // Keys sent to the button itself are its own to handle: closing here
        // would let its Escape travel on to the dialog around it.
        if (watched == this) return false;
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) closeBubble();
    } else if (e->type() == QEvent::MouseButtonPress && pinned_) {
        // The press may belong to any widget, so the comparison is made in global coordinates.
        const QPoint global = static_cast<QMouseEvent*>(e)->globalPos();
        const QRect buttonRect(mapToGlobal(QPoint(0, 0)), size());
        // A press on the button is left to onClicked. Closing here would clear the pin first, and
        // the click that follows would then open the bubble again.
        if (!buttonRect.contains(global) && !bubble_->geometry().contains(global)) closeBubble();
    }
    return false;
}

QWidget* withInfo(QWidget* control, const char* key) {
    TipRegistry::registerControl(control, QString::fromLatin1(key));
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        // Keeps the label from being cut when the info button shares the row.
        const int advance = QFontMetrics(box->font()).horizontalAdvance(box->text());
        // A text 100 pixels wide gives a minimum of 134; a larger minimum set earlier is kept.
        box->setMinimumWidth(std::max(box->minimumWidth(), advance + 34));
        QSizePolicy policy = box->sizePolicy();
        // Minimum makes the size hint a floor: the layout may widen the box but not shrink it
        // below that.
        policy.setHorizontalPolicy(QSizePolicy::Minimum);
        box->setSizePolicy(policy);
    }
    // This makes the row the control's parent, so deleting the row deletes the control too.
    if (control) layout->addWidget(control);
    layout->addWidget(new InfoButton(key));
    return row;
}

}  // namespace vl
