#include "ui/common/popup_skin.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPalette>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace vl {
namespace {

// Set on each popup the filter looks after; its rule selects by it, so the
// popup's children keep the application style sheet.
const char kMark[] = "vlPopup";
// The popup's own style sheet before the rule was added.
const char kOwnSheet[] = "vlOwnSheet";

Palette& current() {
    static Palette p;
    return p;
}

void skin(QWidget* w) {
    if (!w->property(kMark).toBool()) {
        w->setProperty(kOwnSheet, w->styleSheet());
        w->setProperty(kMark, true);
    }
    const QString own = w->property(kOwnSheet).toString();
    const QString sheet = own.isEmpty() ? popupRule(current()) : own + QLatin1Char('\n') + popupRule(current());
    if (w->styleSheet() != sheet) w->setStyleSheet(sheet);
}

// Qt's own tool-tip label: Qt gives it a style sheet of its own each time it
// shows, so it takes the palette through QToolTip's palette instead.
bool isToolTipLabel(const QWidget* w) { return w->inherits("QTipLabel"); }

class PopupFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // At polish time the popup has not measured itself yet, so the rule's
    // border is part of its size.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (isPopupWindow(w) && !isToolTipLabel(w)) skin(w);
        }
        return false;
    }
};

}  // namespace

bool isPopupWindow(const QWidget* w) {
    if (!w || !w->isWindow()) return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Popup || type == Qt::ToolTip;
}

QString popupRule(const Palette& p) {
    // A menu's items and a list's rows are drawn by the style sheet too, so
    // the one under the mouse shows in the accent, as a selection does
    // everywhere else.
    return QStringLiteral(
               "*[%1=\"true\"] { background: %2; color: %3; border: 1px solid %4; }\n"
               "*[%1=\"true\"]::item { background: transparent; padding: 5px 24px 5px 14px; }\n"
               "*[%1=\"true\"]::item:selected { background: %5; color: %6; }\n"
               "*[%1=\"true\"] QAbstractItemView { selection-background-color: %5; "
               "selection-color: %6; }")
        .arg(QLatin1String(kMark), p.bg.name(), p.text.name(), p.border.name(), p.accent.name(),
             p.onAccent.name());
}

const Palette& popupPalette() { return current(); }

void setPopupPalette(const Palette& p) {
    static PopupFilter* filter = nullptr;
    if (!filter && qApp) {
        filter = new PopupFilter(qApp);
        qApp->installEventFilter(filter);
    }
    current() = p;
    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, p.bg);
    tips.setColor(QPalette::ToolTipText, p.text);
    QToolTip::setPalette(tips);
    // Popups kept for reuse (the tray's menu, a hidden tip bubble) take the
    // new colours now; new ones get them when they are polished.
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->property(kMark).toBool()) skin(w);
    }
}

}  // namespace vl
