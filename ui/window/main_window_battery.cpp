// The battery page: verdict, five tiles, the battery trace, the calibration
// card and the advice box, plus the health-history chart under the health
// tile.

#include <QButtonGroup>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "engine/service.h"
#include "ui/common/battery_chart.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/window/battery_page.h"
#include "ui/window/history_chart.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

void setStyleIfChanged(QWidget* w, const QString& style) {
  if (w && w->styleSheet() != style) w->setStyleSheet(style);
}

QLabel* subLabel(const QString& text) {
  QLabel* l = wrapLabel(text, "sub");
  return l;
}

}  // namespace

QWidget* MainWindow::pageBattery() {
  // The new chart starts empty: the next refresh loads the day history.
  healthLoadedAt = 0;
  healthFileSize = -1;

  auto* page = new QWidget;
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(18, 10, 18, 12);
  lay->setSpacing(8);

  // 1. Title row.
  auto* head = new QHBoxLayout;
  auto* title = new QLabel(T("nav.battery"));
  title->setProperty("title", true);
  title->setStyleSheet(QStringLiteral("font-size:22px;"));
  head->addWidget(title, 0, Qt::AlignBottom);
  batterySubLine = wrapLabel(QString(), "sub");
  batterySubLine->setWordWrap(false);
  head->addWidget(batterySubLine, 0, Qt::AlignBottom);
  head->addStretch(1);
  lay->addLayout(head);

  // 2. Verdict box.
  auto* vbox = new QFrame;
  vbox->setObjectName(QStringLiteral("box"));
  auto* vlay = new QHBoxLayout(vbox);
  vlay->setContentsMargins(14, 8, 12, 8);
  vlay->setSpacing(10);
  batteryDot = new QLabel;
  batteryDot->setFixedSize(10, 10);
  vlay->addWidget(batteryDot, 0, Qt::AlignTop);
  auto* vcol = new QVBoxLayout;
  vcol->setSpacing(1);
  verdictTitle = new QLabel;
  verdictTitle->setStyleSheet(QStringLiteral("font-weight:700; font-size:14px;"));
  vcol->addWidget(verdictTitle);
  verdictSub = subLabel(QString());
  vcol->addWidget(verdictSub);
  vlay->addLayout(vcol, 1);
  vlay->addWidget(new InfoButton("bat.verdict"), 0, Qt::AlignTop);
  lay->addWidget(vbox);

  // 3. Tiles.
  batteryGrid = new QGridLayout;
  batteryGrid->setSpacing(8);
  struct TileSpec {
    const char* key;
    int px;
    QLabel** badge;
  };
  const TileSpec specs[5] = {{"bat.level", 38, nullptr},
                             {"bat.health", 30, &healthBadge},
                             {"bat.cycles", 18, nullptr},
                             {"bat.temp", 18, &tempBadge},
                             {"bat.power", 18, nullptr}};
  for (size_t i = 0; i < 5; ++i) {
    batteryTiles[i] = batteryTile(specs[i].key, specs[i].key, &batteryValues[i], &batterySubs[i],
                                  specs[i].badge, specs[i].px);
    QLabel* sub = batterySubs[i];
    sub->setWordWrap(true);
    sub->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    sub->setMinimumWidth(40);
  }
  auto* levelLay = static_cast<QVBoxLayout*>(batteryTiles[0]->layout());
  levelBar = new QProgressBar;
  levelBar->setRange(0, 100);
  levelBar->setTextVisible(false);
  levelBar->setFixedHeight(8);
  levelLay->insertWidget(2, levelBar);
  levelLay->addStretch(1);

  auto* healthLay = static_cast<QVBoxLayout*>(batteryTiles[1]->layout());
  healthDaysButton = new QPushButton(T("bat.health.days"));
  healthDaysButton->setFlat(true);
  healthDaysButton->setCursor(Qt::PointingHandCursor);
  healthLay->addWidget(healthDaysButton, 0, Qt::AlignLeft);
  connect(healthDaysButton, &QPushButton::clicked, this, [this] { onHealthDaysToggled(); });
  healthChart = new HistoryChart;
  healthChart->setMinimumHeight(150);
  healthChart->hide();
  healthLay->addWidget(healthChart);
  healthFileNote = wrapLabel(T("file.unread").arg(QLatin1String("pin.csv")), "sub", Qt::PlainText);
  healthFileNote->hide();
  healthLay->addWidget(healthFileNote);
  layoutBatteryTiles(false);
  lay->addLayout(batteryGrid);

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
    chip->setProperty("chip", true);
    chip->setCheckable(true);
    group->addButton(chip);
    chip->setChecked(batteryHours == c.second);
    TipRegistry::exempt(chip, chipReason);
    const int hours = c.second;
    connect(chip, &QPushButton::clicked, this, [this, hours] {
      batteryHours = hours;
      updateGraphs();
    });
    chips->addWidget(chip);
  }
  auto* week = new QPushButton(T("ov.d7"));
  week->setProperty("chip", true);
  week->setEnabled(false);
  chips->addWidget(withInfo(week, "d7"));
  extraLay->addLayout(chips);

  QVBoxLayout* ecgBody = nullptr;
  QFrame* ecgBox = makeBox(T("bat.ecg.title"), &ecgBody, extra);
  batteryChart = new BatteryChart;
  batteryChart->emptyText = T("bat.ecg.empty");
  batteryChart->setMinimumHeight(140);
  ecgBody->addWidget(batteryChart);
  ecgBody->addWidget(subLabel(T("bat.ecg.legend")));
  lay->addWidget(ecgBox);

  // 5. Calibration card and advice.
  batteryBottomRow = new QBoxLayout(QBoxLayout::LeftToRight);
  batteryBottomRow->setSpacing(8);

  QVBoxLayout* calBody = nullptr;
  QFrame* calBox = makeBox(T("cal.title"), &calBody, new InfoButton("bat.cal"));
  calTitle = new QLabel;
  calTitle->setStyleSheet(QStringLiteral("font-weight:700;"));
  calBody->addWidget(calTitle);
  calBody->addWidget(subLabel(T("bat.cal.note")));
  auto* stepsRow = new QHBoxLayout;
  calStepsButton = new QPushButton(T("bat.cal.steps"));
  stepsRow->addWidget(calStepsButton);
  stepsRow->addStretch(1);
  calBody->addLayout(stepsRow);
  calPanel = new QWidget;
  auto* panelLay = new QVBoxLayout(calPanel);
  panelLay->setContentsMargins(0, 0, 0, 0);
  panelLay->setSpacing(4);
  for (size_t i = 0; i < calSteps.size(); ++i) {
    const QByteArray key = "cal.s" + QByteArray::number(static_cast<int>(i) + 1);
    auto* step = new QLabel(QString::number(i + 1) + QStringLiteral(". ") + T(key.constData()));
    step->setWordWrap(true);
    panelLay->addWidget(step);
    calSteps[i] = step;
  }
  calNote = wrapLabel(QString(), "sub");
  panelLay->addWidget(calNote);
  auto* calButtons = new QHBoxLayout;
  calStart = new QPushButton(T("cal.start"));
  calStart->setProperty("primary", true);
  calCancel = new QPushButton(T("cal.cancel"));
  calButtons->addWidget(calStart);
  calButtons->addWidget(calCancel);
  calButtons->addStretch(1);
  panelLay->addLayout(calButtons);
  calPanel->hide();
  calBody->addWidget(calPanel);
  calBody->addStretch(1);
  connect(calStepsButton, &QPushButton::clicked, this, [this] {
    const bool open = calPanel->isHidden();
    calPanel->setVisible(open);
    calStepsButton->setText(T(open ? "bat.cal.hide" : "bat.cal.steps"));
  });
  connect(calStart, &QPushButton::clicked, this, [this] {
    if (service) service->calibrationStart();
  });
  connect(calCancel, &QPushButton::clicked, this, [this] {
    if (service) service->calibrationCancel();
  });
  batteryBottomRow->addWidget(calBox, 1);

  QVBoxLayout* advBody = nullptr;
  QFrame* advBox = makeBox(T("bat.adv"), &advBody, new InfoButton("bat.adv"));
  adviceLabel = new QLabel;
  adviceLabel->setWordWrap(true);
  advBody->addWidget(adviceLabel);
  advBody->addWidget(subLabel(T("bat.adv.note")));
  auto* powerRow = new QHBoxLayout;
  powerButton = new QPushButton(T("open.power"));
  const QUrl pane = powerSettingsUrl();
  // Where the system has no battery pane the button would do nothing.
  powerButton->setVisible(pane.isValid());
  connect(powerButton, &QPushButton::clicked, this, [pane] {
    // A pane that does not open changes nothing else.
    QDesktopServices::openUrl(pane);
  });
  powerRow->addWidget(powerButton);
  powerRow->addStretch(1);
  advBody->addLayout(powerRow);
  advBody->addStretch(1);
  batteryBottomRow->addWidget(advBox, 1);
  lay->addLayout(batteryBottomRow);

  // 6.
  lay->addStretch(1);
  return makeScrollArea(page);
}

void MainWindow::layoutBatteryTiles(bool narrowMode) {
  if (!batteryGrid) return;
  for (QFrame* tile : batteryTiles)
    if (tile) batteryGrid->removeWidget(tile);
  for (int c = 0; c < 4; ++c) batteryGrid->setColumnStretch(c, 0);
  if (!narrowMode) {
    batteryGrid->addWidget(batteryTiles[0], 0, 0, 2, 1);
    batteryGrid->addWidget(batteryTiles[1], 0, 1, 1, 3);
    batteryGrid->addWidget(batteryTiles[2], 1, 1);
    batteryGrid->addWidget(batteryTiles[3], 1, 2);
    batteryGrid->addWidget(batteryTiles[4], 1, 3);
    for (int c = 0; c < 4; ++c) batteryGrid->setColumnStretch(c, 2);
  } else {
    batteryGrid->addWidget(batteryTiles[0], 0, 0, 1, 2);
    batteryGrid->addWidget(batteryTiles[1], 1, 0, 1, 2);
    batteryGrid->addWidget(batteryTiles[2], 2, 0);
    batteryGrid->addWidget(batteryTiles[3], 2, 1);
    batteryGrid->addWidget(batteryTiles[4], 3, 0, 1, 2);
    batteryGrid->setColumnStretch(0, 1);
    batteryGrid->setColumnStretch(1, 1);
  }
  if (batteryBottomRow)
    batteryBottomRow->setDirection(narrowMode ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void MainWindow::refreshBattery() {
  if (!verdictTitle || !hasView) return;
  static const std::vector<Alert> kNone;
  const BatteryTexts t =
      batteryTexts(snap.battery, view ? view->activeAlerts : kNone, healthTrend, currentPalette);

  setTextIfChanged(batterySubLine, t.subLine);
  setTextIfChanged(verdictTitle, t.verdictTitle);
  setTextIfChanged(verdictSub, t.verdictSub);
  setStyleIfChanged(batteryDot,
                    QStringLiteral("background:%1; border-radius:5px;").arg(t.dot.name()));

  setTextIfChanged(batteryValues[0], t.levelValue);
  setTextIfChanged(batterySubs[0], t.levelSub);
  if (levelBar) {
    if (levelBar->value() != t.levelBar) levelBar->setValue(t.levelBar);
    setStyleIfChanged(levelBar, QStringLiteral("QProgressBar{background:%1; border:none; "
                                               "border-radius:4px;} QProgressBar::chunk{"
                                               "background:%2; border-radius:4px;}")
                                    .arg(currentPalette.border.name(), t.levelChunk.name()));
    if (!levelBar->isHidden() != t.levelBarVisible)
      levelBar->setVisible(t.levelBarVisible);
  }

  setTextIfChanged(batteryValues[1], t.healthValue);
  setTextIfChanged(batterySubs[1], t.healthSub);
  setBadge(healthBadge, t.healthBadge, t.healthFg, t.healthBg);
  if (healthDaysButton &&
      !healthDaysButton->isHidden() != t.healthDaysVisible)
    healthDaysButton->setVisible(t.healthDaysVisible);

  setTextIfChanged(batteryValues[2], t.cyclesValue);
  setTextIfChanged(batterySubs[2], t.cyclesSub);

  setTextIfChanged(batteryValues[3], t.tempValue);
  setTextIfChanged(batterySubs[3], t.tempSub);
  setBadge(tempBadge, t.tempBadge, t.tempFg, t.tempBg);

  setTextIfChanged(batteryValues[4], t.powerValue);
  setTextIfChanged(batterySubs[4], t.powerSub);

  setTextIfChanged(adviceLabel, t.advice);
}

void MainWindow::refreshCalibration() {
  if (!calNote) return;
  const CalibrationTexts c = calibrationTexts(view.get(), currentPalette);
  for (size_t i = 0; i < calSteps.size(); ++i) setStyleIfChanged(calSteps[i], c.stepStyles[i]);
  calStart->hide();
  calCancel->setVisible(c.running);
  setTextIfChanged(calNote, c.note);
  calNote->setVisible(!c.note.isEmpty());
  setTextIfChanged(calTitle, c.title);
  setStyleIfChanged(calTitle, c.titleStyle);
  if (c.running && calPanel->isHidden()) {
    calPanel->show();
    calStepsButton->setText(T("bat.cal.hide"));
  }
  calStart->setEnabled(snap.battery.present);
}

void MainWindow::onHealthDaysToggled() {
  if (!healthChart || !healthDaysButton) return;
  const bool show = healthChart->isHidden();
  healthChart->setVisible(show);
  healthDaysButton->setText(T(show ? "bat.health.hide" : "bat.health.days"));
  if (!show) return;
  const HistoryData data = history.loadData();
  if (healthFileNote) healthFileNote->setVisible(data.readFailed);
  healthChart->points = data.points;
  healthChart->palette = currentPalette;
  healthChart->update();
}

void MainWindow::reloadHealth(std::int64_t now) {
  if (!healthChart) return;
  // A clock set back makes the age negative, which counts as due.
  const std::int64_t age = now - healthLoadedAt;
  if (age >= 0 && age < 60) return;
  healthLoadedAt = now;
  // Parsing the whole file each minute is wasted while it is unchanged.
  const QFileInfo file(QString::fromStdString(history.path));
  const std::int64_t size = file.exists() ? file.size() : -2;
  const std::int64_t mtime = file.exists() ? file.lastModified().toMSecsSinceEpoch() : 0;
  if (size == healthFileSize && mtime == healthFileMtimeMs) return;
  healthFileSize = size;
  healthFileMtimeMs = mtime;
  const HistoryData data = history.loadData();
  if (healthFileNote) healthFileNote->setVisible(data.readFailed);
  healthChart->points = data.points;
  healthChart->palette = currentPalette;
  healthChart->update();
  healthTrend = healthDrop(healthChart->points);
}

}  // namespace vl
