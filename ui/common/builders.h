#pragma once
// The word-wrapped label, the boxed section (a framed card with a header
// line and a body the caller fills) and the scrolled page body that every
// page shares. What they return has no parent unless said otherwise; placing
// it into a layout gives it one.

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>

namespace vl {

// A word-wrapped label that keeps a number with its unit and leaves no lone
// word on a line (tidy_wrap.h); when `property` is given ("sub", "title",
// ...), that boolean property is set to true. Text that comes from outside the program
// (process and device names, quotes) must be passed with Qt::PlainText.
QLabel* wrapLabel(const QString& text, const char* property = nullptr,
                  Qt::TextFormat format = Qt::AutoText);

// The plain box: header with the title (automatic format), a stretch and the
// extra widget at the right end when given; body margins 14, 10, 14, 12,
// spacing 8. `*body` receives the body's empty vertical layout.
QFrame* makeBox(const QString& title, QVBoxLayout** body, QWidget* extra = nullptr);

// The box with a tip and a flush body: the extra widget directly after the
// title, a stretch, an info button for `tipKey` at the right end; body
// margins and spacing 0.
QFrame* makeTipBox(const QString& title, const char* tipKey, QVBoxLayout** body,
                   QWidget* extra = nullptr);

// The box with a tip and a plain-text title: a stretch and an info button for
// `tipKey`; body margins 14, 8, 14, 10, spacing 4.
QFrame* makePlainTipBox(const QString& title, const char* tipKey, QVBoxLayout** body);

// A frameless scroll area that keeps `content` as wide as itself.
QScrollArea* makeScrollArea(QWidget* content);

// Fills `page` edge to edge with a scroll area and returns the empty
// vertical layout of its content (margins 18, 16, 18, 16).
QVBoxLayout* makeScrollPage(QWidget* page, int spacing = 10);

// Empties `layout`. Its widgets are hidden at once and deleted on the next
// turn of the event loop, so a handler that asked for the rebuild still has
// its sender.
void clearLayout(QLayout* layout);

}  // namespace vl
