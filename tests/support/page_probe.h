#pragma once
// Looking into a scrolled page the way a user sees it: its content layout,
// the texts of its visible labels, its boxes by title and its parts by
// object name. Header-only so vl_test_support does not link Qt.

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

namespace vl {
namespace test {

// Runs the deletions a rebuild left for the event loop.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The vertical layout inside the page's scroll area; null when there is none.
inline QVBoxLayout* contentOf(QWidget& page) {
  auto* scroll = page.findChild<QScrollArea*>();
  return scroll ? qobject_cast<QVBoxLayout*>(scroll->widget()->layout()) : nullptr;
}

// Texts of the labels the page would show now, in creation order.
inline QStringList shownTexts(QWidget& page) {
  QStringList out;
  for (QLabel* l : page.findChildren<QLabel*>())
    if (l->isVisibleTo(&page)) out << l->text();
  return out;
}

// The page's child of type T named `name`; null when there is none.
template <typename T>
T* part(QWidget& page, const char* name) {
  return page.findChild<T*>(QLatin1String(name));
}

// The visible box whose title label reads `title`.
inline QFrame* boxTitled(QWidget& page, const QString& title) {
  for (QFrame* f : page.findChildren<QFrame*>()) {
    if (f->objectName() != QLatin1String("box") || !f->isVisibleTo(&page)) continue;
    for (QLabel* l : f->findChildren<QLabel*>())
      if (l->text() == title) return f;
  }
  return nullptr;
}

}  // namespace test
}  // namespace vl
