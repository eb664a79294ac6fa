/*
 * Builds the overview page once and then updates its widgets in place. The constructor lays out
 * the heading with a quote, the cards, five tiles, and a bottom row with the chart and the top
 * apps; after that refresh carries each new PageInput into them. refresh stores the palette first,
 * because the fill methods read it from palette_, and passes the view's snapshot and app list to
 * fillTiles and fillTopApps. The page's own usage arrives separately through showOwnUsage. Setters
 * compare before writing, so a refresh with unchanged data touches little.
 */
#include "ui/pages/overview_page.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/common/builders.h"
#include "ui/common/icons.h"
#include "ui/common/info_button.h"
#include "ui/common/lru_cache.h"
#include "ui/common/perf_chart.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/app_icons.h"
#include "ui/pages/daily_quote.h"
#include "ui/pages/khandha_cards.h"

namespace vl {

namespace {

// Describes the fixed parts of one tile; exactly one of captionKey and fixedCaption is set in each
// entry.
struct TileDef {
  const char* captionKey;  // null: a fixed caption
  const char* fixedCaption;
  const char* tip;
  const char* icon;  // null: the application icon
};

// The order is a contract: fillTiles writes to tiles 0 to 3 by number, tempSource reads tile 1,
// and kSelfTile names the last one.
constexpr TileDef kTiles[5] = {
    {"tile.battery", nullptr, "ov.battery", "tile-battery"},
    {"ov.temp", nullptr, "ov.temp", "tile-temp"},
    {nullptr, "RAM", "ov.ram", "tile-ram"},
    {"ov.disk", nullptr, "ov.disk", "tile-disk"},
    {nullptr, "Velmora", "ov.self", nullptr},
};
constexpr int kSelfTile = 4;

// Paired by index with kChipKeys, so an entry added to one needs its partner in the other and a
// larger loop bound in buildBottomRow.
constexpr int kChipHours[3] = {1, 6, 24};
constexpr const char* kChipKeys[3] = {"ov.h1", "ov.h6", "ov.h24"};

const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// Icons of app names, kept across rebuilds of the page; the least recently
// shown names give way first.
LruCache<QString, QPixmap>& appIconCache() {
  // Allocated once and never deleted, so no cached QPixmap is destroyed during static teardown,
  // after the application object is gone.
  static auto* cache = new LruCache<QString, QPixmap>(OverviewPage::kIconCacheSize);
  return *cache;
}

void setTextIf(QLabel* l, const QString& text) {
  if (l && l->text() != text) l->setText(text);
}

void setStyleIf(QWidget* w, const QString& style) {
  // Qt processes a style sheet again whenever it is set, so an equal one is skipped.
  if (w && w->styleSheet() != style) w->setStyleSheet(style);
}

// Qt guesses tooltips to be rich text; outside text must show as written.
QString plainTip(const QString& text) {
  // Text that Qt would show as plain anyway goes through unchanged. Something like "<b>x</b>" is
  // escaped and put in a paragraph of its own, so the tags appear as characters and the spacing is
  // kept.
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

void setTipIf(QWidget* w, const QString& tip) {
  if (w && w->toolTip() != tip) w->setToolTip(tip);
}

QLabel* plainLabel(const QString& text = QString()) {
  auto* l = new QLabel(text);
  // A label guesses its format by default; plain format keeps names and quotes from being read as
  // markup.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

QString sourceText(Source s) { return QString::fromUtf8(sourceLabel(s, vl::lang())); }

QString degrees(double t) { return num(t, 0) + QString::fromUtf8(" \xC2\xB0" "C"); }

QString numbered(const char* base, std::size_t i) {
  return QLatin1String(base) + QString::number(i);
}

}  // namespace

OverviewPage::OverviewPage(Setup setup, const PageInput& input, QWidget* parent)
    : QWidget(parent), appIcon_(std::move(setup.appIcon)), palette_(input.palette) {
  QVBoxLayout* lay = makeScrollPage(this, 6);
  lay->setContentsMargins(18, 8, 18, 6);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  auto* title = new QLabel(T("ov.today"));
  title->setObjectName(QStringLiteral("todayTitle"));
  title->setProperty("title", true);
  title->setStyleSheet(QStringLiteral("font-size:22px;"));
  head->addWidget(title);
  quoteLabel_ = plainLabel();
  quoteLabel_->setObjectName(QStringLiteral("quote"));
  quoteLabel_->setProperty("sub", true);
  // With the Ignored policy the length of the quote does not count in the layout, so a long one
  // cannot force the page wider.
  quoteLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  quoteLabel_->setStyleSheet(QStringLiteral(
      "font-family:'Source Serif 4','Georgia',serif; font-style:italic; font-size:13px;"));
  head->addWidget(quoteLabel_, 1);
  lay->addLayout(head);

  cards_ = new KhandhaCards(setup.selectedKhandha);
  connect(cards_, &KhandhaCards::khandhaSelected, this, &OverviewPage::khandhaSelected);
  lay->addWidget(cards_);

  buildTiles(lay);
  buildBottomRow(lay, setup.perfHours);
  // Must come last: refresh writes to the cards, tiles, chart and rows created above without
  // checking for null.
  refresh(input);
}

void OverviewPage::buildTiles(QBoxLayout* lay) {
  tileGrid_ = new QGridLayout;
  tileGrid_->setObjectName(QStringLiteral("tileGrid"));
  tileGrid_->setSpacing(8);
  for (int i = 0; i < 5; ++i) {
    const auto k = static_cast<std::size_t>(i);
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile"));
    if (i == kSelfTile) tile->setProperty("self", true);
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(12, 7, 10, 6);
    col->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    tileIcons_[k] = new QLabel;
    tileIcons_[k]->setObjectName(numbered("tileIcon", k));
    header->addWidget(tileIcons_[k]);
    const TileDef& d = kTiles[i];
    // The caption is translated here once; only tile 1 has its caption changed later, by
    // fillTiles.
    tileCaptions_[k] =
        new QLabel(d.captionKey ? T(d.captionKey) : QString::fromLatin1(d.fixedCaption));
    tileCaptions_[k]->setObjectName(numbered("tileCaption", k));
    tileCaptions_[k]->setProperty("sub", true);
    header->addWidget(tileCaptions_[k]);
    if (i == kSelfTile) {
      selfTag_ = new QLabel;
      selfTag_->setObjectName(QStringLiteral("selfTag"));
      selfTag_->setStyleSheet(QStringLiteral(
          "font-size:10px; font-weight:700; padding:0 6px; border-radius:7px;"));
      header->addWidget(selfTag_);
    }
    header->addStretch(1);
    header->addWidget(new InfoButton(d.tip));
    col->addLayout(header);
    // The dash stays until the first view arrives, or for the last tile until showOwnUsage is
    // called.
    tileValues_[k] = new QLabel(kDash);
    tileValues_[k]->setObjectName(numbered("tileValue", k));
    tileValues_[k]->setStyleSheet(QStringLiteral("font-size:16px; font-weight:700;"));
    col->addWidget(tileValues_[k]);
    tileSubs_[k] = wrapLabel(QString(), "sub");
    tileSubs_[k]->setObjectName(numbered("tileSub", k));
    tileSubs_[k]->setStyleSheet(QStringLiteral("font-size:11px;"));
    col->addWidget(tileSubs_[k]);
    col->addStretch(1);
    valueTiles_[k] = tile;
    tileGrid_->addWidget(tile, 0, i);
    tileGrid_->setColumnStretch(i, 1);
  }
  lay->addLayout(tileGrid_);
}

// The performance chart beside the heaviest apps.
void OverviewPage::buildBottomRow(QBoxLayout* lay, int perfHours) {
  bottomRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  bottomRow_->setObjectName(QStringLiteral("bottomRow"));
  bottomRow_->setSpacing(10);

  auto* chipRow = new QWidget;
  auto* chipLay = new QHBoxLayout(chipRow);
  chipLay->setContentsMargins(0, 0, 0, 0);
  chipLay->setSpacing(4);
  chipLay->addWidget(new InfoButton("perf"));
  auto* chipGroup = new QButtonGroup(chipRow);
  chipGroup->setExclusive(true);
  for (std::size_t c = 0; c < 3; ++c) {
    const int hours = kChipHours[c];
    auto* chip = new QPushButton(T(kChipKeys[c]));
    chip->setObjectName(QStringLiteral("perfChip") + QString::number(hours));
    chip->setProperty("chip", true);
    chip->setCheckable(true);
    // If perfHours is none of 1, 6 and 24, no chip starts checked.
    chip->setChecked(perfHours == hours);
    chipGroup->addButton(chip);
    TipRegistry::exempt(chip, QString::fromUtf8(u8"chọn khoảng giờ: (i) cạnh tên biểu đồ đã giải thích"));
    // clicked reports user clicks and not setChecked, so preselecting a chip sends nothing. The
    // page only passes the hours on; it does not load chart data here.
    connect(chip, &QPushButton::clicked, this, [this, hours] { emit perfHoursChosen(hours); });
    chipLay->addWidget(chip);
  }
  QVBoxLayout* perfBody = nullptr;
  QFrame* perfBox = makeBox(T("perf.title"), &perfBody, chipRow);
  perfChart_ = new PerfChart;
  perfChart_->setObjectName(QStringLiteral("perfChart"));
  perfChart_->emptyText = T("perf.nodata");
  perfBody->addWidget(perfChart_);
  bottomRow_->addWidget(perfBox, 5);

  auto* topBox = new QFrame;
  topBox->setObjectName(QStringLiteral("box"));
  auto* topLay = new QVBoxLayout(topBox);
  topLay->setContentsMargins(14, 8, 14, 8);
  topLay->setSpacing(2);
  auto* topHead = new QHBoxLayout;
  auto* topTitle = new QLabel(T("ov.top"));
  topTitle->setStyleSheet(QStringLiteral("font-weight:700;"));
  // The title gives up its width claim, so a long translation is cut and does not widen the box.
  topTitle->setSizePolicy(QSizePolicy::Ignored, topTitle->sizePolicy().verticalPolicy());
  topHead->addWidget(topTitle, 1);
  topHead->addWidget(new InfoButton("ov.top"));
  topLay->addLayout(topHead);
  auto* topSub = new QLabel(T("ov.top.sort"));
  topSub->setProperty("sub", true);
  topLay->addWidget(topSub);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(1);
  for (int r = 0; r < kTopRows; ++r) {
    const auto k = static_cast<std::size_t>(r);
    topIcons_[k] = new QLabel;
    topIcons_[k]->setObjectName(numbered("topIcon", k));
    topIcons_[k]->setFixedSize(16, 16);
    grid->addWidget(topIcons_[k], r, 0);
    topNames_[k] = plainLabel();
    topNames_[k]->setObjectName(numbered("topName", k));
    // Names take whatever width is left, down to 60 pixels. fillTopApps shortens the text to fit,
    // and a long name never changes the column layout.
    topNames_[k]->setSizePolicy(QSizePolicy::Ignored, topNames_[k]->sizePolicy().verticalPolicy());
    topNames_[k]->setMinimumWidth(60);
    grid->addWidget(topNames_[k], r, 1);
    // Pointers to the member slots let one loop create the three value labels of a row and store
    // each in its own array.
    QLabel** cells[3] = {&topCpu_[k], &topRam_[k], &topImpact_[k]};
    const char* names[3] = {"topCpu", "topRam", "topImpact"};
    for (int c = 0; c < 3; ++c) {
      QLabel* l = new QLabel;
      l->setObjectName(numbered(names[c], k));
      l->setProperty("sub", true);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The impact dot is the one marked-up cell; its text is the program's own.
      l->setTextFormat(c == 2 ? Qt::RichText : Qt::PlainText);
      *cells[c] = l;
      grid->addWidget(l, r, 2 + c);
    }
  }
  grid->setColumnStretch(1, 1);
  // Column 4 is the impact cell (2 + c with c = 2). Its minimum width keeps the columns steadier
  // as the impact text changes.
  grid->setColumnMinimumWidth(4, 66);
  topLay->addLayout(grid);
  topLay->addStretch(1);
  bottomRow_->addWidget(topBox, 4);

  // The stretch factor gives the bottom row the spare height of the page.
  lay->addLayout(bottomRow_, 1);
}

void OverviewPage::setNarrow(bool narrow) {
  cards_->setNarrow(narrow);
  arrangeFive(tileGrid_, valueTiles_, narrow);
  bottomRow_->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  // Stacked, the chart has the full width and gets more height; side by side, 190 pixels are
  // enough for its minimum.
  perfChart_->setMinimumHeight(narrow ? 300 : 190);
}

void OverviewPage::toggleKhandha(int i) { cards_->toggleKhandha(i); }

int OverviewPage::selectedKhandha() const { return cards_->selectedKhandha(); }

// The source text lives only in the tooltip that fillTiles puts on tile 1, so this is empty until
// a first view has been shown.
QString OverviewPage::tempSource() const { return tileValues_[1]->toolTip(); }

// Own usage: the tag judges the five-minute average and the memory only.
void OverviewPage::showOwnUsage(double cpuNow, double cpuAvg, double mb) {
  const Palette& pal = palette_;
  // A negative mb means there is no reading; the value returns to the dash, and the note and tag
  // are emptied.
  if (mb < 0) {
    setTextIf(tileValues_[kSelfTile], kDash);
    setTextIf(tileSubs_[kSelfTile], QString());
    setTextIf(selfTag_, QString());
  } else {
    // The current load is shown only while there is no average, and it never affects the tag:
    // cpuNow 5 with cpuAvg -1 and 40 MB shows 5 % but is still tagged light.
    const double cpu = cpuAvg >= 0 ? cpuAvg : cpuNow;
    setTextIf(tileValues_[kSelfTile],
              (cpu >= 0 ? num(cpu, 1) + QLatin1Char('%') : kDash) + QStringLiteral(" CPU"));
    setTextIf(tileSubs_[kSelfTile], T("ov.selfram").arg(num(mb, 0)));
    // Both limits are exclusive, so an average of 0.3 with 80 MB is still light.
    const bool over = (cpuAvg >= 0 && cpuAvg > 0.3) || mb > 80;
    setTextIf(selfTag_, over ? T("ov.tag.over") : T("ov.tag.light"));
    // Setting a style sheet replaces the old one whole, so the font and padding from buildTiles
    // are repeated here along with the colours.
    setStyleIf(selfTag_, QStringLiteral("font-size:10px; font-weight:700; padding:0 6px; "
                                        "border-radius:7px; background:%1; color:%2;")
                             .arg((over ? pal.warn : pal.ok).name(), pal.bg.name()));
  }
}

void OverviewPage::refresh(const PageInput& input) {
  // Stored before anything is drawn, since fillTopApps and showOwnUsage take their colours from
  // palette_.
  palette_ = input.palette;
  const Palette& pal = palette_;

  // Icons are tinted again only when the palette changed.
  const QString sig = pal.icon.name() + pal.ok.name() + pal.accent.name() + pal.onAccent.name() +
                      pal.warn.name() + pal.border.name();
  // The stored signature starts out different from any real one, so the first refresh always sets
  // the icons. A colour that is newly used inside this block must also be added to the signature,
  // or a change to it will go unnoticed.
  if (sig != themeSig_) {
    themeSig_ = sig;
    for (int i = 0; i < 5; ++i) {
      tileIcons_[static_cast<std::size_t>(i)]->setPixmap(
          kTiles[i].icon ? tinted(kTiles[i].icon, pal.icon, 18) : appIcon_.pixmap(18, 18));
    }
    cards_->tint(pal.icon);
    perfChart_->selfColor = pal.accent;
    perfChart_->update();
  }
  // Kept outside the block above because pal.card is not part of the signature.
  perfChart_->setBackground(pal.card);

  // The quote follows the mood of the verdict the status bar shows; it is
  // read again only when the day, the language or the mood changed.
  const View* view = input.view.get();
  // This category stays when there is no view or the input is stale. Otherwise a level of 1 or
  // more gives "canh", whatever the CPU load.
  const char* category = "chung";
  if (view && !input.stale) {
    if (static_cast<int>(view->verdict.level) >= 1) {
      category = "canh";
    } else {
      const auto cpu = finiteValue(view->snapshot.load.cpuPercent);
      // At level 0, a load of 50 gives "ban", while 49 or a missing reading gives "on".
      category = cpu && *cpu >= 50 ? "ban" : "on";
    }
  }
  const QString key = QString::number(QDate::currentDate().toJulianDay()) +
                      (input.lang == Lang::Vi ? QLatin1Char('v') : QLatin1Char('e')) +
                      QLatin1String(category);
  if (key != quoteKey_) {
    quoteKey_ = key;
    quoteLabel_->setText(dailyQuote(category));
  }

  // The theme and quote are already up to date at this point; without a view the tiles and rows
  // keep what they last showed. A stale view still fills them, as only the quote looks at
  // input.stale.
  if (!view) return;
  cards_->showView(input.view);
  fillTiles(view->snapshot);
  fillTopApps(view->topApps);
}

// Battery, temperature, memory and disk; the own usage comes from the window.
void OverviewPage::fillTiles(const Snapshot& snap) {
  {
    const Battery& b = snap.battery;
    QString value, sub;
    if (b.present) {
      const auto pct = finiteValue(b.percent);
      value = pct ? num(*pct, 0) + QLatin1Char('%') : T("na");
      // Charging is tested before mains power, since a charging battery is normally on mains as
      // well and the first match sets the text.
      if (b.charging.has() && *b.charging.value)
        sub = T("charging");
      else if (b.onAc.has() && *b.onAc.value)
        sub = T("onac");
      else
        sub = T("discharging");
      // The sign is dropped because the words before it already tell the direction: -7.5 is shown
      // as 7.5 W.
      if (const auto w = finiteValue(b.rateW))
        sub += QString::fromUtf8(" \xC2\xB7 ") + num(std::fabs(*w), 1) + QStringLiteral(" W");
    } else {
      value = kDash;
      sub = T("nobattery");
    }
    setTextIf(tileValues_[0], value);
    setTextIf(tileSubs_[0], sub);
    setTipIf(tileValues_[0], sourceText(b.percent.source));
  }

  {
    const Snapshot::Thermal& th = snap.thermal;
    // Readings are tried from the most specific to the least: the CPU sensor, the thermal zone,
    // then the level given by the system. The caption names the CPU only when the first one is
    // present.
    const auto cpu = finiteValue(th.cpuC);
    setTextIf(tileCaptions_[1], cpu ? T("ov.cputemp") : T("ov.temp"));
    QString value;
    // src follows whichever reading is chosen below, so the tooltip names the origin of the value
    // actually shown.
    Source src = Source::NotReported;
    if (cpu) {
      value = degrees(*cpu);
      src = th.cpuC.source;
    } else if (const auto zone = finiteValue(th.zoneC)) {
      value = degrees(*zone);
      src = th.zoneC.source;
    } else if (th.osLevel.has()) {
      const std::int32_t lv = *th.osLevel.value;
      // The level becomes a word, not a number: 0 and below, exactly 1, and 2 and above each have
      // their own.
      value = lv <= 0 ? T("lvl.tot") : lv == 1 ? T("lvl.can-xem") : T("lvl.nong");
      src = th.osLevel.source;
    } else {
      value = T("ov.unsupported");
    }
    setTextIf(tileValues_[1], value);
    setTipIf(tileValues_[1], sourceText(src));
    QString sub;
    if (const auto bt = finiteValue(snap.battery.tempC))
      sub = T("battery.temp") + QLatin1Char(' ') + degrees(*bt);
    if (const auto p = finiteValue(th.perfPercent)) {
      // The separator goes in only when a battery temperature comes before it, so the speed can
      // stand alone.
      if (!sub.isEmpty()) sub += QString::fromUtf8(" \xC2\xB7 ");
      sub += T("speed") + QLatin1Char(' ') + num(*p, 0) + QLatin1Char('%');
    }
    setTextIf(tileSubs_[1], sub);
  }

  const Snapshot::Load& l = snap.load;
  // A total of zero counts as no reading, which also keeps the percentage below from dividing by
  // zero.
  if (l.ramTotal.has() && l.ramUsed.has() && *l.ramTotal.value != 0) {
    const double used = static_cast<double>(*l.ramUsed.value);
    const double total = static_cast<double>(*l.ramTotal.value);
    // Gigabytes are decimal here, so 16 * 2^30 bytes reads as 17.2. With 12e9 used of 16e9, the
    // note below gets 75 percent and 4 GB remaining.
    setTextIf(tileValues_[2], num(used / 1e9, 1) + QStringLiteral(" / ") + num(total / 1e9, 1) +
                                  QStringLiteral(" GB"));
    setTextIf(tileSubs_[2],
              T("ov.ramnote").arg(num(used * 100 / total, 0), num((total - used) / 1e9, 1)));
  } else {
    setTextIf(tileValues_[2], T("na"));
    setTextIf(tileSubs_[2], QString());
  }

  if (l.diskFree.has() && l.diskTotal.has() && *l.diskTotal.value != 0) {
    const double free = static_cast<double>(*l.diskFree.value);
    const double total = static_cast<double>(*l.diskTotal.value);
    // The used share is derived from the free space: 250e9 free of 1000e9 gives (1 - 0.25) * 100 =
    // 75. The line below gets the free amount, 250.
    setTextIf(tileValues_[3], T("ov.diskused").arg(num((1 - free / total) * 100, 0)));
    setTextIf(tileSubs_[3], T("ov.used").arg(num(free / 1e9, 0)));
  } else {
    setTextIf(tileValues_[3], T("na"));
    setTextIf(tileSubs_[3], QString());
  }
}

void OverviewPage::fillTopApps(const std::vector<AppLoad>& apps) {
  const Palette& pal = palette_;
  // Rows follow the order of the list as given; nothing is sorted here, and entries beyond
  // kTopRows are ignored.
  for (std::size_t r = 0; r < static_cast<std::size_t>(kTopRows); ++r) {
    QLabel* icon = topIcons_[r];
    // A shorter list than last time must blank the leftover rows, or they would keep showing apps
    // that have dropped out.
    if (r >= apps.size()) {
      setTextIf(topNames_[r], QString());
      setTipIf(topNames_[r], QString());
      setTextIf(topCpu_[r], QString());
      setTextIf(topRam_[r], QString());
      setTextIf(topImpact_[r], QString());
      if (!icon->pixmap(Qt::ReturnByValue).isNull()) icon->clear();
      continue;
    }
    const AppLoad& a = apps[r];
    const QString name = fromUtf8(a.name);
    QString full = name;
    if (a.count >= 2)
      full += QStringLiteral(" (") + T("ov.procs").arg(num(a.count, 0)) + QLatin1Char(')');
    QLabel* l = topNames_[r];
    // Before the first layout, or when squeezed, a label can be very narrow; the floor of 120
    // keeps the name from being cut to almost nothing.
    const int w = std::max(l->width(), 120);
    Elided& e = topElided_[r];
    // Shortening text is repeated only when an input changed. The comparison with the label's own
    // text matters too: a row blanked above keeps its old Elided entry, and without this test the
    // same app would come back with an empty name.
    if (e.width != w || e.full != full || e.font != l->font() || e.shown != l->text()) {
      e.full = full;
      e.width = w;
      e.font = l->font();
      e.shown = l->fontMetrics().elidedText(full, Qt::ElideRight, w);
      setTextIf(l, e.shown);
    }
    setTipIf(l, plainTip(full));

    LruCache<QString, QPixmap>& cache = appIconCache();
    QPixmap pm;
    // The key is the name alone, so apps that share a name share an icon. The pixmap is copied
    // out, which is cheap as Qt shares its data, and pm does not depend on the cache entry staying
    // in place.
    if (const QPixmap* hit = cache.find(name)) {
      pm = *hit;
    } else {
      // A lookup that finds no icon is also cached once the app has pids, so it is not repeated on
      // each refresh.
      const QIcon ic = iconForApp(a);
      if (!ic.isNull()) pm = ic.pixmap(16, 16);
      // Without pids there was nothing to look up yet: try again later.
      if (!pm.isNull() || !a.pids.empty()) cache.insert(name, pm);
    }
    // Copies of a pixmap share one cacheKey, so comparing keys tells whether the label already
    // shows this icon without comparing pixels.
    const QPixmap shown = icon->pixmap(Qt::ReturnByValue);
    if (pm.isNull()) {
      if (!shown.isNull()) icon->clear();
    } else if (shown.cacheKey() != pm.cacheKey()) {
      icon->setPixmap(pm);
    }

    setTextIf(topCpu_[r], QStringLiteral("CPU ") + num(a.cpuPercent, 0) + QLatin1Char('%'));
    setTextIf(topRam_[r], gbText(static_cast<double>(a.memBytes), 1));
    QColor c;
    const char* impact;
    // The first match wins, and sustained counts as high at any load: 0.4 % and sustained is high,
    // while 0.4 % alone is idle. The limits are inclusive, so exactly 2 is mid and exactly 0.5 is
    // low.
    if (a.cpuPercent >= 5 || a.sustained) {
      c = pal.bad;
      impact = "imp.high";
    } else if (a.cpuPercent >= 2) {
      c = pal.warn;
      impact = "imp.mid";
    } else if (a.cpuPercent >= 0.5) {
      c = pal.ok;
      impact = "imp.low";
    } else {
      c = pal.muted;
      impact = "imp.idle";
    }
    // This cell is rich text because of the coloured dot, so the translated word is escaped before
    // it is inserted.
    setTextIf(topImpact_[r], QString::fromUtf8("<span style='color:%1'>\xE2\x97\x8F</span> %2")
                                 .arg(c.name(), T(impact).toHtmlEscaped()));
  }
}

}  // namespace vl
