#include "ui/pages/apps_table.h"

#include <gtest/gtest.h>

#include <QBrush>
#include <QCoreApplication>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_process_table.h"
#include "support/page_fixture.h"
#include "support/qt_app.h"
#include "ui/common/palette.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"

namespace vl {
namespace {

AppLoad app(const std::string& name, double cpu, std::uint64_t mem = 0, std::int32_t count = 1) {
  AppLoad a;
  a.name = name;
  a.cpuPercent = cpu;
  a.memBytes = mem;
  a.count = count;
  a.score = cpu;
  return a;
}

// The menu, the boxes and the process table the end action goes through.
struct Dialogs {
  int menus = 0;
  bool choose = true;
  bool yes = true;
  std::vector<QString> asked, told;
  test::FakeProcessTable procs;

  AppsTable::Deps deps() {
    AppsTable::Deps d;
    d.menu = [this](const QPoint&) {
      ++menus;
      return choose;
    };
    d.ask = [this](const QString&, const QString& text) {
      asked.push_back(text);
      return yes;
    };
    d.tell = [this](const QString&, const QString& text) { told.push_back(text); };
    d.processTable = &procs;
    return d;
  }
};

// A table on its own, fed inputs the way the machine page feeds it.
class AppsTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    input = test::englishInput();
    table = std::make_unique<AppsTable>(dialogs.deps(), AppsTable::defaultSortSpecs());
  }

  // Shows a view whose top apps are `rows`.
  void show(std::vector<AppLoad> rows, bool anyGpu = false) {
    auto v = std::make_shared<View>();
    v->topApps = std::move(rows);
    input.view = v;
    table->fillTable(input, anyGpu);
  }
  QString cell(int row, int column) const {
    QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
  }
  std::vector<std::pair<int, bool>> specs() const {
    std::vector<std::pair<int, bool>> out;
    for (const SortSpec& s : table->sortSpecs()) out.emplace_back(s.key, s.ascending);
    return out;
  }
  QPoint rowPoint(int row) const { return QPoint(5, table->rowViewportPosition(row) + 2); }

  Dialogs dialogs;
  test::NoAppIcons noIcons;  // set before the page, undone after it
  PageInput input;
  std::unique_ptr<AppsTable> table;
};

TEST(AppsTableCells, WriterKeepsTheItemAndChangesItsText) {
  test::ensureApp();
  QTableWidget t(1, 1);
  setCellText(&t, 0, 0, "a");
  QTableWidgetItem* first = t.item(0, 0);
  ASSERT_NE(first, nullptr);
  setCellText(&t, 0, 0, "b");
  EXPECT_EQ(t.item(0, 0), first);  // the item is kept, only its text changes
  EXPECT_EQ(first->text(), QStringLiteral("b"));
  setCellText(nullptr, 0, 0, "c");  // no table: nothing
}

// --- Sort keys -----------------------------------------------------------------

TEST_F(AppsTableTest, HeaderClicksBuildUpToThreeKeys) {
  using V = std::vector<std::pair<int, bool>>;
  EXPECT_EQ(specs(), (V{{0, false}}));
  table->onProcHeaderClicked(1);  // CPU
  EXPECT_EQ(specs(), (V{{1, false}, {0, false}}));
  table->onProcHeaderClicked(1);
  EXPECT_EQ(specs(), (V{{1, true}, {0, false}}));
  table->onProcHeaderClicked(3);  // RAM
  table->onProcHeaderClicked(4);  // Disk I/O
  table->onProcHeaderClicked(0);  // App: names A to Z first
  EXPECT_EQ(specs(), (V{{5, true}, {4, false}, {3, false}}));
  table->onProcHeaderClicked(2);  // a fourth key drops the oldest
  EXPECT_EQ(specs(), (V{{2, false}, {5, true}, {4, false}}));
  table->onProcHeaderClicked(-1);
  table->onProcHeaderClicked(6);
  EXPECT_EQ(specs(), (V{{2, false}, {5, true}, {4, false}}));
}

TEST_F(AppsTableTest, StartsFromTheKeysItIsGiven) {
  AppsTable t(dialogs.deps(), {SortSpec{SortSpec::kName, true}});
  ASSERT_EQ(t.sortSpecs().size(), 1u);
  EXPECT_EQ(t.sortSpecs()[0].key, SortSpec::kName);
  auto v = std::make_shared<View>();
  v->topApps = {app("B", 9), app("A", 1)};
  input.view = v;
  t.fillTable(input, false);
  EXPECT_EQ(t.item(0, 0)->text(), QStringLiteral("A"));
}

// --- Cells ---------------------------------------------------------------------

TEST_F(AppsTableTest, FillsRowsInSortOrderWithSuffixesAndColours) {
  AppLoad hot = app("Hot", 30, 2500000000ULL, 3);
  hot.sustained = true;
  hot.ioBytesPerSec = 1234567;
  show({app("One", 0.4, 500000000ULL), hot, app("Mid", 2, 1000000000ULL), app("Low", 0.5, 0)});

  ASSERT_EQ(table->columnCount(), 6);
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), T("col.app"));
  EXPECT_EQ(table->horizontalHeaderItem(4)->text(), T("col.io"));
  EXPECT_EQ(table->horizontalHeaderItem(5)->text(), T("col.weight"));
  ASSERT_EQ(table->rowCount(), 4);
  ASSERT_EQ(table->tableRows().size(), 4u);
  // Impact descending (the score here is the CPU share).
  EXPECT_EQ(table->tableRows()[0].name, "Hot");
  EXPECT_EQ(table->tableRows()[3].name, "One");

  const Palette& pal = input.palette;
  EXPECT_EQ(cell(0, 0), "Hot (3 " + T("procs") + ") · " + T("heats"));
  EXPECT_EQ(table->item(0, 0)->foreground().color(), pal.bad);
  EXPECT_EQ(cell(3, 0), QStringLiteral("One"));  // one process: no count
  EXPECT_EQ(cell(0, 1), QStringLiteral("30.0%"));
  EXPECT_EQ(cell(0, 3), QStringLiteral("2.50 GB"));
  EXPECT_EQ(cell(0, 4), QStringLiteral("1.23 MB/s"));

  struct Impact {
    int row;
    const char* key;
    QColor colour;
  } impacts[] = {{0, "imp.high", pal.bad}, {1, "imp.mid", pal.warn}, {2, "imp.low", pal.ok},
                 {3, "imp.idle", pal.muted}};
  for (const Impact& i : impacts) {
    EXPECT_EQ(cell(i.row, 5), QString::fromUtf8("● ") + T(i.key)) << i.row;
    EXPECT_EQ(table->item(i.row, 5)->foreground().color(), i.colour) << i.row;
  }

  // A new order (names Z to A) moves the names and clears the colour of a
  // row that no longer holds a sustained app.
  table->onProcHeaderClicked(0);
  table->onProcHeaderClicked(0);
  EXPECT_EQ(cell(0, 0), QStringLiteral("One"));
  EXPECT_FALSE(table->item(0, 0)->data(Qt::ForegroundRole).isValid());
  EXPECT_EQ(table->item(3, 0)->foreground().color(), pal.bad);
}

// With no process ever on the GPU a share of 0 means nothing: a dash.
TEST_F(AppsTableTest, GpuCellsWaitForAnyGpuUse) {
  AppLoad a = app("A", 1);
  a.gpuPercent = 0;
  show({a}, false);
  EXPECT_EQ(cell(0, 2), QString::fromUtf8("—"));
  show({a}, true);
  EXPECT_EQ(cell(0, 2), QStringLiteral("0.0%"));
}

TEST_F(AppsTableTest, IconLookedUpOnlyWhenTheRowsAppChanges) {
  int lookups = 0;
  setAppIconSources([](std::uint32_t pid) { return "/bin/app" + std::to_string(pid); },
                    [&](const QString&) {
                      ++lookups;
                      return QIcon();
                    });
  AppLoad a = app("A", 3);
  a.pids = {100};
  AppLoad b = app("B", 1);
  b.pids = {200};
  show({a, b});
  EXPECT_EQ(lookups, 2);
  table->fillTable(input, false);
  EXPECT_EQ(lookups, 2);
  table->onProcHeaderClicked(0);  // names ascending: same order, nothing new
  EXPECT_EQ(lookups, 2);
  table->onProcHeaderClicked(0);  // names descending: both rows change app
  EXPECT_EQ(lookups, 4);
}

// Views between full samples repeat the same rows: the table keeps what it
// shows (a cell edited here stays) until a row, the order or a figure changes.
TEST_F(AppsTableTest, RepeatedRowsLeaveTheTableAloneChangedRowsRefill) {
  const auto rows = [](double cpuOfB) {
    return std::vector<AppLoad>{app("A", 3, 1000000000ULL), app("B", cpuOfB, 2000000000ULL)};
  };
  show(rows(1));
  const QString marker = QStringLiteral("untouched");
  table->item(0, 1)->setText(marker);

  show(rows(1));  // a new view with equal rows
  EXPECT_EQ(cell(0, 1), marker);
  ASSERT_EQ(table->tableRows().size(), 2u);
  EXPECT_EQ(table->tableRows()[0].name, "A");

  show(rows(4));  // B now leads
  EXPECT_EQ(cell(0, 0), QStringLiteral("B"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("4.0%"));
  EXPECT_EQ(cell(1, 1), QStringLiteral("3.0%"));
  ASSERT_EQ(table->tableRows().size(), 2u);
  EXPECT_EQ(table->tableRows()[0].name, "B");

  // Same rows, other pids: the rows the end menu acts on must follow.
  std::vector<AppLoad> withPid = rows(4);
  withPid[0].pids = {77};
  show(withPid);
  EXPECT_EQ(table->tableRows()[1].pids, (std::vector<std::uint32_t>{77}));

  // A new theme recolours the impact cells although the rows are the same.
  table->item(0, 5)->setData(Qt::ForegroundRole, QColor(1, 2, 3));
  input.palette.warn = QColor(9, 9, 9);  // row 0 (4% CPU) is a middle load
  table->fillTable(input, false);
  EXPECT_EQ(table->item(0, 5)->foreground().color(), QColor(9, 9, 9));

  // So does a new language, and the first GPU use redraws the GPU cells.
  table->item(0, 1)->setText(marker);
  input.lang = Lang::Vi;
  table->fillTable(input, false);
  EXPECT_EQ(cell(0, 1), QStringLiteral("4.0%"));
  input.lang = Lang::En;
  table->fillTable(input, false);
  table->item(0, 2)->setText(marker);
  table->fillTable(input, true);
  EXPECT_EQ(cell(0, 2), QStringLiteral("0.0%"));
}

TEST_F(AppsTableTest, NarrowHidesGpuAndIoColumns) {
  table->setNarrow(true);  // before the first fill: the fill applies it
  show({app("A", 1)});
  EXPECT_TRUE(table->isColumnHidden(2));
  EXPECT_TRUE(table->isColumnHidden(4));
  EXPECT_FALSE(table->isColumnHidden(3));
  table->setNarrow(false);
  EXPECT_FALSE(table->isColumnHidden(2));
  EXPECT_FALSE(table->isColumnHidden(4));
  table->setNarrow(true);
  show({app("A", 1)});  // an unchanged fill keeps the arrangement
  EXPECT_TRUE(table->isColumnHidden(2));
}

TEST_F(AppsTableTest, NoViewFillsNoRows) {
  table->fillTable(input, false);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_TRUE(table->tableRows().empty());
  show({app("A", 1)});
  input.view = nullptr;  // the rows of a view now gone are not kept
  table->fillTable(input, false);
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_TRUE(table->tableRows().empty());
}

// --- Ending an app ---------------------------------------------------------------

TEST_F(AppsTableTest, EndAppConfirmsThenEndsOnlyCheckedProcesses) {
  test::FakeProcessTable& procs = dialogs.procs;
  procs.procs[4001] = {{1000, 1000, "<b>Editor</b>", "", 77}, 0};
  procs.procs[4002] = {{1000, 1000, "<b>Editor</b>", "", 99}, 0};  // reused pid

  AppLoad a = app("<b>Editor</b>", 9, 0, 3);
  a.pids = {4001, 4002, 1};
  a.startTimes = {77, 88, 5};
  show({a});
  table->resize(600, 300);

  dialogs.yes = false;
  table->onProcContextMenu(rowPoint(0));
  ASSERT_EQ(dialogs.asked.size(), 1u);
  // The name is quoted as it is, and pid 1 is never offered.
  EXPECT_EQ(dialogs.asked[0], T("end.body").arg("<b>Editor</b>", "2"));
  EXPECT_EQ(procs.procs[4001].terms, 0);
  EXPECT_TRUE(dialogs.told.empty());

  dialogs.yes = true;
  table->onProcContextMenu(rowPoint(0));
  EXPECT_EQ(procs.procs[4001].terms, 1);
  EXPECT_EQ(procs.procs[4002].terms, 0);  // another process now holds the pid
  ASSERT_EQ(dialogs.told.size(), 1u);
  EXPECT_EQ(dialogs.told[0], T("end.done").arg("1", "1"));
}

TEST_F(AppsTableTest, EndAppWithNothingToEndOrNoRow) {
  AppLoad sys = app("init", 1);
  sys.pids = {0, 1, static_cast<std::uint32_t>(QCoreApplication::applicationPid())};
  sys.startTimes = {1, 1, 1};
  show({sys});
  table->resize(600, 300);

  table->onProcContextMenu(rowPoint(0));
  EXPECT_TRUE(dialogs.asked.empty());
  ASSERT_EQ(dialogs.told.size(), 1u);
  EXPECT_EQ(dialogs.told[0], T("end.none"));

  // Below the last row, or the menu closed without choosing: nothing.
  dialogs.told.clear();
  const int menus = dialogs.menus;
  table->onProcContextMenu(QPoint(5, 290));
  EXPECT_EQ(dialogs.menus, menus);
  dialogs.choose = false;
  table->onProcContextMenu(rowPoint(0));
  EXPECT_TRUE(dialogs.told.empty());
}

}  // namespace
}  // namespace vl
