// The care page: the read-only disk check and its last result, the
// optimisation tile, memory in use with the heaviest apps, one
// recommendation and the maintenance history.

#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/common/tip_registry.h"
#include "ui/window/app_icons.h"
#include "ui/window/care_page.h"
#include "ui/window/machine_page.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {

constexpr qint64 kOldCheckSeconds = 91LL * 86400;  // 7,862,400

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

QLabel* boldLabel(const QString& text) {
  auto* l = new QLabel(text);
  l->setStyleSheet(QStringLiteral("font-weight:700;"));
  return l;
}

QLabel* statusLabel() {
  auto* l = new QLabel;
  l->setTextFormat(Qt::RichText);  // dot and HTML-escaped text
  l->setStyleSheet(QStringLiteral("font-size:15px; font-weight:700;"));
  return l;
}

QLabel* smallSub(const QString& text = QString()) {
  QLabel* l = wrapLabel(text, "sub", Qt::PlainText);
  l->setStyleSheet(QStringLiteral("font-size:11px;"));
  return l;
}

QFrame* newTile(const QMargins& margins, int spacing, QVBoxLayout** layout) {
  auto* tile = new QFrame;
  tile->setObjectName(QStringLiteral("tile"));
  auto* lay = new QVBoxLayout(tile);
  lay->setContentsMargins(margins);
  lay->setSpacing(spacing);
  *layout = lay;
  return tile;
}

QHBoxLayout* tileHeader(const QString& title, const char* tipKey) {
  auto* head = new QHBoxLayout;
  head->addWidget(boldLabel(title));
  head->addStretch(1);
  head->addWidget(new InfoButton(tipKey));
  return head;
}

QString gbOne(double bytes) { return num(bytes / 1e9, 1); }

// Runs the trim off the GUI thread and hands the result back as a queued
// call; the window may be gone by then, so it is held by a guarded pointer
// that is only read on the GUI thread.
void memTrimWorker(MainWindow* window) {
  QPointer<MainWindow> target(window);
  QThread* worker = QThread::create([target] {
    const MemTrimResult result = trimMemoryNow();
    QMetaObject::invokeMethod(
        qApp, [target, result] {
          if (target) target->onMemTrimResult(result);
        },
        Qt::QueuedConnection);
  });
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
  worker->start();
}

}  // namespace

// --- Free pieces -------------------------------------------------------------

QString dotText(const QColor& colour, const QString& text) {
  return QStringLiteral("<span style='color:%1'>●</span> %2")
      .arg(colour.name(), text.toHtmlEscaped());
}

void setCareStatus(MainWindow* window, int tile, const QString& text, const QColor& colour) {
  if (!window || tile < 0 || tile > 1) return;
  setTextIfChanged(window->careStatus[static_cast<size_t>(tile)], dotText(colour, text));
}

QString dateText(qint64 unixSeconds) {
  // Digits of the C locale: the format is fixed whatever the system locale.
  return QLocale::c().toString(QDateTime::fromSecsSinceEpoch(unixSeconds),
                               QStringLiteral("dd/MM/yyyy"));
}

bool isDiskToolOrSelf(const AppLoad& app) {
  const QString name = QString::fromStdString(app.name).toLower();
  for (const char* prefix : {"chkdsk", "defrag", "diskutil", "velmora"})
    if (name.startsWith(QLatin1String(prefix))) return true;
  return false;
}

QString memRecordText(qint64 megabytes) {
  if (megabytes < 1000) return num(static_cast<double>(megabytes), 0) + QStringLiteral(" MB");
  return num(static_cast<double>(megabytes) * 1048576.0 / 1e9, 1) + QStringLiteral(" GB");
}

QString careRecommendation(const CareRecoInput& in) {
  const auto memRule = [&in] {
    if (in.memHigh && !in.topMemNames.isEmpty())
      return T("care.reco.mem").arg(in.topMemNames.join(T("care.reco.mem.or")));
    return T("care.reco.none");
  };
  const auto full = [&in] { return T("care.reco.full").arg(num(in.diskPercent, 0)); };
  if (!in.hasLastCheck) {
    if (in.diskPercent >= 90) return full();
    if (in.checkSupported) return T("care.reco.never");
    return memRule();
  }
  if (in.lastCheck.result == MaintResult::Issues) return T("care.reco.issues");
  if (in.diskPercent >= 90) return full();
  // A clock set back makes the age negative; that is not "old".
  const qint64 age = in.now - in.lastCheck.at;
  if (age >= kOldCheckSeconds) return T("care.reco.old").arg(num(static_cast<double>(age / 86400), 0));
  return memRule();
}

// --- Page --------------------------------------------------------------------

QWidget* MainWindow::pageCare() {
  auto* page = new QWidget;
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(18, 8, 18, 8);
  lay->setSpacing(8);

  auto* headRow = new QHBoxLayout;
  headRow->setSpacing(10);
  auto* title = new QLabel(T("nav.care"));
  title->setProperty("title", true);
  title->setStyleSheet(QStringLiteral("font-size:22px;"));
  headRow->addWidget(title);
  headRow->addWidget(wrapLabel(T("care.sub"), "sub"), 1);
  lay->addLayout(headRow);
  QLabel* line = wrapLabel(T("care.line"), "sub");
  line->setStyleSheet(QStringLiteral(
      "font-family:'Source Serif 4','Georgia',serif; font-style:italic; font-size:13px;"));
  lay->addWidget(line);

  // The runner of the previous build goes with its page.
  if (maintenance) {
    disconnect(maintenance, nullptr, this, nullptr);
    maintenance->deleteLater();
  }
  maintenance = new Maintenance(this);
  connect(maintenance, &Maintenance::changed, this, &MainWindow::onMaintenanceChanged);
  connect(maintenance, &Maintenance::progress, this, &MainWindow::onMaintenanceProgress);

  // Task tiles.
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  const char* tileKeys[2] = {"care.check", "care.opt"};
  const char* goKeys[2] = {"care.check.go", "care.opt.go"};
  for (int t = 0; t < 2; ++t) {
    QVBoxLayout* tl = nullptr;
    QFrame* tile = newTile(QMargins(12, 8, 10, 8), 4, &tl);
    tl->addLayout(tileHeader(T(tileKeys[t]), tileKeys[t]));
    careStatus[static_cast<size_t>(t)] = statusLabel();
    tl->addWidget(careStatus[static_cast<size_t>(t)]);
    careDetail[static_cast<size_t>(t)] = smallSub();
    tl->addWidget(careDetail[static_cast<size_t>(t)]);
    if (t == 0) {
      checkProgress = new QProgressBar;
      checkProgress->setRange(0, 100);
      checkProgress->setTextVisible(false);
      checkProgress->setFixedHeight(8);
      checkProgress->hide();
      tl->addWidget(checkProgress);
    }
    auto* buttons = new QHBoxLayout;
    auto* run = new QPushButton(T(goKeys[t]));
    run->setCursor(Qt::PointingHandCursor);
    TipRegistry::exempt(run, QString::fromUtf8("nút chạy: (i) cạnh tên thẻ đã giải thích việc này"));
    const MaintKind kind = t == 0 ? MaintKind::Check : MaintKind::Optimize;
    connect(run, &QPushButton::clicked, this, [this, kind] { runMaintenance(kind); });
    careRun[static_cast<size_t>(t)] = run;
    buttons->addWidget(run);
    if (t == 0) {
      checkStop = new QPushButton(T("care.stop"));
      checkStop->hide();
      TipRegistry::exempt(checkStop,
                          QString::fromUtf8("nút Dừng: (i) cạnh tên thẻ đã giải thích"));
      connect(checkStop, &QPushButton::clicked, this, [this] {
        if (maintenance) maintenance->cancel();
      });
      buttons->addWidget(checkStop);
    }
    buttons->addStretch(1);
    tl->addLayout(buttons);
    tl->addStretch(1);
    grid->addWidget(tile, 0, t);
    grid->setColumnStretch(t, 1);
  }
  lay->addLayout(grid);

  // Memory tile.
  const bool canTrim = memTrimSupported();
  {
    QVBoxLayout* tl = nullptr;
    QFrame* tile = newTile(QMargins(12, 8, 10, 8), 4, &tl);
    tl->addLayout(tileHeader(T("care.mem"), canTrim ? "care.mem.win" : "care.mem.other"));
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* left = new QVBoxLayout;
    left->setSpacing(3);
    memStatus = statusLabel();
    left->addWidget(memStatus);
    memDetail = smallSub();
    left->addWidget(memDetail);
    memBar = new QProgressBar;
    memBar->setRange(0, 100);
    memBar->setTextVisible(false);
    memBar->setFixedHeight(8);
    left->addWidget(memBar);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(smallSub(T(canTrim ? "care.mem.short.win" : "care.mem.short.other")));
    trimButton = nullptr;
    if (canTrim) {
      trimButton = new QPushButton(T("care.mem.go"));
      trimButton->setCursor(Qt::PointingHandCursor);
      TipRegistry::exempt(trimButton,
                          QString::fromUtf8("nút thu gọn: (i) cạnh tên thẻ đã giải thích"));
      connect(trimButton, &QPushButton::clicked, this, &MainWindow::runMemTrim);
      right->addWidget(trimButton);
    }
    right->addStretch(1);
    row->addLayout(left, 1);
    row->addLayout(right, 1);
    tl->addLayout(row);
    auto* appsRow = new QHBoxLayout;
    appsRow->setSpacing(6);
    heavyApps = wrapLabel(QString(), "sub", Qt::RichText);  // names are escaped
    heavyApps->setStyleSheet(QStringLiteral("font-size:11px;"));
    appsRow->addWidget(heavyApps, 1);
    procsLink = new QPushButton(T("care.mem.procs"));
    procsLink->setFlat(true);
    procsLink->setCursor(Qt::PointingHandCursor);
    procsLink->setStyleSheet(
        QStringLiteral("border:none; text-align:left; font-size:11px; font-weight:700;"));
    TipRegistry::exempt(procsLink,
                        QString::fromUtf8("liên kết sang Tổng quan, nơi có bảng ứng dụng"));
    connect(procsLink, &QPushButton::clicked, this, [this] { goTo(0); });
    appsRow->addWidget(procsLink);
    tl->addLayout(appsRow);
    lay->addWidget(tile);
  }

  // Recommendation tile.
  {
    QVBoxLayout* tl = nullptr;
    QFrame* tile = newTile(QMargins(12, 8, 10, 8), 2, &tl);
    tl->addLayout(tileHeader(T("care.reco"), "care.reco"));
    recoLabel = wrapLabel(QString(), "sub", Qt::PlainText);  // may name apps
    tl->addWidget(recoLabel);
    lay->addWidget(tile);
  }

  // History tile.
  {
    QVBoxLayout* tl = nullptr;
    QFrame* tile = newTile(QMargins(12, 6, 10, 6), 2, &tl);
    auto* head = new QHBoxLayout;
    histToggle = new QToolButton;
    histToggle->setCheckable(true);
    histToggle->setChecked(true);
    histToggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    histToggle->setCursor(Qt::PointingHandCursor);
    histToggle->setStyleSheet(QStringLiteral("font-weight:700; border:none;"));
    TipRegistry::exempt(histToggle,
                        QString::fromUtf8("nút thu gọn lịch sử: (i) bên cạnh đã giải thích"));
    head->addWidget(histToggle);
    head->addWidget(new InfoButton("care.hist"));
    head->addStretch(1);
    tl->addLayout(head);
    histList = new QWidget;
    histLayout = new QVBoxLayout(histList);
    histLayout->setContentsMargins(0, 0, 0, 0);
    histLayout->setSpacing(1);
    tl->addWidget(histList);
    auto* noteRow = new QHBoxLayout;
    QLabel* note = wrapLabel(T("care.hist.note"), "sub");
    note->setStyleSheet(QStringLiteral("font-size:10.5px;"));
    noteRow->addWidget(note, 1);
    tl->addLayout(noteRow);
    connect(histToggle, &QToolButton::toggled, this, &MainWindow::onHistoryToggled);
    lay->addWidget(tile);
  }
  lay->addStretch(1);

  // A new page shows a new list.
  histKey.clear();

  QScrollArea* scroll = makeScrollArea(page);
  refreshCare();
  return scroll;
}

void MainWindow::refreshCare() {
  if (!maintenance || !recoLabel) return;
  const Palette& pal = currentPalette;

  // Task tiles.
  const bool running = maintenance->running;
  for (int t = 0; t < 2; ++t) {
    const MaintKind kind = t == 0 ? MaintKind::Check : MaintKind::Optimize;
    const bool thisRuns = running && maintenance->current == kind;
    QString detail;
    if (thisRuns) {
      setCareStatus(this, t, T(t == 0 ? "care.check.running" : "care.opt.running"), pal.warn);
      detail = T("care.running.note");
    } else {
      MaintEntry last;
      const bool has = maintenance->lastOf(kind, last);
      if (!has) {
        setCareStatus(this, t, T(t == 0 ? "care.check.none" : "care.opt.none"), pal.muted);
      } else if (t == 0) {
        if (last.result == MaintResult::Ok)
          setCareStatus(this, t, T("care.check.ok"), pal.ok);
        else if (last.result == MaintResult::Issues)
          setCareStatus(this, t, T("care.check.issues"), pal.warn);
        else
          setCareStatus(this, t, T("care.check.failed"), pal.bad);
      } else if (last.result == MaintResult::Done) {
        setCareStatus(this, t, T("care.opt.done"), pal.muted);
      } else {
        setCareStatus(this, t, T("care.opt.failed"), pal.bad);
      }
      detail = T(t == 0 ? "care.check.how.mac" : "care.opt.how.mac");
      if (has) {
        const char* lastKey = t == 1                                ? "care.opt.last"
                              : last.result == MaintResult::Ok ? "care.check.lastok"
                                                                    : "care.check.last";
        detail = T(lastKey).arg(dateText(last.at)) + QLatin1Char(' ') + detail;
      }
    }
    setTextIfChanged(careDetail[static_cast<size_t>(t)], detail);
    QPushButton* run = careRun[static_cast<size_t>(t)];
    const bool supported = Maintenance::supported(kind);
    run->setVisible(!thisRuns && supported);
    run->setEnabled(supported && !running);
  }
  const bool checkRuns = running && maintenance->current == MaintKind::Check;
  checkProgress->setVisible(checkRuns);
  checkStop->setVisible(checkRuns);

  // Memory figures from the latest snapshot.
  const Snapshot::Load& load = snap.load;
  const bool figures = load.ramUsed.has() && load.ramTotal.has() && *load.ramTotal.value != 0;
  const double used = figures ? static_cast<double>(*load.ramUsed.value) : 0;
  const double total = figures ? static_cast<double>(*load.ramTotal.value) : 0;
  const double pct = figures ? used * 100.0 / total : -1;
  const bool high = figures && pct >= 75;
  const QColor memColour = !figures ? pal.muted : high ? pal.warn : pal.ok;
  const bool canTrim = memTrimSupported();
  const bool hasTrim = trimBefore >= 0 && trimAfter >= 0;

  if (trimBusy) {
    setTextIfChanged(memStatus, dotText(pal.muted, T("care.mem.busy")));
  } else if (!hasTrim) {
    if (!figures)
      setTextIfChanged(memStatus, T("na").toHtmlEscaped());
    else if (canTrim || high)
      setTextIfChanged(memStatus, dotText(memColour, T("care.mem.free").arg(gbOne(total - used),
                                                                             num(100 - pct, 0))));
    else
      setTextIfChanged(memStatus, dotText(memColour, T("care.mem.ok")));
  } else {
    const qint64 freed = std::max<qint64>(trimAfter - trimBefore, 0);
    const QString amount = freed >= 1000000000
                               ? gbText(static_cast<double>(freed), 1)
                               : num(static_cast<double>(bytesToMb(freed)), 0) + QStringLiteral(" MB");
    setTextIfChanged(memStatus, dotText(pal.ok, freed > 0 ? T("care.mem.freed").arg(amount)
                                                          : T("care.mem.freed.none")));
  }

  if (hasTrim && !trimBusy)
    setTextIfChanged(memDetail,
                     T("care.mem.freed.note")
                         .arg(gbOne(static_cast<double>(trimBefore)),
                              gbOne(static_cast<double>(trimAfter)), trimTime));
  else if (figures)
    setTextIfChanged(memDetail, T(high ? "care.mem.use.high" : "care.mem.use")
                                    .arg(gbOne(used), gbOne(total), num(pct, 0)));
  else
    setTextIfChanged(memDetail, QString());

  const int barValue = figures ? static_cast<int>(pct + 0.5) : 0;
  if (memBar->value() != barValue) memBar->setValue(barValue);
  const QString chunk = QStringLiteral("QProgressBar::chunk{background:%1;}").arg(memColour.name());
  if (memBar->styleSheet() != chunk) memBar->setStyleSheet(chunk);

  if (trimButton) {
    trimButton->setEnabled(!trimBusy);
    const QString text = T(trimBusy ? "care.mem.busy" : hasTrim ? "care.mem.again" : "care.mem.go");
    if (trimButton->text() != text) trimButton->setText(text);
  }

  // Heavy apps, leaving out the disk tools and this program.
  std::vector<AppLoad> apps;
  if (view)
    std::copy_if(view->topApps.begin(), view->topApps.end(), std::back_inserter(apps),
                 [](const AppLoad& a) { return !isDiskToolOrSelf(a); });
  std::stable_sort(apps.begin(), apps.end(),
                   [](const AppLoad& a, const AppLoad& b) { return a.memBytes > b.memBytes; });
  QString heavy;
  topMemNames.clear();
  if (!apps.empty()) {
    QStringList parts;
    for (size_t i = 0; i < apps.size() && i < 3; ++i)
      parts << QStringLiteral("<b>%1</b> %2").arg(
          QString::fromStdString(apps[i].name).toHtmlEscaped(),
          gbText(static_cast<double>(apps[i].memBytes), 1));
    heavy = T("care.mem.top").toHtmlEscaped() + QLatin1Char(' ') +
            parts.join(QString::fromUtf8(" · "));
    for (size_t i = 0; i < apps.size() && i < 2; ++i)
      topMemNames << QString::fromStdString(apps[i].name);
  }
  setTextIfChanged(heavyApps, heavy);
  memHigh = high;

  // Recommendation.
  CareRecoInput reco;
  reco.hasLastCheck = maintenance->lastOf(MaintKind::Check, reco.lastCheck);
  if (load.diskFree.has() && load.diskTotal.has() && *load.diskTotal.value != 0)
    reco.diskPercent = (1.0 - static_cast<double>(*load.diskFree.value) /
                                  static_cast<double>(*load.diskTotal.value)) * 100.0;
  reco.checkSupported = Maintenance::supported(MaintKind::Check);
  reco.memHigh = memHigh;
  reco.topMemNames = topMemNames;
  reco.now = QDateTime::currentSecsSinceEpoch();
  setTextIfChanged(recoLabel, careRecommendation(reco));

  // History.
  const QList<MaintEntry> records = maintenance->entries;
  const QString toggleText = QString::fromUtf8(histToggle->isChecked() ? "▾ " : "▸ ") +
                             T("care.hist").arg(num(records.size(), 0));
  if (histToggle->text() != toggleText) histToggle->setText(toggleText);
  QString key = QString::number(records.size());
  if (!records.isEmpty()) key += QString::number(records.front().at);
  key += vl::lang() == Lang::En ? QLatin1Char('e') : QLatin1Char('v');
  key += maintenance->logUnreadable ? QLatin1Char('u') : QLatin1Char('-');
  if (key == histKey) return;
  histKey = key;
  while (QLayoutItem* item = histLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // A log kept unread is said plainly; this run's records stay in memory.
  if (maintenance->logUnreadable)
    histLayout->addWidget(wrapLabel(T("file.unread").arg(QLatin1String("maintenance.log")), "sub", Qt::PlainText));
  if (records.isEmpty() && !maintenance->logUnreadable) {
    histLayout->addWidget(wrapLabel(T("care.hist.empty"), "sub"));
    return;
  }
  for (int i = 0; i < records.size() && i < 10; ++i) {
    const MaintEntry& e = records[i];
    auto* row = new QWidget;
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 1, 0, 1);
    rl->setSpacing(8);
    auto* date = new QLabel(dateText(e.at));
    date->setMinimumWidth(78);
    rl->addWidget(date);
    auto* kind = new QLabel(T(e.kind == MaintKind::Check    ? "care.hist.check"
                              : e.kind == MaintKind::Memory ? "care.hist.mem"
                                                            : "care.opt"));
    kind->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    rl->addWidget(kind, 1);
    const char* resKey = "care.res.failed";
    QColor colour = pal.muted;
    switch (e.result) {
      case MaintResult::Ok: resKey = "care.res.ok"; colour = pal.ok; break;
      case MaintResult::Issues: resKey = "care.res.issues"; colour = pal.warn; break;
      case MaintResult::Done: resKey = "care.res.done"; colour = pal.muted; break;
      case MaintResult::Cancelled: resKey = "care.res.cancelled"; colour = pal.muted; break;
      case MaintResult::Failed: resKey = "care.res.failed"; colour = pal.bad; break;
    }
    const QString resText = e.kind == MaintKind::Memory
                                ? T("care.hist.mem.res").arg(memRecordText(e.value))
                                : T(resKey);
    auto* result = new QLabel(dotText(colour, resText));
    result->setTextFormat(Qt::RichText);
    result->setMinimumWidth(84);
    rl->addWidget(result);
    histLayout->addWidget(row);
  }
}

void MainWindow::runMaintenance(MaintKind kind) {
  if (!maintenance || maintenance->running) return;
  const bool check = kind == MaintKind::Check;
  const QString text = T(check ? "care.confirm.check" : "care.confirm.opt").arg(QString());
  if (!askYesNo(this, T(check ? "care.check" : "care.opt"), text)) return;
  // The question is modal: the page may have been rebuilt meanwhile.
  if (maintenance && !maintenance->running) maintenance->start(kind);
}

void MainWindow::runMemTrim() {
  if (trimBusy || !memTrimSupported() || !maintenance) return;
  trimBusy = true;
  refreshCare();
  memTrimWorker(this);
}

void MainWindow::onMemTrimResult(const MemTrimResult& result) {
  trimBusy = false;
  if (result.ok) {
    trimBefore = result.before;
    trimAfter = result.after;
    trimTime = QLocale::c().toString(QTime::currentTime(), QStringLiteral("HH:mm"));
    if (maintenance)
      maintenance->recordMemory(bytesToMb(std::max<qint64>(result.after - result.before, 0)));
    refreshCare();
  } else {
    trimBefore = -1;
    refreshCare();
    if (memStatus) memStatus->setText(T("care.mem.failed").toHtmlEscaped());
  }
}

void MainWindow::onMaintenanceChanged() {
  refreshCare();
  refreshMachine();
}

void MainWindow::onMaintenanceProgress(int percent) {
  if (!checkProgress) return;
  if (percent < 0) {
    checkProgress->setRange(0, 0);
  } else {
    checkProgress->setRange(0, 100);
    checkProgress->setValue(percent);
  }
}

void MainWindow::onHistoryToggled(bool on) {
  if (histList) histList->setVisible(on);
  refreshCare();
}

}  // namespace vl
