#pragma once
// The real message boxes behind the pages' questions and notes. Both show
// their text as plain text, since it may hold an app's name, and their
// buttons in the interface language.

#include <QString>

class QWidget;

namespace vl {

// A Yes/No question, No the default: true when Yes was chosen.
bool questionBox(QWidget* parent, const QString& title, const QString& text);
// An information box with an OK button.
void infoBox(QWidget* parent, const QString& title, const QString& text);

}  // namespace vl
