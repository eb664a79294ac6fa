#pragma once
// The small round "i" button that explains a control. Hovering it for a
// quarter of a second shows a tip bubble; clicking pins the bubble open until
// the button is clicked again, Escape is pressed, the focus leaves the button
// or a mouse press lands outside the button and the bubble. Texts come from
// the catalogue keys "tip." + key + ".title" and "tip." + key + ".body".

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QToolButton>

class QLabel;

namespace vl {

// A frameless tool-tip window with a bold title above a body text, both
// plain text. It has no Qt parent: its InfoButton owns and deletes it.
class TipBubble : public QFrame {
public:
    TipBubble();
    ~TipBubble() override;

    QLabel* titleLabel() const { return title_; }
    QLabel* bodyLabel() const { return body_; }

private:
    QLabel* title_;
    QLabel* body_;
};

class InfoButton : public QToolButton {
    Q_OBJECT

public:
    // `key` is an ASCII tip key. Callers create it without a parent and add it
    // to a layout.
    explicit InfoButton(const char* key, QWidget* parent = nullptr);
    ~InfoButton() override;

    // Fills, places and shows the bubble and starts watching the whole
    // application for Escape and outside presses.
    void showBubble();
    // Sets pinned and the checked state to `pinned`, then shows the bubble
    // unless it is already visible.
    void openBubble(bool pinned);
    // Stops the hover timer, unpins, unchecks, stops watching the application
    // and hides the bubble (kept for reuse).
    void closeBubble();

    bool bubbleVisible() const;
    // Title, two line feeds, body; a null string when there is no bubble.
    QString bubbleText() const;
    // Qt::PlainText when there is no bubble or both labels are plain text.
    Qt::TextFormat bubbleTextFormat() const;

    bool pinned() const { return pinned_; }
    // The mouse is over the button and the hover delay is running.
    bool hoverPending() const { return hoverTimer_.isActive(); }
    const QString& key() const { return key_; }
    TipBubble* bubble() const { return bubble_.data(); }

    // Where a bubble of `size` goes: `below` is the global point under the
    // button, `aboveY` the global y that puts the bubble above it, `available`
    // the screen's available area. Keeps 4 pixels inside its left and right
    // edges and flips above the button when it would run past the bottom.
    static QPoint bubblePosition(const QPoint& below, int aboveY, const QSize& size,
                                 const QRect& available);

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void onHoverTimeout();
    void onClicked();

    QString key_;
    bool pinned_ = false;
    QTimer hoverTimer_;
    QPointer<TipBubble> bubble_;
};

// A new row widget holding `control` and an info button for `key`; the caller
// puts the row where the control would have gone. Registers the control.
QWidget* withInfo(QWidget* control, const char* key);

}  // namespace vl
