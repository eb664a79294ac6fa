// The machine page: headline, four tiles (processor, memory, system disk,
// operating system with uptime and security states) and the apps table with
// its sort keys and the end-app action.

#include <QCoreApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPoint>
#include <QTableWidget>
#include <QTextDocument>  // Qt::mightBeRichText
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "core/clock.h"
#include "engine/end_processes.h"
#include "platform/security_probe.h"
#include "ui/common/builders.h"
#include "ui/common/info_button.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"
#include "ui/pages/page_dialogs.h"
#include "ui/window/machine_page.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {

constexpr int kIconNameRole = Qt::UserRole + 1;
constexpr int kIconSetRole = Qt::UserRole + 2;

constexpr const char* kTileKeys[4] = {"may.cpu", "may.mem", "may.sys", "may.os"};

// Header column -> sort key.
constexpr std::int32_t kColumnKey[6] = {SortSpec::kName, SortSpec::kCpu, SortSpec::kGpu,
                                        SortSpec::kMemory, SortSpec::kIo, SortSpec::kScore};

void setTextIfChanged(QLabel* label, const QString& text) {
  if (label && label->text() != text) label->setText(text);
}

void setToolTipIfChanged(QLabel* label, const QString& tip) {
  if (label && label->toolTip() != tip) label->setToolTip(tip);
}

QLabel* tileLabel(const QString& text, const char* style) {
  auto* l = new QLabel(text);
  l->setTextFormat(Qt::PlainText);  // names of the machine and its system
  l->setStyleSheet(QString::fromLatin1(style));
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setMinimumWidth(40);
  return l;
}

QLabel* tileSubLabel() {
  QLabel* l = wrapLabel(QString(), "sub", Qt::PlainText);
  l->setStyleSheet(QStringLiteral("font-size:11px;"));
  l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  l->setMinimumWidth(40);
  return l;
}

double percentOf(const Reading<std::uint64_t>& part, const Reading<std::uint64_t>& whole) {
  if (!part.has() || !whole.has() || *whole.value == 0) return -1;
  return static_cast<double>(*part.value) * 100.0 / static_cast<double>(*whole.value);
}

}  // namespace

// --- Free pieces -------------------------------------------------------------

bool askYesNo(MainWindow* w, const QString& title, const QString& text) {
  if (const auto& ask = w->deps().ask) return ask(title, text);
  return questionBox(w, title, text);
}

void tellInfo(MainWindow* w, const QString& title, const QString& text) {
  if (const auto& tell = w->deps().tell) {
    tell(title, text);
    return;
  }
  infoBox(w, title, text);
}


void setCellText(QTableWidget* table, int row, int column, const QString& text) {
  if (!table) return;
  QTableWidgetItem* item = table->item(row, column);
  if (!item) {
    table->setItem(row, column, new QTableWidgetItem(text));
    return;
  }
  if (item->text() != text) item->setText(text);
}

void appendOnOff(QStringList& items, int state, const char* labelKey) {
  if (state == 0) return;
  items << T(labelKey) + QStringLiteral(": ") + T(state == 2 ? "may.on" : "may.off");
}

const char* machineHeadlineKey(double cpuPercent, double memPercent, double diskPercent) {
  if (diskPercent >= 90) return "may.diskhigh";
  if (memPercent >= 90) return "may.ramhigh";
  if (cpuPercent >= 70) return "may.busy";
  return "may.ok";
}

QString cleanCpuName(const QString& name) {
  QString s = name;
  for (const char* mark : {"(R)", "(TM)", "(r)", "(tm)"})
    s.remove(QLatin1String(mark), Qt::CaseSensitive);
  s.replace(QStringLiteral(" CPU "), QStringLiteral(" "));
  return s.simplified();
}

QString uptimeText(std::int64_t bootTime, std::int64_t now) {
  if (bootTime <= 0 || bootTime >= now) return QString();
  const std::int64_t s = now - bootTime;
  QString span;
  if (s >= 86400)
    span = T("may.up.dh").arg(num(static_cast<double>(s / 86400), 0),
                              num(static_cast<double>((s / 3600) % 24), 0));
  else if (s >= 3600)
    span = T("may.up.hm").arg(num(static_cast<double>(s / 3600), 0),
                              num(static_cast<double>((s / 60) % 60), 0));
  else
    span = T("may.up.m").arg(num(static_cast<double>(std::max<std::int64_t>(s / 60, 1)), 0));
  return T("may.up").arg(span);
}

// --- Page --------------------------------------------------------------------

QWidget* MainWindow::pageApps() {
  auto* page = new QWidget;
  auto* lay = new QVBoxLayout(page);
  lay->setContentsMargins(18, 8, 18, 8);
  lay->setSpacing(6);

  auto* title = new QLabel(T("nav.machine"));
  title->setProperty("title", true);
  title->setStyleSheet(QStringLiteral("font-size:22px;"));
  lay->addWidget(title);

  machineHeadline = new QLabel;
  machineHeadline->setProperty("sub", true);
  machineHeadline->setStyleSheet(QStringLiteral(
      "font-family:'Source Serif 4','Georgia',serif; font-style:italic; font-size:13px;"));
  lay->addWidget(machineHeadline);

  machineGrid = new QGridLayout;
  machineGrid->setSpacing(8);
  for (int i = 0; i < 4; ++i) {
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("tile"));
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(12, 7, 10, 6);
    tl->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* caption = new QLabel(T(kTileKeys[i]));
    caption->setProperty("sub", true);
    head->addWidget(caption);
    head->addStretch(1);
    head->addWidget(new InfoButton(kTileKeys[i]));
    tl->addLayout(head);
    machineValues[static_cast<size_t>(i)] =
        tileLabel(QString::fromUtf8("\xE2\x80\x94"), "font-size:16px; font-weight:700;");
    tl->addWidget(machineValues[static_cast<size_t>(i)]);
    machineSubs[static_cast<size_t>(i)] = tileSubLabel();
    tl->addWidget(machineSubs[static_cast<size_t>(i)]);
    if (i == 3) {
      securityLine = tileSubLabel();
      securityLine->hide();  // until the probe has an answer
      tl->addWidget(securityLine);
    }
    tl->addStretch(1);
    machineTiles[static_cast<size_t>(i)] = tile;
    machineGrid->addWidget(tile, 0, i);
    machineGrid->setColumnStretch(i, 1);
  }
  lay->addLayout(machineGrid);

  QVBoxLayout* body = nullptr;
  auto* note = new QLabel(T("top5.note"));
  note->setProperty("sub", true);
  QFrame* box = makeBox(T("col.app"), &body, note);
  appsTable = new QTableWidget;
  body->addWidget(appsTable);
  auto* hintRow = new QHBoxLayout;
  QLabel* hint = wrapLabel(T("may.hint"), "sub");
  hint->setStyleSheet(QStringLiteral("font-size:11px;"));
  hintRow->addWidget(hint, 1);
  hintRow->addWidget(new InfoButton("may.apps"), 0, Qt::AlignTop);
  body->addLayout(hintRow);
  lay->addWidget(box, 1);

  // Rows have no numbers; hidden from the start, so the empty table shows no
  // row header (nor its corner button) before the first fill.
  appsTable->verticalHeader()->hide();
  appsTable->horizontalHeader()->setSectionsClickable(true);
  connect(appsTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &MainWindow::onProcHeaderClicked);
  appsTable->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(appsTable, &QWidget::customContextMenuRequested, this, &MainWindow::onProcContextMenu);

  // The probe of the previous build goes with its page.
  if (securityProbe) {
    disconnect(securityProbe, nullptr, this, nullptr);
    securityProbe->deleteLater();
  }
  securityProbe = new SecurityProbe(this);
  connect(securityProbe, &SecurityProbe::changed, this, &MainWindow::refreshMachine);
  SecurityProbe* probe = securityProbe;
  QTimer::singleShot(1500, probe, [probe] { probe->start(); });
  return page;
}

void MainWindow::arrangeMachinePage() {
  if (machineGrid) {
    for (QFrame* tile : machineTiles)
      if (tile) machineGrid->removeWidget(tile);
    machineGrid->addWidget(machineTiles[0], 0, 0);
    machineGrid->addWidget(machineTiles[1], 0, 1);
    machineGrid->addWidget(machineTiles[2], narrow ? 1 : 0, narrow ? 0 : 2);
    machineGrid->addWidget(machineTiles[3], narrow ? 1 : 0, narrow ? 1 : 3);
    machineGrid->setColumnStretch(0, 1);
    machineGrid->setColumnStretch(1, 1);
    machineGrid->setColumnStretch(2, narrow ? 0 : 1);
    machineGrid->setColumnStretch(3, narrow ? 0 : 1);
  }
  if (appsTable && appsTable->columnCount() == 6) {
    appsTable->setColumnHidden(2, narrow);
    appsTable->setColumnHidden(4, narrow);
  }
}

void MainWindow::refreshMachine() {
  if (!machineHeadline || !view) return;
  const Snapshot::Load& load = snap.load;
  const std::optional<double> cpuValue = finiteValue(load.cpuPercent);
  const double cpu = cpuValue ? *cpuValue : -1;
  const double mem = percentOf(load.ramUsed, load.ramTotal);
  const double disk =
      load.diskFree.has() && load.diskTotal.has() && *load.diskTotal.value != 0
          ? (1.0 - static_cast<double>(*load.diskFree.value) /
                       static_cast<double>(*load.diskTotal.value)) * 100.0
          : -1;
  const QString dash = QString::fromUtf8("\xE2\x80\x94");

  setTextIfChanged(machineHeadline, T(machineHeadlineKey(cpu, mem, disk)));

  // Processor.
  const StaticInfo* info = view->staticInfo.get();
  const QString cpuName = info && info->cpuName.has()
                              ? QString::fromStdString(*info->cpuName.value)
                              : T("na");
  QLabel* cpuLabel = machineValues[0];
  const QString shown = cpuLabel->fontMetrics().elidedText(cleanCpuName(cpuName), Qt::ElideRight,
                                                           std::max(cpuLabel->width(), 120));
  setTextIfChanged(cpuLabel, shown);
  // Tool tips guess their format; a name that looks like markup is shown
  // escaped, so it reads exactly as the system reported it.
  setToolTipIfChanged(cpuLabel, Qt::mightBeRichText(cpuName)
                                    ? QStringLiteral("<qt>%1</qt>").arg(cpuName.toHtmlEscaped())
                                    : cpuName);
  QString cpuSub;
  if (info && info->physicalCores.has() && info->logicalCores.has())
    cpuSub = T("may.cpusub").arg(num(*info->physicalCores.value, 0),
                                 num(*info->logicalCores.value, 0),
                                 cpu < 0 ? dash : num(cpu, 0));
  else if (cpu >= 0)
    cpuSub = T("may.cpuonly").arg(num(cpu, 0));
  setTextIfChanged(machineSubs[0], cpuSub);

  // Memory.
  if (mem >= 0) {
    const double total = static_cast<double>(*load.ramTotal.value);
    const double used = static_cast<double>(*load.ramUsed.value);
    setTextIfChanged(machineValues[1], gbText(total, 1));
    setTextIfChanged(machineSubs[1], T("may.memsub").arg(num(mem, 0), num((total - used) / 1e9, 1)));
  } else {
    setTextIfChanged(machineValues[1], T("na"));
    setTextIfChanged(machineSubs[1], QString());
  }

  // System disk, with the last disk check.
  if (disk >= 0) {
    setTextIfChanged(machineValues[2], T("ov.diskused").arg(num(disk, 0)));
    QString health = T("may.health.none");
    MaintEntry last;
    if (maintenance() && maintenance()->lastOf(MaintKind::Check, last) &&
        (last.result == MaintResult::Ok || last.result == MaintResult::Issues)) {
      const QString day =
          QLocale::c().toString(QDateTime::fromSecsSinceEpoch(last.at), QStringLiteral("dd/MM"));
      health = T(last.result == MaintResult::Ok ? "may.health.ok" : "may.health.issues").arg(day);
    }
    setTextIfChanged(machineSubs[2],
                     T("may.disksub").arg(num(static_cast<double>(*load.diskFree.value) / 1e9, 0),
                                          health));
  } else {
    setTextIfChanged(machineValues[2], T("na"));
    setTextIfChanged(machineSubs[2], QString());
  }

  // Operating system and uptime.
  if (info) {
    QString os = QString::fromStdString(info->os);
    if (!info->osVersion.empty()) os += QLatin1Char(' ') + QString::fromStdString(info->osVersion);
    os = os.trimmed();
    setTextIfChanged(machineValues[3], os.isEmpty() ? T("na") : os);
    // Read with each refresh: the wall clock may have been stepped since the
    // last one, and the boot time, kept as a wall-clock time, moves with it.
    const std::int64_t boot = deps_.bootTime();
    setTextIfChanged(machineSubs[3], uptimeText(boot, wallMs() / 1000));
  }

  // Security states, once the probe has answered.
  QStringList items;
  if (securityProbe) {
    appendOnOff(items, securityProbe->firewall, "may.fw");
    appendOnOff(items, securityProbe->fileVault, "may.enc");
    appendOnOff(items, securityProbe->sip, "may.sip");
  }
  setTextIfChanged(securityLine, items.join(QString::fromUtf8(" \xC2\xB7 ")));
  if (securityLine) securityLine->setVisible(!items.isEmpty());
}

namespace {

bool sameRow(const AppLoad& a, const AppLoad& b) {
  return a.name == b.name && a.count == b.count && a.cpuPercent == b.cpuPercent &&
         a.gpuPercent == b.gpuPercent && a.ioBytesPerSec == b.ioBytesPerSec &&
         a.memBytes == b.memBytes && a.score == b.score && a.sustained == b.sustained &&
         a.pids == b.pids && a.startTimes == b.startTimes;
}

bool sameRows(const std::vector<AppLoad>& a, const std::vector<AppLoad>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), sameRow);
}

bool sameSpecs(const std::vector<SortSpec>& a, const std::vector<SortSpec>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const SortSpec& x, const SortSpec& y) {
           return x.key == y.key && x.ascending == y.ascending;
         });
}

const std::vector<AppLoad>& sourceRows(const View& v, int n) { return n > 5 ? v.topApps : v.top5; }

}  // namespace

void MainWindow::fillTable(QTableWidget* table, int n, bool full) {
  if (!table) return;
  const QRgb colours[4] = {currentPalette.bad.rgba(), currentPalette.warn.rgba(),
                           currentPalette.ok.rgba(), currentPalette.muted.rgba()};
  TableFill& last = tableFill;
  // Everything the cells are drawn from: unchanged, the cells already show it.
  const bool unchanged =
      view && last.from && last.table == table && last.n == n && last.full == full &&
      table->columnCount() == (full ? 6 : 4) &&
      table->rowCount() == static_cast<int>(sourceRows(*view, n).size()) &&
      last.gpu == anyGpu && last.lang == static_cast<int>(lang()) &&
      std::equal(colours, colours + 4, last.colours) && (!full || sameSpecs(last.specs, sortSpecs)) &&
      (last.from == view || sameRows(sourceRows(*last.from, n), sourceRows(*view, n)));
  if (unchanged) {
    last.from = view;
    if (full) {
      table->setColumnHidden(2, narrow);
      table->setColumnHidden(4, narrow);
    }
    return;
  }

  std::vector<AppLoad> rows;
  if (view) rows = sourceRows(*view, n);
  QStringList headers;
  if (full) {
    sortAppLoads(rows, sortSpecs);
    headers << T("col.app") << QStringLiteral("CPU") << QStringLiteral("GPU")
            << QStringLiteral("RAM") << T("col.io") << T("col.weight");
  } else {
    headers << T("col.app") << QStringLiteral("CPU") << QStringLiteral("RAM") << T("col.weight");
  }

  if (table->columnCount() != headers.size()) {
    table->setColumnCount(headers.size());
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    if (QTableWidgetItem* h = table->horizontalHeaderItem(0))
      h->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }

  const QString sep = QString::fromUtf8(" \xC2\xB7 ");
  const QString dash = QString::fromUtf8("\xE2\x80\x94");
  const int ramCol = full ? 3 : 2;
  const int impactCol = full ? 5 : 3;
  table->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const AppLoad& a = rows[static_cast<size_t>(r)];
    const QString plain = QString::fromStdString(a.name);
    QString name = plain;
    if (a.count > 1) name += QStringLiteral(" (%1 %2)").arg(num(a.count, 0), T("procs"));
    if (a.sustained) name += sep + T("heats");
    setCellText(table, r, 0, name);
    QTableWidgetItem* app = table->item(r, 0);
    if (app->data(kIconNameRole).toString() != plain || !app->data(kIconSetRole).toBool()) {
      app->setData(Qt::DecorationRole, iconForApp(a));
      app->setData(kIconNameRole, plain);
      app->setData(kIconSetRole, true);
    }
    app->setData(Qt::ForegroundRole, a.sustained ? QVariant(currentPalette.bad) : QVariant());

    setCellText(table, r, 1, num(a.cpuPercent, 1) + QLatin1Char('%'));
    if (full) setCellText(table, r, 2, anyGpu ? num(a.gpuPercent, 1) + QLatin1Char('%') : dash);
    setCellText(table, r, ramCol, gbText(static_cast<double>(a.memBytes), 2));
    if (full) setCellText(table, r, 4, num(a.ioBytesPerSec / 1e6, 2) + QStringLiteral(" MB/s"));

    const char* impact = "imp.idle";
    QColor colour = currentPalette.muted;
    if (a.cpuPercent >= 5 || a.sustained) {
      impact = "imp.high";
      colour = currentPalette.bad;
    } else if (a.cpuPercent >= 2) {
      impact = "imp.mid";
      colour = currentPalette.warn;
    } else if (a.cpuPercent >= 0.5) {
      impact = "imp.low";
      colour = currentPalette.ok;
    }
    setCellText(table, r, impactCol, QString::fromUtf8("\xE2\x97\x8F ") + T(impact));
    table->item(r, impactCol)->setData(Qt::ForegroundRole, colour);
  }

  if (full && table->columnCount() == 6) {
    table->setColumnHidden(2, narrow);
    table->setColumnHidden(4, narrow);
  }
  table->setMinimumHeight(full ? 300 : 206);

  if (full) tableRows = std::move(rows);
  last.table = table;
  last.from = view;
  last.n = n;
  last.full = full;
  last.specs = sortSpecs;
  last.gpu = anyGpu;
  last.lang = static_cast<int>(lang());
  std::copy(colours, colours + 4, last.colours);
}

void MainWindow::onProcHeaderClicked(int column) {
  if (column < 0 || column > 5) return;
  const std::int32_t key = kColumnKey[column];
  bool ascending = key == SortSpec::kName;  // names A to Z, figures largest first
  auto it = std::find_if(sortSpecs.begin(), sortSpecs.end(),
                         [key](const SortSpec& s) { return s.key == key; });
  if (it != sortSpecs.end()) {
    ascending = !it->ascending;
    sortSpecs.erase(it);
  }
  sortSpecs.insert(sortSpecs.begin(), SortSpec{key, ascending});
  if (sortSpecs.size() > 3) sortSpecs.resize(3);
  if (appsTable) fillTable(appsTable, 30, true);
}

void MainWindow::onProcContextMenu(const QPoint& pos) {
  if (!appsTable) return;
  const int row = appsTable->rowAt(pos.y());
  if (row < 0 || row >= static_cast<int>(tableRows.size())) return;
  const AppLoad app = tableRows[static_cast<size_t>(row)];

  const QPoint global = appsTable->viewport()->mapToGlobal(pos);
  bool chosen = false;
  if (deps_.menu) {
    chosen = deps_.menu(global);
  } else {
    QMenu menu(this);
    QAction* end = menu.addAction(T("end.menu"));
    chosen = menu.exec(global) == end;
  }
  if (!chosen) return;

  const auto ownPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
  const std::vector<std::uint32_t> pids = killablePids(app, ownPid);
  if (pids.empty()) {
    tellInfo(this, T("end.title"), T("end.none"));
    return;
  }
  const QString question = T("end.body").arg(QString::fromStdString(app.name),
                                             num(static_cast<double>(pids.size()), 0));
  if (!askYesNo(this, T("end.title"), question)) return;
  // The rows can be minutes old: endProcesses checks every pid again.
  const EndResult r =
      endProcesses(app, pids, deps_.processTable ? *deps_.processTable : systemProcessTable());
  tellInfo(this, T("end.title"), T("end.done").arg(num(r.sent, 0), num(r.failed, 0)));
}

void MainWindow::refreshMachinePage() {
  if (!hasView) return;
  refreshMachine();
  fillTable(appsTable, 30, true);
}

}  // namespace vl
