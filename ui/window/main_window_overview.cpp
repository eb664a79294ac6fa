// The overview page: title with the daily quote, the five khandha cards with
// their detail tile, five value tiles, the performance chart with its range
// chips and the ten heaviest apps. Its refresh also writes the status bar.

#include <QBoxLayout>
#include <QButtonGroup>
#include <QDate>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/verdict.h"
#include "ui/common/builders.h"
#include "ui/common/icons.h"
#include "ui/common/info_button.h"
#include "ui/common/perf_chart.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/app_icons.h"
#include "ui/pages/daily_quote.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {

// A card that runs a function when a left click is released on it.
class ClickCard : public QFrame {
 public:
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

constexpr KhandhaDef kKhandha[MainWindow::kKhandhaCount] = {
    {u8"Rūpa", "ov.rupa", "k-rupa"},
    {u8"Vedanā", "ov.vedana", "k-vedana"},
    {u8"Saññā", "ov.sanna", "k-sanna"},
    {u8"Saṅkhāra", "ov.sankhara", "k-sankhara"},
    {u8"Viññāṇa", "ov.vinnana", "k-vinnana"},
};
constexpr int kVinnana = 4;

struct TileDef {
  const char* captionKey;  // null: a fixed caption
  const char* fixedCaption;
  const char* tip;
  const char* icon;  // null: the application icon
};

constexpr TileDef kTiles[5] = {
    {"tile.battery", nullptr, "ov.battery", "tile-battery"},
    {"ov.temp", nullptr, "ov.temp", "tile-temp"},
    {nullptr, "RAM", "ov.ram", "tile-ram"},
    {"ov.disk", nullptr, "ov.disk", "tile-disk"},
    {nullptr, "Velmora", "ov.self", nullptr},
};
constexpr int kSelfTile = 4;

constexpr int kChipHours[3] = {1, 6, 24};
constexpr const char* kChipKeys[3] = {"ov.h1", "ov.h6", "ov.h24"};

const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// Icons of app names, resolved once per name for the process's life.
QHash<QString, QPixmap>& appIconCache() {
  static auto* cache = new QHash<QString, QPixmap>;
  return *cache;
}

void setTextIf(QLabel* l, const QString& text) {
  if (l && l->text() != text) l->setText(text);
}

void setStyleIf(QWidget* w, const QString& style) {
  if (w && w->styleSheet() != style) w->setStyleSheet(style);
}

// Qt guesses tooltips to be rich text; outside text must show as written.
QString plainTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

void setTipIf(QWidget* w, const QString& tip) {
  if (w && w->toolTip() != tip) w->setToolTip(tip);
}

QLabel* plainLabel(const QString& text = QString()) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);
  return l;
}

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

QString sourceText(Source s) { return QString::fromUtf8(sourceLabel(s, vl::lang())); }

QString degrees(double t) { return num(t, 0) + QString::fromUtf8(" \xC2\xB0" "C"); }

}  // namespace

QWidget* MainWindow::pageOverview() {
  auto* page = new QWidget;
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(18, 8, 18, 6);
  lay->setSpacing(6);

  auto* head = new QHBoxLayout;
  head->setSpacing(10);
  todayTitle = new QLabel(T("ov.today"));
  todayTitle->setProperty("title", true);
  todayTitle->setStyleSheet(QStringLiteral("font-size:22px;"));
  head->addWidget(todayTitle);
  quoteLabel = plainLabel();
  quoteLabel->setProperty("sub", true);
  quoteLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  quoteLabel->setStyleSheet(QStringLiteral(
      "font-family:'Source Serif 4','Georgia',serif; font-style:italic; font-size:13px;"));
  head->addWidget(quoteLabel, 1);
  lay->addLayout(head);

  // Khandha cards.
  khandhaGrid = new QGridLayout;
  khandhaGrid->setSpacing(8);
  for (int i = 0; i < kKhandhaCount; ++i) {
    const auto k = static_cast<std::size_t>(i);
    auto* card = new ClickCard;
    card->setObjectName(QStringLiteral("tile"));
    card->setCursor(Qt::PointingHandCursor);
    card->onClick = [this, i] { toggleKhandha(i); };
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 6, 6, 6);
    row->setSpacing(8);
    khandhaIcons[k] = new QLabel;
    khandhaIcons[k]->setFixedSize(28, 28);
    khandhaIcons[k]->setAlignment(Qt::AlignCenter);
    row->addWidget(khandhaIcons[k], 0, Qt::AlignVCenter);
    auto* mid = new QVBoxLayout;
    mid->setSpacing(0);
    khandhaNames[k] = plainLabel(QString::fromUtf8(kKhandha[i].name));
    khandhaNames[k]->setStyleSheet(QStringLiteral("font-size:14px; font-weight:700;"));
    mid->addWidget(khandhaNames[k]);
    // The Viññāṇa line later names the operating system: plain text.
    khandhaSubs[k] = wrapLabel(T(kKhandha[i].key), "sub", Qt::PlainText);
    khandhaSubs[k]->setStyleSheet(QStringLiteral("font-size:11px;"));
    mid->addWidget(khandhaSubs[k]);
    row->addLayout(mid, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(new InfoButton(kKhandha[i].key), 0, Qt::AlignRight);
    auto* arrow = new QLabel(QString::fromUtf8("\xE2\x96\xBE"));
    arrow->setProperty("sub", true);
    right->addWidget(arrow, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
    khandhaCards[k] = card;
    khandhaGrid->addWidget(card, 0, i);
    khandhaGrid->setColumnStretch(i, 1);
  }
  lay->addLayout(khandhaGrid);

  // Detail tile, shown while a card is expanded.
  detailTile = new QFrame;
  detailTile->setObjectName(QStringLiteral("tile"));
  detailTile->hide();
  auto* detailRow = new QHBoxLayout(detailTile);
  detailRow->setContentsMargins(14, 6, 14, 6);
  detailRow->setSpacing(18);
  for (std::size_t s = 0; s < detailValues.size(); ++s) {
    auto* col = new QVBoxLayout;
    detailValues[s] = plainLabel();
    detailValues[s]->setStyleSheet(QStringLiteral("font-size:15px; font-weight:700;"));
    col->addWidget(detailValues[s]);
    detailCaptions[s] = wrapLabel(QString(), "sub", Qt::PlainText);
    col->addWidget(detailCaptions[s]);
    detailRow->addLayout(col, 1);
  }
  lay->addWidget(detailTile);

  // Value tiles.
  tileGrid = new QGridLayout;
  tileGrid->setSpacing(8);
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
    tileIcons[k] = new QLabel;
    header->addWidget(tileIcons[k]);
    const TileDef& d = kTiles[i];
    tileCaptions[k] =
        new QLabel(d.captionKey ? T(d.captionKey) : QString::fromLatin1(d.fixedCaption));
    tileCaptions[k]->setProperty("sub", true);
    header->addWidget(tileCaptions[k]);
    if (i == kSelfTile) {
      selfTag = new QLabel;
      selfTag->setStyleSheet(QStringLiteral(
          "font-size:10px; font-weight:700; padding:0 6px; border-radius:7px;"));
      header->addWidget(selfTag);
    }
    header->addStretch(1);
    header->addWidget(new InfoButton(d.tip));
    col->addLayout(header);
    tileValues[k] = new QLabel(kDash);
    tileValues[k]->setStyleSheet(QStringLiteral("font-size:16px; font-weight:700;"));
    col->addWidget(tileValues[k]);
    tileSubs[k] = wrapLabel(QString(), "sub");
    tileSubs[k]->setStyleSheet(QStringLiteral("font-size:11px;"));
    col->addWidget(tileSubs[k]);
    col->addStretch(1);
    valueTiles[k] = tile;
    tileGrid->addWidget(tile, 0, i);
    tileGrid->setColumnStretch(i, 1);
  }
  lay->addLayout(tileGrid);

  // Performance chart beside the heaviest apps.
  bottomRow = new QBoxLayout(QBoxLayout::LeftToRight);
  bottomRow->setSpacing(10);

  auto* chipRow = new QWidget;
  auto* chipLay = new QHBoxLayout(chipRow);
  chipLay->setContentsMargins(0, 0, 0, 0);
  chipLay->setSpacing(4);
  chipLay->addWidget(new InfoButton("perf"));
  auto* chipGroup = new QButtonGroup(chipRow);
  chipGroup->setExclusive(true);
  for (std::size_t c = 0; c < perfChips.size(); ++c) {
    auto* chip = new QPushButton(T(kChipKeys[c]));
    chip->setProperty("chip", true);
    chip->setCheckable(true);
    chip->setChecked(series_.perfHours() == kChipHours[c]);
    chipGroup->addButton(chip);
    TipRegistry::exempt(chip, QString::fromUtf8(u8"chọn khoảng giờ: (i) cạnh tên biểu đồ đã giải thích"));
    const int hours = kChipHours[c];
    connect(chip, &QPushButton::clicked, this, [this, hours] {
      series_.setPerfHours(hours);
      updateGraphs();
    });
    chipLay->addWidget(chip);
    perfChips[c] = chip;
  }
  QVBoxLayout* perfBody = nullptr;
  QFrame* perfBox = makeBox(T("perf.title"), &perfBody, chipRow);
  perfChart = new PerfChart;
  perfChart->emptyText = T("perf.nodata");
  perfBody->addWidget(perfChart);
  bottomRow->addWidget(perfBox, 5);

  auto* topBox = new QFrame;
  topBox->setObjectName(QStringLiteral("box"));
  auto* topLay = new QVBoxLayout(topBox);
  topLay->setContentsMargins(14, 8, 14, 8);
  topLay->setSpacing(2);
  auto* topHead = new QHBoxLayout;
  auto* topTitle = new QLabel(T("ov.top"));
  topTitle->setStyleSheet(QStringLiteral("font-weight:700;"));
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
    topIcons[k] = new QLabel;
    topIcons[k]->setFixedSize(16, 16);
    grid->addWidget(topIcons[k], r, 0);
    topNames[k] = plainLabel();
    topNames[k]->setSizePolicy(QSizePolicy::Ignored, topNames[k]->sizePolicy().verticalPolicy());
    topNames[k]->setMinimumWidth(60);
    grid->addWidget(topNames[k], r, 1);
    QLabel** cells[3] = {&topCpu[k], &topRam[k], &topImpact[k]};
    for (int c = 0; c < 3; ++c) {
      QLabel* l = new QLabel;
      l->setProperty("sub", true);
      l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // The impact dot is the one marked-up cell; its text is the program's own.
      l->setTextFormat(c == 2 ? Qt::RichText : Qt::PlainText);
      *cells[c] = l;
      grid->addWidget(l, r, 2 + c);
    }
  }
  grid->setColumnStretch(1, 1);
  grid->setColumnMinimumWidth(4, 66);
  topLay->addLayout(grid);
  topLay->addStretch(1);
  bottomRow->addWidget(topBox, 4);

  lay->addLayout(bottomRow, 1);

  return makeScrollArea(page);
}

void MainWindow::arrangeOverview() {
  auto place = [this](QGridLayout* g, const std::array<QFrame*, 5>& items) {
    if (!g) return;
    for (QFrame* w : items)
      if (w) g->removeWidget(w);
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
  };
  place(khandhaGrid, khandhaCards);
  place(tileGrid, valueTiles);
  if (bottomRow) bottomRow->setDirection(narrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  if (perfChart) perfChart->setMinimumHeight(narrow ? 300 : 190);
}

QString MainWindow::dailyQuote(const char* category) const {
  return quoteForDay(category, QDate::currentDate().toJulianDay());
}

void MainWindow::toggleKhandha(int i) {
  selectedKhandha = selectedKhandha == i ? -1 : i;
  fillKhandhaDetail();
}

void MainWindow::fillKhandhaDetail() {
  if (!detailTile) return;
  for (int i = 0; i < kKhandhaCount; ++i) {
    QFrame* card = khandhaCards[static_cast<std::size_t>(i)];
    if (!card) continue;
    const bool open = i == selectedKhandha;
    if (card->property("open").toBool() != open || !card->property("open").isValid()) {
      card->setProperty("open", open);
      card->style()->unpolish(card);
      card->style()->polish(card);
    }
  }
  if (selectedKhandha < 0) {
    detailTile->hide();
    return;
  }

  QString values[3];
  QString captions[3];
  const StaticInfo* facts = view && view->staticInfo ? view->staticInfo.get() : nullptr;
  switch (selectedKhandha) {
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
      if (view) {
        values[1] = num(static_cast<double>(view->activeAlerts.size()), 0);
        captions[1] = T("ov.ex.alerts");
      }
      break;
    default:
      break;
  }
  for (std::size_t s = 0; s < 3; ++s) {
    const QString shown = s == 0 && values[s].isEmpty() ? T("na") : values[s];
    setTextIf(detailValues[s], shown);
    setTextIf(detailCaptions[s], captions[s]);
  }
  detailTile->show();
}

// Own usage: the tag judges the five-minute average and the memory only.
void MainWindow::showOwnUsage(double cpuNow, double cpuAvg, double mb) {
  const Palette& pal = currentPalette;
  if (mb < 0) {
    setTextIf(tileValues[kSelfTile], kDash);
    setTextIf(tileSubs[kSelfTile], QString());
    setTextIf(selfTag, QString());
  } else {
    const double cpu = cpuAvg >= 0 ? cpuAvg : cpuNow;
    setTextIf(tileValues[kSelfTile],
              (cpu >= 0 ? num(cpu, 1) + QLatin1Char('%') : kDash) + QStringLiteral(" CPU"));
    setTextIf(tileSubs[kSelfTile], T("ov.selfram").arg(num(mb, 0)));
    const bool over = (cpuAvg >= 0 && cpuAvg > 0.3) || mb > 80;
    setTextIf(selfTag, over ? T("ov.tag.over") : T("ov.tag.light"));
    setStyleIf(selfTag, QStringLiteral("font-size:10px; font-weight:700; padding:0 6px; "
                                       "border-radius:7px; background:%1; color:%2;")
                            .arg((over ? pal.warn : pal.ok).name(), pal.bg.name()));
  }
}

void MainWindow::refreshOverview() {
  if (!todayTitle) return;
  const Palette& pal = currentPalette;

  // Icons are tinted again only when the palette changed.
  const QString sig = pal.icon.name() + pal.ok.name() + pal.accent.name() + pal.onAccent.name() +
                      pal.warn.name() + pal.border.name();
  if (sig != themeSig) {
    themeSig = sig;
    for (int i = 0; i < 5; ++i) {
      QLabel* l = tileIcons[static_cast<std::size_t>(i)];
      if (!l) continue;
      l->setPixmap(kTiles[i].icon ? tinted(kTiles[i].icon, pal.icon, 18)
                                  : appIcon().pixmap(18, 18));
    }
    for (int i = 0; i < kKhandhaCount; ++i) {
      QLabel* l = khandhaIcons[static_cast<std::size_t>(i)];
      if (l) l->setPixmap(tinted(kKhandha[i].icon, pal.icon, 26));
    }
    if (perfChart) {
      perfChart->selfColor = pal.accent;
      perfChart->update();
    }
  }

  // The status bar says the same verdict; the quote follows its mood.
  const bool fresh = hasView && !stale;
  const int level = fresh ? static_cast<int>(verdict.level) : 1;

  // Quote: read again only when the day, the language or the mood changed.
  const char* category = "chung";
  if (fresh) {
    if (level >= 1) {
      category = "canh";
    } else {
      const auto cpu = finiteValue(snap.load.cpuPercent);
      category = cpu && *cpu >= 50 ? "ban" : "on";
    }
  }
  const QString key = QString::number(QDate::currentDate().toJulianDay()) +
                      (vl::lang() == Lang::Vi ? QLatin1Char('v') : QLatin1Char('e')) +
                      QLatin1String(category);
  if (key != quoteKey && quoteLabel) {
    quoteKey = key;
    quoteLabel->setText(dailyQuote(category));
  }

  if (!hasView) return;

  // Viññāṇa subtitle and the open detail.
  if (QLabel* sub = khandhaSubs[kVinnana]) {
    const StaticInfo* facts = view && view->staticInfo ? view->staticInfo.get() : nullptr;
    if (facts && !facts->os.empty())
      setTextIf(sub, (fromUtf8(facts->os) + QLatin1Char(' ') + fromUtf8(facts->osVersion)).trimmed() +
                         QStringLiteral(", ") + T("ov.alertsword"));
    else
      setTextIf(sub, T(kKhandha[kVinnana].key));
  }
  if (selectedKhandha >= 0) fillKhandhaDetail();

  // Battery.
  {
    const Battery& b = snap.battery;
    QString value, sub;
    if (b.present) {
      const auto pct = finiteValue(b.percent);
      value = pct ? num(*pct, 0) + QLatin1Char('%') : T("na");
      if (b.charging.has() && *b.charging.value)
        sub = T("charging");
      else if (b.onAc.has() && *b.onAc.value)
        sub = T("onac");
      else
        sub = T("discharging");
      if (const auto w = finiteValue(b.rateW))
        sub += QString::fromUtf8(" \xC2\xB7 ") + num(std::fabs(*w), 1) + QStringLiteral(" W");
    } else {
      value = kDash;
      sub = T("nobattery");
    }
    setTextIf(tileValues[0], value);
    setTextIf(tileSubs[0], sub);
    setTipIf(tileValues[0], sourceText(b.percent.source));
  }

  // Temperature.
  {
    const Snapshot::Thermal& th = snap.thermal;
    const auto cpu = finiteValue(th.cpuC);
    setTextIf(tileCaptions[1], cpu ? T("ov.cputemp") : T("ov.temp"));
    QString value;
    Source src = Source::NotReported;
    if (cpu) {
      value = degrees(*cpu);
      src = th.cpuC.source;
    } else if (const auto zone = finiteValue(th.zoneC)) {
      value = degrees(*zone);
      src = th.zoneC.source;
    } else if (th.osLevel.has()) {
      const std::int32_t lv = *th.osLevel.value;
      value = lv <= 0 ? T("lvl.tot") : lv == 1 ? T("lvl.can-xem") : T("lvl.nong");
      src = th.osLevel.source;
    } else {
      value = T("ov.unsupported");
    }
    setTextIf(tileValues[1], value);
    setTipIf(tileValues[1], sourceText(src));
    QString sub;
    if (const auto bt = finiteValue(snap.battery.tempC))
      sub = T("battery.temp") + QLatin1Char(' ') + degrees(*bt);
    if (const auto p = finiteValue(th.perfPercent)) {
      if (!sub.isEmpty()) sub += QString::fromUtf8(" \xC2\xB7 ");
      sub += T("speed") + QLatin1Char(' ') + num(*p, 0) + QLatin1Char('%');
    }
    setTextIf(tileSubs[1], sub);
  }

  // Memory.
  {
    const Snapshot::Load& l = snap.load;
    if (l.ramTotal.has() && l.ramUsed.has() && *l.ramTotal.value != 0) {
      const double used = static_cast<double>(*l.ramUsed.value);
      const double total = static_cast<double>(*l.ramTotal.value);
      setTextIf(tileValues[2],
                num(used / 1e9, 1) + QStringLiteral(" / ") + num(total / 1e9, 1) +
                    QStringLiteral(" GB"));
      setTextIf(tileSubs[2], T("ov.ramnote").arg(num(used * 100 / total, 0),
                                                 num((total - used) / 1e9, 1)));
    } else {
      setTextIf(tileValues[2], T("na"));
      setTextIf(tileSubs[2], QString());
    }
  }

  // Disk.
  {
    const Snapshot::Load& l = snap.load;
    if (l.diskFree.has() && l.diskTotal.has() && *l.diskTotal.value != 0) {
      const double free = static_cast<double>(*l.diskFree.value);
      const double total = static_cast<double>(*l.diskTotal.value);
      setTextIf(tileValues[3], T("ov.diskused").arg(num((1 - free / total) * 100, 0)));
      setTextIf(tileSubs[3], T("ov.used").arg(num(free / 1e9, 0)));
    } else {
      setTextIf(tileValues[3], T("na"));
      setTextIf(tileSubs[3], QString());
    }
  }

  showOwnUsage(series_.selfCpu(), series_.selfCpuAvg(), series_.selfMb());

  // Heaviest apps.
  static const std::vector<AppLoad> kNoApps;
  const std::vector<AppLoad>& apps = view ? view->topApps : kNoApps;
  for (std::size_t r = 0; r < static_cast<std::size_t>(kTopRows); ++r) {
    QLabel* icon = topIcons[r];
    if (r >= apps.size()) {
      setTextIf(topNames[r], QString());
      setTipIf(topNames[r], QString());
      setTextIf(topCpu[r], QString());
      setTextIf(topRam[r], QString());
      setTextIf(topImpact[r], QString());
      if (icon && !icon->pixmap(Qt::ReturnByValue).isNull()) icon->clear();
      continue;
    }
    const AppLoad& a = apps[r];
    const QString name = fromUtf8(a.name);
    QString full = name;
    if (a.count >= 2)
      full += QStringLiteral(" (") + T("ov.procs").arg(num(a.count, 0)) + QLatin1Char(')');
    if (QLabel* l = topNames[r]) {
      const int w = std::max(l->width(), 120);
      setTextIf(l, l->fontMetrics().elidedText(full, Qt::ElideRight, w));
      setTipIf(l, plainTip(full));
    }
    if (icon) {
      QHash<QString, QPixmap>& cache = appIconCache();
      QPixmap pm;
      auto hit = cache.constFind(name);
      if (hit != cache.constEnd()) {
        pm = *hit;
      } else {
        const QIcon ic = iconForApp(a);
        if (!ic.isNull()) pm = ic.pixmap(16, 16);
        // Without pids there was nothing to look up yet: try again later.
        if (!pm.isNull() || !a.pids.empty()) cache.insert(name, pm);
      }
      const QPixmap shown = icon->pixmap(Qt::ReturnByValue);
      if (pm.isNull()) {
        if (!shown.isNull()) icon->clear();
      } else if (shown.cacheKey() != pm.cacheKey()) {
        icon->setPixmap(pm);
      }
    }
    setTextIf(topCpu[r], QStringLiteral("CPU ") + num(a.cpuPercent, 0) + QLatin1Char('%'));
    setTextIf(topRam[r], gbText(static_cast<double>(a.memBytes), 1));
    QColor c;
    const char* impact;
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
    setTextIf(topImpact[r], QString::fromUtf8("<span style='color:%1'>\xE2\x97\x8F</span> %2")
                                .arg(c.name(), T(impact).toHtmlEscaped()));
  }
}

}  // namespace vl
