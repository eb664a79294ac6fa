/*
 * Builds the battery page once and then keeps its widgets in step with the latest input. The
 * constructor creates the labels, tiles, charts and boxes, arranges them wide and calls refresh(),
 * which stores the input, reloads the day history when it is due, updates the calibration card
 * and, given a view, rewrites the tiles. The history is handled before the tiles because their
 * texts use the health trend derived from it. User actions leave as signals, except the health
 * chart toggle, which is handled here. Refreshing is meant to be cheap: texts, styles and the
 * parsed file are touched only when something differs.
 */
#include "ui/pages/battery_page.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

#include <utility>
#include <vector>

#include "ui/common/battery_chart.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/pages/battery_texts.h"
#include "ui/pages/calibration_card.h"
#include "ui/pages/history_chart.h"

namespace vl {

namespace {

// The value shown in a tile from its creation until a refresh with a view replaces it.
const QString kDash = QString::fromUtf8("\xE2\x80\x94");

// Setting a label's text can trigger a new layout and a repaint, so an equal text is skipped. A
// null label is ignored.
void setTextIfChanged(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

// Setting a style sheet makes Qt parse it and restyle the widget, which is costly on each refresh.
// The comparison is on the exact string, so a caller must build the same state with the same
// spelling.
void setStyleIfChanged(QWidget* w, const QString& style) {
  if (w && w->styleSheet() != style) w->setStyleSheet(style);
}

QLabel* subLabel(const QString& text) { return wrapLabel(text, "sub"); }

// A battery tile: caption with an info button for `tipKey`, a value row
// (value "—" at `valuePx` pixels, then the badge when `badge` is given,
// hidden at first) and a small word-wrapped sub line. The out-pointers get
// the labels; the tile has no parent until placed.
QFrame* batteryTile(const char* captionKey, const char* tipKey, QLabel** value, QLabel** sub,
                    QLabel** badge, int valuePx) {
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("tile"));
  auto* lay = new QVBoxLayout(tile);
  lay->setContentsMargins(12, 8, 10, 8);
  lay->setSpacing(2);

  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  auto* caption = new QLabel(T(captionKey));
  caption->setProperty("sub", true);
  head->addWidget(caption);
  head->addStretch(1);
  head->addWidget(new InfoButton(tipKey));
  lay->addLayout(head);

  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  auto* v = new QLabel(kDash);
  v->setStyleSheet(QStringLiteral("font-size:%1px; font-weight:700;").arg(valuePx));
  row->addWidget(v, 0, Qt::AlignVCenter);
  // The badge is optional: without an out-pointer none is created. It starts hidden because an
  // empty pill would otherwise show before setBadge() gives it a text.
  if (badge) {
    auto* b = new QLabel;
    b->setTextFormat(Qt::PlainText);
    b->hide();
    row->addWidget(b, 0, Qt::AlignVCenter);
    *badge = b;
  }
  // Takes up the spare width so that value and badge stay together on the left.
  row->addStretch(1);
  lay->addLayout(row);

  QLabel* s = wrapLabel(QString(), "sub");
  s->setStyleSheet(QStringLiteral("font-size:11px;"));
  lay->addWidget(s);

  if (value) *value = v;
  if (sub) *sub = s;
  return tile;
}

}  // namespace

// An empty text only hides the label and leaves its old text and style in place, so showing the
// same badge again costs just the show(). The colours are written as #rrggbb, which drops any
// alpha they carry. A null badge is ignored.
void setBadge(QLabel* badge, const QString& text, const QColor& fg, const QColor& bg) {
  if (!badge) return;
  if (text.isEmpty()) {
    badge->hide();
    return;
  }
  if (badge->text() != text) badge->setText(text);
  const QString style =
      QStringLiteral(
          "font-size:11px; font-weight:600; padding:1px 8px; border-radius:8px; color:%1; "
          "background:%2;")
          .arg(fg.name(), bg.name());
  if (badge->styleSheet() != style) badge->setStyleSheet(style);
  badge->show();
}

// The constructor tests the result with isValid(); the empty QUrl is not valid, and that is what
// hides the button.
QUrl powerSettingsUrl() {
#if defined(__APPLE__)
  return QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.battery"));
#else
  // Linux desktops have no battery settings pane at a fixed address.
  return QUrl();
#endif
}


// --- Page --------------------------------------------------------------------

BatteryPage::BatteryPage(Deps deps, const PageInput& input, int batteryHours, QWidget* parent)
    : QWidget(parent), deps_(std::move(deps)), input_(input) {
  QVBoxLayout* lay = makeScrollPage(this, 8);
  lay->setContentsMargins(18, 10, 18, 12);

  // 1. Title row.
  auto* head = new QHBoxLayout;
  auto* title = new QLabel(T("nav.battery"));
  title->setProperty("title", true);
  title->setStyleSheet(QStringLiteral("font-size:22px;"));
  head->addWidget(title, 0, Qt::AlignBottom);
  batterySubLine_ = wrapLabel(QString(), "sub");
  batterySubLine_->setObjectName(QStringLiteral("batterySubLine"));
  // Undoes the wrapping so that the line stays on one row beside the title instead of folding.
  batterySubLine_->setWordWrap(false);
  head->addWidget(batterySubLine_, 0, Qt::AlignBottom);
  head->addStretch(1);
  lay->addLayout(head);

  // 2. Verdict box.
  auto* vbox = new QFrame;
  vbox->setObjectName(QStringLiteral("box"));
  auto* vlay = new QHBoxLayout(vbox);
  vlay->setContentsMargins(14, 8, 12, 8);
  vlay->setSpacing(10);
  batteryDot_ = new QLabel;
  batteryDot_->setObjectName(QStringLiteral("batteryDot"));
  // A 10 by 10 square, which the 5px corner radius set in refreshTiles() turns into a circle.
  // Change both together.
  batteryDot_->setFixedSize(10, 10);
  vlay->addWidget(batteryDot_, 0, Qt::AlignTop);
  auto* vcol = new QVBoxLayout;
  vcol->setSpacing(1);
  verdictTitle_ = new QLabel;
  verdictTitle_->setObjectName(QStringLiteral("verdictTitle"));
  verdictTitle_->setStyleSheet(QStringLiteral("font-weight:700; font-size:14px;"));
  vcol->addWidget(verdictTitle_);
  verdictSub_ = subLabel(QString());
  verdictSub_->setObjectName(QStringLiteral("verdictSub"));
  vcol->addWidget(verdictSub_);
  vlay->addLayout(vcol, 1);
  vlay->addWidget(new InfoButton("bat.verdict"), 0, Qt::AlignTop);
  lay->addWidget(vbox);

  // 3. Tiles.
  batteryGrid_ = new QGridLayout;
  batteryGrid_->setObjectName(QStringLiteral("batteryGrid"));
  batteryGrid_->setSpacing(8);
  struct TileSpec {
    const char* key;
    const char* name;  // object-name stem of its labels
    int px;
    QLabel** badge;
  };
  // The order here fixes the indices 0 to 4 that refreshTiles() and layoutBatteryTiles() use for
  // the tiles, values and sub lines. The key serves as both caption text and info button tip. A
  // null badge pointer means the tile has none.
  const TileSpec specs[5] = {{"bat.level", "level", 38, nullptr},
                             {"bat.health", "health", 30, &healthBadge_},
                             {"bat.cycles", "cycles", 18, nullptr},
                             {"bat.temp", "temp", 18, &tempBadge_},
                             {"bat.power", "power", 18, nullptr}};
  for (size_t i = 0; i < 5; ++i) {
    batteryTiles_[i] = batteryTile(specs[i].key, specs[i].key, &batteryValues_[i], &batterySubs_[i],
                                   specs[i].badge, specs[i].px);
    const QString stem = QLatin1String(specs[i].name);
    batteryValues_[i]->setObjectName(stem + QStringLiteral("Value"));
    QLabel* sub = batterySubs_[i];
    sub->setObjectName(stem + QStringLiteral("Sub"));
    sub->setWordWrap(true);
    // Ignored makes the layout disregard the text's own width, so a long sub line wraps instead of
    // widening its column. The minimum of 40 keeps it from being squeezed to nothing.
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sub->setMinimumWidth(40);
    // batteryTile() has filled the badge pointer by now, so it can be followed here.
    if (specs[i].badge) (*specs[i].badge)->setObjectName(stem + QStringLiteral("Badge"));
  }
  // The cast holds because batteryTile() gives its tiles a QVBoxLayout; the same goes for the
  // health tile below.
  auto* levelLay = static_cast<QVBoxLayout*>(batteryTiles_[0]->layout());
  levelBar_ = new QProgressBar;
  levelBar_->setObjectName(QStringLiteral("levelBar"));
  levelBar_->setRange(0, 100);
  levelBar_->setTextVisible(false);
  levelBar_->setFixedHeight(8);
  // The tile's layout holds the caption row at 0, the value row at 1 and the sub line at 2, so
  // inserting at 2 puts the bar between value and sub line. Adding a row in batteryTile() would
  // shift this position.
  levelLay->insertWidget(2, levelBar_);
  // In the wide arrangement this tile spans two grid rows; the stretch takes the extra height so
  // its contents stay at the top.
  levelLay->addStretch(1);

  auto* healthLay = static_cast<QVBoxLayout*>(batteryTiles_[1]->layout());
  healthDaysButton_ = new QPushButton(T("bat.health.days"));
  healthDaysButton_->setObjectName(QStringLiteral("healthDaysButton"));
  healthDaysButton_->setFlat(true);
  healthDaysButton_->setCursor(Qt::PointingHandCursor);
  healthLay->addWidget(healthDaysButton_, 0, Qt::AlignLeft);
  TipRegistry::exempt(healthDaysButton_,
                      QString::fromUtf8("xem theo ng\xC3\xA0y: (i) c\xE1\xBB\xA7" "a \xC3\xB4 s\xE1\xBB\xA9"
                                        "c kh\xE1\xBB\x8F" "e \xC4\x91\xC3\xA3 gi\xE1\xBA\xA3i th\xC3\xAD" "ch"));
  connect(healthDaysButton_, &QPushButton::clicked, this, [this] { onHealthDaysToggled(); });
  healthChart_ = new HistoryChart;
  healthChart_->setObjectName(QStringLiteral("healthChart"));
  healthChart_->setMinimumHeight(150);
  healthChart_->hide();
  healthLay->addWidget(healthChart_);
  healthFileNote_ = wrapLabel(T("file.unread").arg(QLatin1String("pin.csv")), "sub", Qt::PlainText);
  healthFileNote_->setObjectName(QStringLiteral("healthFileNote"));
  healthFileNote_->hide();
  healthLay->addWidget(healthFileNote_);
  lay->addLayout(batteryGrid_);

  // 4. Battery trace.
  auto* extra = new QWidget;
  auto* extraLay = new QHBoxLayout(extra);
  extraLay->setContentsMargins(0, 0, 0, 0);
  extraLay->addWidget(new InfoButton("bat.ecg"));
  auto* chips = new QHBoxLayout;
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(4);
  auto* group = new QButtonGroup(extra);
  group->setExclusive(true);
  const QString chipReason = QString::fromUtf8(
      "ch\xE1\xBB\x8Dn kho\xE1\xBA\xA3ng gi\xE1\xBB\x9D: (i) \xE1\xBB\x9F ti\xC3\xAAu \xC4\x91\xE1"
      "\xBB\x81 \xC4\x91\xC3\xA3 gi\xE1\xBA\xA3i th\xC3\xAD" "ch");
  for (const auto& c : {std::pair<const char*, int>{"ov.h1", 1}, {"ov.h24", 24}}) {
    auto* chip = new QPushButton(T(c.first));
    chip->setObjectName(QStringLiteral("chip%1h").arg(c.second));
    chip->setProperty("chip", true);
    chip->setCheckable(true);
    group->addButton(chip);
    // setChecked() does not emit clicked(), so choosing the starting chip sends no
    // batteryHoursChosen. A value other than 1 or 24 leaves both chips unchecked.
    chip->setChecked(batteryHours == c.second);
    TipRegistry::exempt(chip, chipReason);
    // Copied so that the handler holds its own value; the loop variable is gone by the time a
    // click arrives.
    const int hours = c.second;
    connect(chip, &QPushButton::clicked, this, [this, hours] { emit batteryHoursChosen(hours); });
    chips->addWidget(chip);
  }
  auto* week = new QPushButton(T("ov.d7"));
  week->setObjectName(QStringLiteral("chip7d"));
  week->setProperty("chip", true);
  week->setEnabled(false);
  chips->addWidget(withInfo(week, "d7"));
  extraLay->addLayout(chips);

  QVBoxLayout* ecgBody = nullptr;
  QFrame* ecgBox = makeBox(T("bat.ecg.title"), &ecgBody, extra);
  batteryChart_ = new BatteryChart;
  batteryChart_->setObjectName(QStringLiteral("batteryChart"));
  batteryChart_->emptyText = T("bat.ecg.empty");
  batteryChart_->setMinimumHeight(140);
  ecgBody->addWidget(batteryChart_);
  ecgBody->addWidget(subLabel(T("bat.ecg.legend")));
  lay->addWidget(ecgBox);

  // 5. Calibration card and advice.
  batteryBottomRow_ = new QBoxLayout(QBoxLayout::LeftToRight);
  batteryBottomRow_->setObjectName(QStringLiteral("batteryBottomRow"));
  batteryBottomRow_->setSpacing(8);
  calCard_ = new CalibrationCard;
  // Both requests are passed on unchanged; the page itself starts and cancels nothing.
  connect(calCard_, &CalibrationCard::startRequested, this, &BatteryPage::calibrationStartRequested);
  connect(calCard_, &CalibrationCard::cancelRequested, this, &BatteryPage::calibrationCancelRequested);
  batteryBottomRow_->addWidget(calCard_, 1);

  QVBoxLayout* advBody = nullptr;
  QFrame* advBox = makeBox(T("bat.adv"), &advBody, new InfoButton("bat.adv"));
  adviceLabel_ = new QLabel;
  adviceLabel_->setObjectName(QStringLiteral("adviceLabel"));
  adviceLabel_->setWordWrap(true);
  advBody->addWidget(adviceLabel_);
  advBody->addWidget(subLabel(T("bat.adv.note")));
  auto* powerRow = new QHBoxLayout;
  powerButton_ = new QPushButton(T("open.power"));
  powerButton_->setObjectName(QStringLiteral("powerButton"));
  // Where the system has no battery pane the button would do nothing.
  powerButton_->setVisible(powerSettingsUrl().isValid());
  connect(powerButton_, &QPushButton::clicked, this, &BatteryPage::powerSettingsRequested);
  TipRegistry::exempt(powerButton_,
                      QString::fromUtf8("m\xE1\xBB\x9F c\xC3\xA0i \xC4\x91\xE1\xBA\xB7t ngu\xE1\xBB\x93n: (i) \xE1\xBB\x9F "
                                        "ti\xC3\xAAu \xC4\x91\xE1\xBB\x81 l\xE1\xBB\x9Di khuy\xC3\xAAn \xC4\x91\xC3\xA3 "
                                        "gi\xE1\xBA\xA3i th\xC3\xAD" "ch"));
  powerRow->addWidget(powerButton_);
  powerRow->addStretch(1);
  advBody->addLayout(powerRow);
  advBody->addStretch(1);
  batteryBottomRow_->addWidget(advBox, 1);
  lay->addLayout(batteryBottomRow_);

  // 6.
  lay->addStretch(1);

  // The tiles get their place and their parent here, which also needs the bottom row to exist
  // already. The refresh comes last because it writes to widgets created throughout the
  // constructor.
  layoutBatteryTiles(false);
  refresh(input_);
}

BatteryPage::~BatteryPage() = default;

// Can be called repeatedly and in either mode: it takes the tiles out of the grid and places them
// afresh, without creating or deleting any.
void BatteryPage::layoutBatteryTiles(bool narrowMode) {
  // removeWidget() only detaches the tile from the layout, and does nothing on the first call,
  // when no tile has been placed yet.
  for (QFrame* tile : batteryTiles_) batteryGrid_->removeWidget(tile);
  // A column with a stretch claims width even when empty. Going from wide to narrow without this
  // reset, columns 2 and 3 would keep stretch 2 each against 1 each for columns 0 and 1, up to 4/6
  // of the width for nothing.
  for (int c = 0; c < 4; ++c) batteryGrid_->setColumnStretch(c, 0);
  if (!narrowMode) {
    // Wide: level fills column 0 over both rows, health spans the other three columns on top, and
    // cycles, temperature and power share the row below. The four equal stretches give each column
    // the same share.
    batteryGrid_->addWidget(batteryTiles_[0], 0, 0, 2, 1);
    batteryGrid_->addWidget(batteryTiles_[1], 0, 1, 1, 3);
    batteryGrid_->addWidget(batteryTiles_[2], 1, 1);
    batteryGrid_->addWidget(batteryTiles_[3], 1, 2);
    batteryGrid_->addWidget(batteryTiles_[4], 1, 3);
    for (int c = 0; c < 4; ++c) batteryGrid_->setColumnStretch(c, 2);
  } else {
    // Narrow: level and health each take a full row, cycles and temperature sit side by side, and
    // power takes the full last row.
    batteryGrid_->addWidget(batteryTiles_[0], 0, 0, 1, 2);
    batteryGrid_->addWidget(batteryTiles_[1], 1, 0, 1, 2);
    batteryGrid_->addWidget(batteryTiles_[2], 2, 0);
    batteryGrid_->addWidget(batteryTiles_[3], 2, 1);
    batteryGrid_->addWidget(batteryTiles_[4], 3, 0, 1, 2);
    batteryGrid_->setColumnStretch(0, 1);
    batteryGrid_->setColumnStretch(1, 1);
  }
  batteryBottomRow_->setDirection(narrowMode ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void BatteryPage::refresh(const PageInput& input) {
  // Stored first, since the helpers called below read input_ rather than the argument.
  input_ = input;
  // The chart paints from its own palette copy; the reload that also sets
  // it is skipped while the history file is unchanged.
  const Palette& was = healthChart_->palette;
  // `was` refers to the chart's own palette, so the comparison must come before the assignment
  // below, which would make both sides equal.
  const bool repaint = was.accent != input_.palette.accent || was.subtle != input_.palette.subtle ||
                       was.muted != input_.palette.muted;
  healthChart_->palette = input_.palette;
  if (repaint) healthChart_->update();

  const std::int64_t ms = deps_.wallMs ? deps_.wallMs() : QDateTime::currentMSecsSinceEpoch();
  // Runs before refreshTiles() so that the texts are built from the trend of this reload. The
  // clock gives milliseconds and the reload counts seconds.
  reloadHealth(ms / 1000);
  // Runs without a view too; the card is then handed a null view pointer.
  refreshCalibration();
  if (input_.view) refreshTiles();
}

// batteryTexts() decides all wording, colours and visibility from the battery reading, the active
// alerts and the health trend; this method only copies the results into the widgets, whose indices
// follow the tile order set in the constructor.
void BatteryPage::refreshTiles() {
  if (!input_.view) return;
  const Palette& pal = input_.palette;
  const BatteryTexts t =
      batteryTexts(input_.snapshot().battery, input_.view->activeAlerts, healthTrend_, pal);

  setTextIfChanged(batterySubLine_, t.subLine);
  setTextIfChanged(verdictTitle_, t.verdictTitle);
  setTextIfChanged(verdictSub_, t.verdictSub);
  setStyleIfChanged(batteryDot_, QStringLiteral("background:%1; border-radius:5px;").arg(t.dot.name()));

  setTextIfChanged(batteryValues_[0], t.levelValue);
  setTextIfChanged(batterySubs_[0], t.levelSub);
  if (levelBar_->value() != t.levelBar) levelBar_->setValue(t.levelBar);
  setStyleIfChanged(levelBar_, QStringLiteral("QProgressBar{background:%1; border:none; "
                                              "border-radius:4px;} QProgressBar::chunk{"
                                              "background:%2; border-radius:4px;}")
                                   .arg(pal.border.name(), t.levelChunk.name()));
  // isHidden() reports the widget's own hidden flag. isVisible() would also be false while the
  // page is off screen, and so would make the bar look changed when it is not.
  if (!levelBar_->isHidden() != t.levelBarVisible) levelBar_->setVisible(t.levelBarVisible);

  setTextIfChanged(batteryValues_[1], t.healthValue);
  setTextIfChanged(batterySubs_[1], t.healthSub);
  setBadge(healthBadge_, t.healthBadge, t.healthFg, t.healthBg);
  if (!healthDaysButton_->isHidden() != t.healthDaysVisible)
    healthDaysButton_->setVisible(t.healthDaysVisible);

  setTextIfChanged(batteryValues_[2], t.cyclesValue);
  setTextIfChanged(batterySubs_[2], t.cyclesSub);

  setTextIfChanged(batteryValues_[3], t.tempValue);
  setTextIfChanged(batterySubs_[3], t.tempSub);
  setBadge(tempBadge_, t.tempBadge, t.tempFg, t.tempBg);

  setTextIfChanged(batteryValues_[4], t.powerValue);
  setTextIfChanged(batterySubs_[4], t.powerSub);

  setTextIfChanged(adviceLabel_, t.advice);
}

void BatteryPage::refreshCalibration() {
  calCard_->refresh(input_.view.get(), input_.palette, input_.snapshot().battery.present);
}

void BatteryPage::onHealthDaysToggled() {
  // The chart's own hidden flag is the only record of whether it is open, and the button text
  // follows from it.
  const bool show = healthChart_->isHidden();
  healthChart_->setVisible(show);
  healthDaysButton_->setText(T(show ? "bat.health.hide" : "bat.health.days"));
  // Reads the file regardless of the one-minute limit, so an opened chart is current. The trend
  // and the recorded file size and time are left alone, so the next due reload still notices a
  // changed file.
  if (show) loadHealth();
}

void BatteryPage::reloadHealth(std::int64_t now) {
  // A clock set back makes the age negative, which counts as due.
  const std::int64_t age = now - healthLoadedAt_;
  // With a last load at 1000, a call at 1059 has age 59 and returns, while one at 1060 is due.
  // Before the first load the stored time is 0, so the age is huge and the reload runs.
  if (age >= 0 && age < 60) return;
  // Set before the file is looked at, so finding it unchanged also starts a new minute.
  healthLoadedAt_ = now;
  // Parsing the whole file each minute is wasted while it is unchanged.
  const QFileInfo file(QString::fromStdString(deps_.historyPath));
  // A missing file counts as size -2, distinct from the -1 that means nothing was loaded yet. The
  // first reload therefore runs even without a file, and later ones skip until the file appears.
  const std::int64_t size = file.exists() ? file.size() : -2;
  const std::int64_t mtime = file.exists() ? file.lastModified().toMSecsSinceEpoch() : 0;
  if (size == healthFileSize_ && mtime == healthFileMtimeMs_) return;
  healthFileSize_ = size;
  healthFileMtimeMs_ = mtime;
  loadHealth();
  // The trend comes from the points loadHealth() has just put into the chart, so the order matters
  // and the chart is filled even while hidden.
  healthTrend_ = healthDrop(healthChart_->points);
}

// Both resets are needed: the zero time gets past the one-minute limit, and size -1 matches
// neither a real size nor the -2 of a missing file, so the unchanged-file test cannot stop the
// reload. Nothing is read until the next refresh.
void BatteryPage::historyChanged() {
  healthLoadedAt_ = 0;
  healthFileSize_ = -1;
}

// Replaces the chart's points with what the file holds now and shows or hides the note to match.
// It neither opens the chart nor updates the trend; reloadHealth() does the latter.
void BatteryPage::loadHealth() {
  History history;
  history.path = deps_.historyPath;
  const HistoryData data = history.loadData();
  healthFileNote_->setVisible(data.readFailed);
  healthChart_->points = data.points;
  healthChart_->palette = input_.palette;
  healthChart_->update();
}

}  // namespace vl
