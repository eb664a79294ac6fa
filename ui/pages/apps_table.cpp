/*
 * Shows the apps of a view as a six-column table that can be sorted by its headers and can end an
 * app's processes from a context menu. fillTable() stores the input and fill() draws it, but only
 * when it differs from what drawn_ records of the last drawing. A header click changes sortSpecs_
 * and fills again from the stored input. The context menu finds its app in tableRows_, which holds
 * the rows in the order drawn. Functions set in deps_ take the place of the dialogs, the menu and
 * the system's process table.
 */
#include "ui/pages/apps_table.h"

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/end_processes.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"
#include "ui/pages/page_dialogs.h"

namespace vl {

namespace {

// The app name for which the row's icon was looked up.
constexpr int kIconNameRole = Qt::UserRole + 1;
// Marks that a lookup took place. A new item's stored name reads as empty, so without the mark an
// app with an empty name would seem to have its icon already.
constexpr int kIconSetRole = Qt::UserRole + 2;
constexpr int kColumns = 6;

// Header column -> sort key.
constexpr std::int32_t kColumnKey[kColumns] = {SortSpec::kName, SortSpec::kCpu, SortSpec::kGpu,
                                               SortSpec::kMemory, SortSpec::kIo, SortSpec::kScore};

// Figures are compared exactly, so any change redraws. The pids and start times are not displayed
// but must match too: the context menu acts on the rows kept from the last drawing.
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

}  // namespace

// Reuses the cell's item, so data stored under other roles, such as the icon, survives a refill.
// Setting the text only when it differs avoids needless change signals and repaints. A new item
// belongs to the table.
void setCellText(QTableWidget* table, int row, int column, const QString& text) {
  if (!table) return;
  QTableWidgetItem* item = table->item(row, column);
  if (!item) {
    table->setItem(row, column, new QTableWidgetItem(text));
    return;
  }
  if (item->text() != text) item->setText(text);
}

AppsTable::AppsTable(Deps deps, std::vector<SortSpec> sortSpecs, QWidget* parent)
    : QTableWidget(parent), deps_(std::move(deps)), sortSpecs_(std::move(sortSpecs)) {
  setObjectName(QStringLiteral("appsTable"));
  // Rows have no numbers; hidden from the start, so the empty table shows no
  // row header (nor its corner button) before the first fill.
  verticalHeader()->hide();
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &AppsTable::onProcHeaderClicked);
  // Without this policy Qt does not emit customContextMenuRequested.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, &AppsTable::onProcContextMenu);
}

void AppsTable::fillTable(const PageInput& input, bool anyGpu) {
  // Kept so that a header click can fill again without the page's help.
  input_ = input;
  anyGpu_ = anyGpu;
  fill();
}

void AppsTable::setNarrow(bool narrow) {
  narrow_ = narrow;
  applyNarrow();
}

void AppsTable::applyNarrow() {
  // Before the first fill there are no columns to hide; fill() calls this again once they exist.
  if (columnCount() != kColumns) return;
  setColumnHidden(2, narrow_);
  setColumnHidden(4, narrow_);
}

void AppsTable::fill() {
  const Palette& pal = input_.palette;
  // The four palette colours the cells use, as plain values, so a change of theme shows up in the
  // comparison below.
  const QRgb colours[4] = {pal.bad.rgba(), pal.warn.rgba(), pal.ok.rgba(), pal.muted.rgba()};
  const std::shared_ptr<const View>& view = input_.view;
  const int lang = static_cast<int>(input_.lang);
  // Everything the cells are drawn from: unchanged, the cells already show it.
  const bool unchanged =
      view && drawn_.from && columnCount() == kColumns &&
      rowCount() == static_cast<int>(view->topApps.size()) && drawn_.gpu == anyGpu_ &&
      drawn_.lang == lang && std::equal(colours, colours + 4, drawn_.colours) &&
      sameSpecs(drawn_.specs, sortSpecs_) &&
      (drawn_.from == view || sameRows(drawn_.from->topApps, view->topApps));
  if (unchanged) {
    // Moving on to the newer view lets the next fill with it stop at the pointer comparison, and
    // lets go of the older one.
    drawn_.from = view;
    applyNarrow();
    return;
  }

  // Without a view the list stays empty and the table is cleared. The sort needs a copy because
  // the view is shared and const.
  std::vector<AppLoad> rows;
  if (view) rows = view->topApps;
  sortAppLoads(rows, sortSpecs_);

  // The table's one-time setup. The labels must be set before the first header item is aligned, as
  // they create it.
  if (columnCount() != kColumns) {
    setColumnCount(kColumns);
    setHorizontalHeaderLabels(QStringList() << T("col.app") << QStringLiteral("CPU")
                                            << QStringLiteral("GPU") << QStringLiteral("RAM")
                                            << T("col.io") << T("col.weight"));
    verticalHeader()->hide();
    setShowGrid(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    if (QTableWidgetItem* h = horizontalHeaderItem(0))
      h->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }

  const QString sep = QString::fromUtf8(" \xC2\xB7 ");
  const QString dash = QString::fromUtf8("\xE2\x80\x94");
  // Rows that remain keep their items and with them their icons; surplus rows are deleted.
  setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const AppLoad& a = rows[static_cast<size_t>(r)];
    const QString plain = QString::fromStdString(a.name);
    QString name = plain;
    if (a.count > 1) name += QStringLiteral(" (%1 %2)").arg(num(a.count, 0), T("procs"));
    if (a.sustained) name += sep + T("heats");
    // Creates the item on a new row, so it has to come before item(r, 0) is used.
    setCellText(this, r, 0, name);
    QTableWidgetItem* app = item(r, 0);
    // The icon is looked up only when the row holds another app.
    if (app->data(kIconNameRole).toString() != plain || !app->data(kIconSetRole).toBool()) {
      app->setData(Qt::DecorationRole, iconForApp(a));
      app->setData(kIconNameRole, plain);
      app->setData(kIconSetRole, true);
    }
    // The empty value removes the colour that an earlier app may have left on this row.
    app->setData(Qt::ForegroundRole, a.sustained ? QVariant(pal.bad) : QVariant());

    setCellText(this, r, 1, num(a.cpuPercent, 1) + QLatin1Char('%'));
    // Without a GPU reading the cell shows a dash, not a 0 that would look measured.
    setCellText(this, r, 2, anyGpu_ ? num(a.gpuPercent, 1) + QLatin1Char('%') : dash);
    setCellText(this, r, 3, gbText(static_cast<double>(a.memBytes), 2));
    setCellText(this, r, 4, num(a.ioBytesPerSec / 1e6, 2) + QStringLiteral(" MB/s"));

    const char* impact = "imp.idle";
    QColor colour = pal.muted;
    // Tested from the highest limit down: 3 % is medium and 1.2 % low, but a sustained app is high
    // whatever its current CPU share.
    if (a.cpuPercent >= 5 || a.sustained) {
      impact = "imp.high";
      colour = pal.bad;
    } else if (a.cpuPercent >= 2) {
      impact = "imp.mid";
      colour = pal.warn;
    } else if (a.cpuPercent >= 0.5) {
      impact = "imp.low";
      colour = pal.ok;
    }
    setCellText(this, r, 5, QString::fromUtf8("\xE2\x97\x8F ") + T(impact));
    item(r, 5)->setData(Qt::ForegroundRole, colour);
  }

  applyNarrow();
  setMinimumHeight(300);

  // Kept in the drawn order, so a row number from the mouse is also an index into this list.
  tableRows_ = std::move(rows);
  drawn_.from = view;
  drawn_.specs = sortSpecs_;
  drawn_.gpu = anyGpu_;
  drawn_.lang = lang;
  std::copy(colours, colours + 4, drawn_.colours);
}

// Makes the clicked column the first sort key and keeps earlier ones behind it. From CPU
// descending, a click on RAM gives RAM descending, then CPU descending; a second click on RAM only
// turns its direction.
void AppsTable::onProcHeaderClicked(int column) {
  if (column < 0 || column >= kColumns) return;
  const std::int32_t key = kColumnKey[column];
  bool ascending = key == SortSpec::kName;  // names A to Z, figures largest first
  auto it = std::find_if(sortSpecs_.begin(), sortSpecs_.end(),
                         [key](const SortSpec& s) { return s.key == key; });
  if (it != sortSpecs_.end()) {
    // Read before the erase, which invalidates the iterator.
    ascending = !it->ascending;
    sortSpecs_.erase(it);
  }
  sortSpecs_.insert(sortSpecs_.begin(), SortSpec{key, ascending});
  // At most three keys are kept; the one clicked longest ago drops off.
  if (sortSpecs_.size() > 3) sortSpecs_.resize(3);
  fill();
}

bool AppsTable::ask(const QString& title, const QString& text) {
  if (deps_.ask) return deps_.ask(title, text);
  return questionBox(window(), title, text);
}

void AppsTable::tell(const QString& title, const QString& text) {
  if (deps_.tell) {
    deps_.tell(title, text);
    return;
  }
  infoBox(window(), title, text);
}

void AppsTable::onProcContextMenu(const QPoint& pos) {
  // rowAt() gives -1 below the last row, and the test that follows ends the call.
  const int row = rowAt(pos.y());
  if (row < 0 || row >= static_cast<int>(tableRows_.size())) return;
  // A copy, because the menu and the dialogs run their own event loops: a refill meanwhile
  // replaces tableRows_ and would leave a reference dangling.
  const AppLoad app = tableRows_[static_cast<size_t>(row)];

  // The position of the signal is relative to the viewport, not to the whole widget with its
  // header.
  const QPoint global = viewport()->mapToGlobal(pos);
  bool chosen = false;
  if (deps_.menu) {
    chosen = deps_.menu(global);
  } else {
    QMenu menu(this);
    QAction* end = menu.addAction(T("end.menu"));
    // exec() returns null when the menu is dismissed, which counts as not chosen.
    chosen = menu.exec(global) == end;
  }
  if (!chosen) return;

  const auto ownPid = static_cast<std::uint32_t>(QCoreApplication::applicationPid());
  // This program's own pid is passed along for the selection. An empty result ends with a message,
  // before any question is asked.
  const std::vector<std::uint32_t> pids = killablePids(app, ownPid);
  if (pids.empty()) {
    tell(T("end.title"), T("end.none"));
    return;
  }
  const QString question = T("end.body").arg(QString::fromStdString(app.name),
                                             num(static_cast<double>(pids.size()), 0));
  if (!ask(T("end.title"), question)) return;
  // The rows can be minutes old: endProcesses checks every pid again.
  const EndResult r =
      endProcesses(app, pids, deps_.processTable ? *deps_.processTable : systemProcessTable());
  tell(T("end.title"), T("end.done").arg(num(r.sent, 0), num(r.failed, 0)));
}

}  // namespace vl
