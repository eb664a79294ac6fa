/*
 * Shows modal message boxes that block until answered; texts are set to plain before the box
 * opens, so markup in them is not rendered.
 */
#include "ui/pages/page_dialogs.h"

#include <QMessageBox>

#include "ui/common/dialog_buttons.h"

namespace vl {

bool questionBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  useCatalogueButtonTexts(box);
  // Closing the box or pressing Escape counts as No, so the result is false.
  return box.exec() == QMessageBox::Yes;
}

void infoBox(QWidget* parent, const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  useCatalogueButtonTexts(box);
  box.exec();
}

}  // namespace vl
