#pragma once
// The word-wrapped label and the boxed section (a framed card with a header
// line and a body the caller fills) that every page shares. What they return
// has no parent; placing it into a layout gives it one.

#include <QFrame>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>

namespace vl {

// A word-wrapped label; when `property` is given ("sub", "title", ...), that
// boolean property is set to true. Text that comes from outside the program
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

}  // namespace vl
