#pragma once
// The machine page's table of the heaviest apps of the last ten minutes: up
// to three sort keys chosen by clicking the column headers, each app's icon,
// and ending an app from its context menu after a confirmation.

#include <QPoint>
#include <QRgb>
#include <QString>
#include <QTableWidget>

#include <functional>
#include <memory>
#include <vector>

#include "engine/app_load.h"
#include "engine/view.h"
#include "ui/pages/page_input.h"

namespace vl {

class ProcessTable;

// Writes a cell: creates its item when there is none, else changes the text
// only when it differs.
void setCellText(QTableWidget* table, int row, int column, const QString& text);

class AppsTable : public QTableWidget {
 public:
  struct Deps {
    // Whether the menu's one entry was chosen; empty: a real menu.
    std::function<bool(const QPoint& global)> menu;
    // Whether Yes was chosen; empty: a real question box.
    std::function<bool(const QString& title, const QString& text)> ask;
    // An information box; empty: a real one.
    std::function<void(const QString& title, const QString& text)> tell;
    // The processes an end goes to; null: the machine's own.
    ProcessTable* processTable = nullptr;
  };

  // The keys a new window starts with: impact, largest first.
  static std::vector<SortSpec> defaultSortSpecs() { return {SortSpec{SortSpec::kScore, false}}; }

  // An empty table, given its columns by the first fill.
  AppsTable(Deps deps, std::vector<SortSpec> sortSpecs, QWidget* parent = nullptr);

  // Shows the top apps of `input`'s view (none without a view) in the order
  // of the sort keys, kept for the refills of a header click. `anyGpu`: some
  // process has used the GPU in this run, so GPU shares mean something.
  void fillTable(const PageInput& input, bool anyGpu);
  // A header click makes its column the first sort key.
  void onProcHeaderClicked(int column);
  // Offers to end the app of the row at `pos` (viewport coordinates).
  void onProcContextMenu(const QPoint& pos);
  // A narrow window hides the GPU and disk columns.
  void setNarrow(bool narrow);

  // First = primary, at most three.
  const std::vector<SortSpec>& sortSpecs() const { return sortSpecs_; }
  // The rows as last shown, in table order.
  const std::vector<AppLoad>& tableRows() const { return tableRows_; }

 private:
  void fill();
  void applyNarrow();
  bool ask(const QString& title, const QString& text);
  void tell(const QString& title, const QString& text);

  Deps deps_;
  std::vector<SortSpec> sortSpecs_;
  std::vector<AppLoad> tableRows_;
  PageInput input_;
  bool anyGpu_ = false;
  bool narrow_ = false;
  // What the cells were last drawn from, so a view repeating the same rows
  // (every view between full samples) costs no sort and no cell writes.
  struct Drawn {
    std::shared_ptr<const View> from;  // whose rows; null before a fill
    std::vector<SortSpec> specs;
    bool gpu = false;
    int lang = -1;
    QRgb colours[4] = {};  // bad, warn, ok, muted
  } drawn_;
};

}  // namespace vl
