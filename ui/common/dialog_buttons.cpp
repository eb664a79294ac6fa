/*
 * Relabels a message box's standard buttons from the catalogue; a custom button counts as
 * NoButton, has no key and so keeps its own text.
 */
#include "ui/common/dialog_buttons.h"

#include <QAbstractButton>

#include "ui/common/texts.h"

namespace vl {

const char* buttonTextKey(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Yes: return "btn.yes";
    case QMessageBox::No: return "btn.no";
    case QMessageBox::Ok: return "btn.ok";
    case QMessageBox::Cancel: return "btn.cancel";
    default: return nullptr;
    }
}

void useCatalogueButtonTexts(QMessageBox& box) {
    for (QAbstractButton* b : box.buttons()) {
        if (const char* key = buttonTextKey(box.standardButton(b))) b->setText(T(key));
    }
}

}  // namespace vl
