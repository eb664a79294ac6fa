#pragma once
// Qt 5.15 ships no Vietnamese texts for the standard buttons of its boxes
// ("Yes", "No", "OK", "Cancel"), so every box the program shows takes its
// buttons' texts from the catalogue, in the interface language.

#include <QMessageBox>

namespace vl {

// The catalogue key of a standard button's text; null for a button the
// program's boxes never carry.
const char* buttonTextKey(QMessageBox::StandardButton button);

// Gives each standard button of the box its catalogue text.
void useCatalogueButtonTexts(QMessageBox& box);

}  // namespace vl
