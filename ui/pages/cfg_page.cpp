// The settings page's frame and its theme-following symbols.

#include "ui/pages/cfg_page.h"

#include <QEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/common/icons.h"
#include "ui/common/palette.h"

namespace vl {

namespace {
constexpr int kSymbolSize = 16;

// Deleting a layout item does not delete its widget, so the boxes survive for relayout to add
// again. Old stretches go too and do not pile up.
void emptyLayout(QVBoxLayout* lay) {
  // The group boxes stay; only the layout items go.
  while (QLayoutItem* item = lay->takeAt(0)) delete item;
}
}  // namespace

QLabel* boldLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setWordWrap(true);
  QFont f = l->font();
  f.setWeight(75);
  l->setFont(f);
  return l;
}

CfgPage::CfgPage(QWidget* parent)
    : QWidget(parent), symbolColour_(vl::palette(false, Skin::Default).muted) {
  rootLayout = new QVBoxLayout(this);
  rootLayout->setContentsMargins(18, 16, 18, 16);
  rootLayout->setSpacing(10);
  leftColumn = new QVBoxLayout;
  leftColumn->setSpacing(10);
  rightColumn = new QVBoxLayout;
  rightColumn->setSpacing(10);
  columnsRow = new QHBoxLayout;
  columnsRow->setSpacing(10);
  columnsRow->addLayout(leftColumn, 1);
  columnsRow->addLayout(rightColumn, 1);
}

CfgPage::~CfgPage() = default;

void CfgPage::addGroup(QWidget* box, bool defaultOpen, const char* symbol) {
  Group g;
  g.box = box;
  g.header = box ? box->findChild<QFrame*>(QStringLiteral("boxHead")) : nullptr;
  g.arrow = new QLabel;
  g.defaultOpen = defaultOpen;
  if (g.header && g.header->layout()) {
    auto* icon = new QLabel;
    icon->setPixmap(cfgSymbol(symbol, symbolColour_, kSymbolSize));
    icons_.push_back(CfgIcon{QPointer<QLabel>(icon), icon, QString::fromLatin1(symbol)});
    QLayout* lay = g.header->layout();
    lay->addWidget(g.arrow);
    // The arrow was appended just before, so inserting at 0 puts the symbol first and leaves the
    // arrow last.
    if (auto* box = qobject_cast<QBoxLayout*>(lay))
      box->insertWidget(0, icon);
    else
      lay->addWidget(icon);
    g.header->installEventFilter(this);
  } else {
    // Kept with the page so it is freed with it.
    g.arrow->setParent(this);
    g.arrow->hide();
  }
  groups.push_back(g);
}

void CfgPage::retintCfgIcons(const QColor& colour) {
  symbolColour_ = colour;
  // Walks with an iterator because entries of dead labels are erased on the way; the QPointer
  // turns null when its label is destroyed.
  for (auto it = icons_.begin(); it != icons_.end();) {
    if (!it->ref) {
      it = icons_.erase(it);
      continue;
    }
    it->ref->setPixmap(cfgSymbol(it->symbol.toLatin1().constData(), colour, kSymbolSize));
    ++it;
  }
}

void CfgPage::applyGroup(Group& g) {
  if (QLayout* lay = g.box ? g.box->layout() : nullptr) {
    // Item 1 of the box's layout is taken as the body, after the header. A wide page shows the
    // body whatever open says; a narrow one shows it only while the group is open.
    if (lay->count() >= 2) {
      if (QWidget* body = lay->itemAt(1)->widget()) body->setVisible(!narrow || g.open);
    }
  }
  if (g.header) g.arrow->setVisible(narrow);
  g.arrow->setText(QString::fromUtf8(g.open ? "\xE2\x96\xBE" : "\xE2\x96\xB8"));
  if (g.header) g.header->setCursor(narrow ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QWidget* CfgPage::viewport() const {
  QWidget* parent = parentWidget();
  // A scroll area keeps its page inside a viewport widget, so the area is the grandparent; the
  // comparison below rules out other nestings.
  auto* area = parent ? qobject_cast<QScrollArea*>(parent->parentWidget()) : nullptr;
  return area && area->viewport() == parent ? parent : nullptr;
}

int CfgPage::offeredWidth() const {
  const QWidget* vp = viewport();
  return vp ? vp->width() : width();
}

void CfgPage::watchViewport() {
  QWidget* vp = viewport();
  // The filter moves along when the page gets another viewport. watched_ is a QPointer, so a
  // destroyed viewport reads as null and is not touched.
  if (vp == watched_) return;
  if (watched_) watched_->removeEventFilter(this);
  watched_ = vp;
  if (vp) vp->installEventFilter(this);
}

void CfgPage::relayout(bool force) {
  watchViewport();
  const bool n = offeredWidth() < kNarrowBelow;
  // narrow starts as false, so the first layout of a wide page has to be forced; otherwise this
  // returns with no group in a column.
  if (!force && n == narrow) return;
  narrow = n;
  emptyLayout(leftColumn);
  emptyLayout(rightColumn);
  for (size_t i = 0; i < groups.size(); ++i) {
    Group& g = groups[i];
    // A change of mode discards what the user opened or closed. Of five groups, a wide page puts
    // 0-2 left and 3-4 right; a narrow one puts all five left.
    g.open = narrow ? g.defaultOpen : true;
    (i < 3 || narrow ? leftColumn : rightColumn)->addWidget(g.box);
    applyGroup(g);
  }
  leftColumn->addStretch(1);
  rightColumn->addStretch(1);
  columnsRow->setStretch(0, 1);
  columnsRow->setStretch(1, narrow ? 0 : 1);
}

bool CfgPage::eventFilter(QObject* watched, QEvent* event) {
  // A resizable scroll area stops resizing the page at its minimum width;
  // only its viewport keeps telling how much room there is.
  if (watched == watched_ && event->type() == QEvent::Resize) {
    relayout(false);
    // Returning false lets the viewport handle its resize as usual.
    return false;
  }
  if (narrow && event->type() == QEvent::MouseButtonRelease) {
    for (Group& g : groups) {
      if (g.header && g.header == watched) {
        g.open = !g.open;
        applyGroup(g);
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void CfgPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // This is how a page outside a scroll area follows its width, and how a page inside one starts
  // watching its viewport.
  relayout(false);
}

}  // namespace vl
