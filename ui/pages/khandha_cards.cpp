/*
 * Builds five clickable cards and one shared detail tile, then only changes their texts, icons and
 * marks. A click goes through toggleKhandha, which updates the selected index, refills the tile
 * and then emits the signal. A new view arrives through showView, which keeps it so that later
 * clicks can be answered from it at once. The card index ties everything together: it selects the
 * entry in kKhandha, the widgets in the member arrays and the case in fillKhandhaDetail.
 */
#include "ui/pages/khandha_cards.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <utility>

#include "engine/verdict.h"
#include "ui/common/builders.h"
#include "ui/common/icons.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"

namespace vl {

namespace {

// A card that runs a function when a left click is released on it.
class ClickCard : public QFrame {
 public:
  // May stay empty; a click then has no effect of its own.
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    QWidget::mouseReleaseEvent(e);
    // A press dragged off the card and released outside does nothing.
    if (e->button() == Qt::LeftButton && QRect(0, 0, width(), height()).contains(e->pos()) &&
        onClick)
      onClick();
  }
};

struct KhandhaDef {
  const char* name;  // Pali, the same in every language
  const char* key;   // description and tip
  const char* icon;
};

// The order is the card index. Moving an entry means moving its case in fillKhandhaDetail and, for
// the last one, changing kVinnana.
constexpr KhandhaDef kKhandha[KhandhaCards::kKhandhaCount] = {
    {u8"Rūpa", "ov.rupa", "k-rupa"},
    {u8"Vedanā", "ov.vedana", "k-vedana"},
    {u8"Saññā", "ov.sanna", "k-sanna"},
    {u8"Saṅkhāra", "ov.sankhara", "k-sankhara"},
    {u8"Viññāṇa", "ov.vinnana", "k-vinnana"},
};
constexpr int kVinnana = 4;

// Equal text is skipped so that a new view with the same facts causes no needless layout or
// repaint. A null label is ignored.
void setTextIf(QLabel* l, const QString& text) {
  if (l && l->text() != text) l->setText(text);
}

QLabel* plainLabel(const QString& text = QString()) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

// The literal is split before "C" because C is a hexadecimal digit and would otherwise be read as
// part of the escape \xB0.
QString degrees(double t) { return num(t, 0) + QString::fromUtf8(" \xC2\xB0" "C"); }

QString numbered(const char* base, std::size_t i) {
  return QLatin1String(base) + QString::number(i);
}

}  // namespace

void arrangeFive(QGridLayout* g, const std::array<QFrame*, 5>& items, bool narrow) {
  if (!g) return;
  // removeWidget only takes a frame out of the layout; the frame keeps its parent and can be
  // placed again below. This lets the function run repeatedly on the same grid.
  for (QFrame* w : items)
    if (w) g->removeWidget(w);
  // A grid remembers a column's stretch after its widgets have left. Without this reset, columns 2
  // to 4 would still claim width after a change from wide to narrow.
  for (int c = 0; c < 5; ++c) g->setColumnStretch(c, 0);
  g->addWidget(items[0], 0, 0);
  g->addWidget(items[1], 0, 1);
  if (narrow) {
    g->addWidget(items[2], 1, 0);
    g->addWidget(items[3], 1, 1);
    g->addWidget(items[4], 2, 0, 1, 2);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
  } else {
    for (int c = 2; c < 5; ++c) g->addWidget(items[static_cast<std::size_t>(c)], 0, c);
    for (int c = 0; c < 5; ++c) g->setColumnStretch(c, 1);
  }
}

// The starting index is only stored here: no card is marked and the tile stays hidden until
// showView or a click runs fillKhandhaDetail.
KhandhaCards::KhandhaCards(int selected, QWidget* parent)
    : QWidget(parent), selectedKhandha_(selected) {
  // The page's own spacing between the cards and the tile.
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(6);

  khandhaGrid_ = new QGridLayout;
  khandhaGrid_->setObjectName(QStringLiteral("khandhaGrid"));
  khandhaGrid_->setSpacing(8);
  for (int i = 0; i < kKhandhaCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    auto* card = new ClickCard;
    card->setObjectName(QStringLiteral("tile"));
    card->setCursor(Qt::PointingHandCursor);
    // The index is captured by value because the loop variable is gone by the time of a click. The
    // card ends up as a child of this widget, so the captured pointer outlives it.
    card->onClick = [this, i] { toggleKhandha(i); };
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    khandhaIcons_[k] = new QLabel;
    khandhaIcons_[k]->setObjectName(numbered("khandhaIcon", k));
    khandhaIcons_[k]->setFixedSize(28, 28);
    khandhaIcons_[k]->setAlignment(Qt::AlignCenter);
    row->addWidget(khandhaIcons_[k], 0, Qt::AlignVCenter);
    auto* mid = new QVBoxLayout;
    mid->setSpacing(0);
    QLabel* name = plainLabel(QString::fromUtf8(kKhandha[i].name));
    name->setObjectName(numbered("khandhaName", k));
    name->setStyleSheet(QStringLiteral("font-size:14px; font-weight:700;"));
    mid->addWidget(name);
    // The Viññāṇa line later names the operating system: plain text.
    khandhaSubs_[k] = wrapLabel(T(kKhandha[i].key), "sub", Qt::PlainText);
    khandhaSubs_[k]->setObjectName(numbered("khandhaSub", k));
    khandhaSubs_[k]->setStyleSheet(QStringLiteral("font-size:11px;"));
    mid->addWidget(khandhaSubs_[k]);
    row->addLayout(mid, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(new InfoButton(kKhandha[i].key), 0, Qt::AlignRight);
    auto* arrow = new QLabel(QString::fromUtf8("\xE2\x96\xBE"));
    arrow->setProperty("sub", true);
    right->addWidget(arrow, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
    khandhaCards_[k] = card;
    // Starts in the wide, single-row arrangement; setNarrow moves the same cards later.
    khandhaGrid_->addWidget(card, 0, i);
    khandhaGrid_->setColumnStretch(i, 1);
  }
  lay->addLayout(khandhaGrid_);

  // Shown while a card is expanded.
  detailTile_ = new QFrame;
  detailTile_->setObjectName(QStringLiteral("tile"));
  detailTile_->hide();
  auto* detailRow = new QHBoxLayout(detailTile_);
  detailRow->setContentsMargins(14, 6, 14, 6);
  detailRow->setSpacing(18);
  for (std::size_t s = 0; s < detailValues_.size(); ++s) {
    auto* col = new QVBoxLayout;
    detailValues_[s] = plainLabel();
    detailValues_[s]->setObjectName(numbered("detailValue", s));
    detailValues_[s]->setStyleSheet(QStringLiteral("font-size:15px; font-weight:700;"));
    col->addWidget(detailValues_[s]);
    detailCaptions_[s] = wrapLabel(QString(), "sub", Qt::PlainText);
    detailCaptions_[s]->setObjectName(numbered("detailCaption", s));
    col->addWidget(detailCaptions_[s]);
    detailRow->addLayout(col, 1);
  }
  lay->addWidget(detailTile_);
}

void KhandhaCards::setNarrow(bool narrow) { arrangeFive(khandhaGrid_, khandhaCards_, narrow); }

// The constructor leaves the icon labels without a picture, so the cards show none until this has
// run once. Call it again when the colour changes.
void KhandhaCards::tint(const QColor& colour) {
  for (int i = 0; i < kKhandhaCount; ++i)
    khandhaIcons_[static_cast<std::size_t>(i)]->setPixmap(tinted(kKhandha[i].icon, colour, 26));
}

void KhandhaCards::toggleKhandha(int i) {
  // With card 2 open, a click on 2 gives -1 and a click on 4 gives 4.
  selectedKhandha_ = selectedKhandha_ == i ? -1 : i;
  fillKhandhaDetail();
  // Emitted last, so a listener finds both the stored index and the tile already in their new
  // state.
  emit khandhaSelected(selectedKhandha_);
}

// Accepts a null view: the subtitle then returns to its description, and an open detail shows what
// it can without data. The shared pointer keeps the view alive for later clicks.
void KhandhaCards::showView(std::shared_ptr<const View> view) {
  view_ = std::move(view);
  const StaticInfo* facts = view_ && view_->staticInfo ? view_->staticInfo.get() : nullptr;
  if (facts && !facts->os.empty())
    setTextIf(khandhaSubs_[kVinnana],
              (fromUtf8(facts->os) + QLatin1Char(' ') + fromUtf8(facts->osVersion)).trimmed() +
                  QStringLiteral(", ") + T("ov.alertsword"));
  else
    setTextIf(khandhaSubs_[kVinnana], T(kKhandha[kVinnana].key));
  // With no card open there is nothing to refill, and the work is skipped.
  if (selectedKhandha_ >= 0) fillKhandhaDetail();
}

void KhandhaCards::fillKhandhaDetail() {
  for (int i = 0; i < kKhandhaCount; ++i) {
    QFrame* card = khandhaCards_[static_cast<std::size_t>(i)];
    const bool open = i == selectedKhandha_;
    // An unset property also reads as false, so the validity test makes the first pass store an
    // explicit false on closed cards. Style sheet rules that depend on a property are not
    // re-evaluated when it changes; the unpolish and polish pair forces that, and is limited to
    // cards whose state changed.
    if (card->property("open").toBool() != open || !card->property("open").isValid()) {
      card->setProperty("open", open);
      card->style()->unpolish(card);
      card->style()->polish(card);
    }
  }
  if (selectedKhandha_ < 0) {
    detailTile_->hide();
    return;
  }

  // Gives the reference below something to bind to when there is no view, without copying a
  // snapshot when there is one.
  static const Snapshot kNoSnapshot;
  const View* view = view_.get();
  const Snapshot& snap = view ? view->snapshot : kNoSnapshot;
  const StaticInfo* facts = view && view->staticInfo ? view->staticInfo.get() : nullptr;
  // Each case fills only the slots it has data for. Slots left empty are handled by the loop at
  // the end.
  QString values[3];
  QString captions[3];
  switch (selectedKhandha_) {
    case 0:
      if (facts) {
        if (facts->cpuName.has()) {
          values[0] = fromUtf8(*facts->cpuName.value);
          captions[0] = T("ov.ex.cpu");
        }
        if (facts->physicalCores.has() && facts->logicalCores.has()) {
          values[1] = T("ov.ex.cores").arg(num(*facts->physicalCores.value, 0),
                                           num(*facts->logicalCores.value, 0));
          captions[1] = T("ov.ex.coresnote");
        }
        if (!facts->model.empty()) {
          values[2] = fromUtf8(facts->model);
          captions[2] = fromUtf8(facts->arch);
        }
      }
      break;
    case 1: {
      const Battery& b = snap.battery;
      if (b.present) {
        if (const auto h = batteryHealthPercent(b); h && std::isfinite(*h)) {
          values[0] = num(*h, 0) + QLatin1Char('%');
          captions[0] = T("tile.health");
        }
        if (b.cycles.has()) {
          values[1] = QString::number(*b.cycles.value);
          captions[1] = T("cycles");
        }
        if (const auto t = finiteValue(b.tempC)) {
          values[2] = degrees(*t);
          captions[2] = T("battery.temp");
        }
      }
      // Speed takes the first free slot. With no battery that is slot 0; with health and
      // temperature but no cycles it is slot 1; when all three are taken it is not shown.
      if (const auto p = finiteValue(snap.thermal.perfPercent)) {
        for (int s = 0; s < 3; ++s) {
          if (!values[s].isEmpty()) continue;
          values[s] = num(*p, 0) + QLatin1Char('%');
          captions[s] = T("speed");
          break;
        }
      }
      break;
    }
    case 2:
      if (view) {
        values[0] = num(static_cast<double>(view->topApps.size()), 0);
        captions[0] = T("ov.ex.apps");
        if (!view->topApps.empty()) {
          // The front entry is captioned as the heaviest, so this relies on topApps being ordered
          // with the heaviest first.
          values[1] = fromUtf8(view->topApps.front().name);
          captions[1] = T("ov.ex.heaviest");
        }
      }
      break;
    case 3:
      if (view) {
        long long total = 0;
        const AppLoad* most = nullptr;
        for (const AppLoad& a : view->topApps) {
          total += a.count;
          // The strict comparison keeps the earlier app on a tie: counts 3, 5, 5 give a total of
          // 13 and name the second app.
          if (!most || a.count > most->count) most = &a;
        }
        values[0] = num(static_cast<double>(total), 0);
        captions[0] = T("ov.ex.procs");
        if (most) {
          values[1] = fromUtf8(most->name) + QStringLiteral(" (") + num(most->count, 0) +
                      QLatin1Char(')');
          captions[1] = T("ov.ex.mostprocs");
        }
      }
      break;
    case 4:
      if (facts) {
        values[0] = (fromUtf8(facts->os) + QLatin1Char(' ') + fromUtf8(facts->osVersion)).trimmed();
        captions[0] = T("ov.ex.os");
      }
      // Alerts need only the view, while the system name needs the static facts too, so slot 1 can
      // be filled while slot 0 is not.
      if (view) {
        values[1] = num(static_cast<double>(view->activeAlerts.size()), 0);
        captions[1] = T("ov.ex.alerts");
      }
      break;
    default:
      break;
  }
  for (std::size_t s = 0; s < 3; ++s) {
    // Only the first slot gets the "na" text, so a card without data shows one such mark, not
    // three. All slots are rewritten, empty ones included, so nothing of the previously open card
    // remains.
    const QString shown = s == 0 && values[s].isEmpty() ? T("na") : values[s];
    setTextIf(detailValues_[s], shown);
    setTextIf(detailCaptions_[s], captions[s]);
  }
  detailTile_->show();
}

}  // namespace vl
