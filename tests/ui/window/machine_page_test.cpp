/*
 * Checks what the machine page shows and does: texts worked out from readings, the sorted app
 * table, ending an app, and the tiles. Most tests follow one path: build a View, hand it to
 * takeView, call fillTable or refreshMachine, then read the widgets. takeView alone is not relied
 * on to redraw. Process lookup, menus, question boxes, clocks and icon sources are replaced, so
 * nothing real is ended or asked about. Language, palette and icon sources are global, and a test
 * that changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <QBrush>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QPixmap>
#include <QTableWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/end_processes.h"
#include "platform/maintenance.h"
#include "platform/security_probe.h"
#include "support/qt_app.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/pages/app_icons.h"
#include "ui/window/machine_page.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::windowEnv();
    setLang(Lang::En);
    // Icons come from a fake lookup: no real executable is asked about.
    setAppIconSources([](std::uint32_t) { return std::string(); },
                      [](const QString&) { return QIcon(); });
  }
  // Some tests install lambdas that hold references to their own local variables. Emptying the
  // sources here keeps those from being called after the test body has returned.
  void TearDown() override { setAppIconSources({}, {}); }
};

// The score equals the CPU share, so the default order by impact can be read off the cpu argument.
AppLoad app(const std::string& name, double cpu, std::uint64_t mem = 0, std::int32_t count = 1) {
  AppLoad a;
  a.name = name;
  a.cpuPercent = cpu;
  a.memBytes = mem;
  a.count = count;
  a.score = cpu;
  return a;
}

// A machine with nothing to complain about: CPU at 12 percent, 4 of 16 GB of memory used (25
// percent), and 100 of 500 GB free on disk (80 percent used). No static facts and no apps are set.
std::shared_ptr<View> baseView() {
  auto v = std::make_shared<View>();
  Snapshot::Load& l = v->snapshot.load;
  l.cpuPercent.set(12.0, Source::OsCounters);
  l.ramUsed.set(4000000000ULL, Source::OsCounters);
  l.ramTotal.set(16000000000ULL, Source::OsCounters);
  l.diskFree.set(100000000000ULL, Source::OsCounters);
  l.diskTotal.set(500000000000ULL, Source::OsCounters);
  return v;
}

// --- Texts worked out from readings ------------------------------------------

TEST(MachineTexts, HeadlineByFirstRuleThatHolds) {
  // Disk is tested before memory, and memory before CPU: 95 in both disk and memory gives the disk
  // headline, and CPU at 99 still yields to memory at 90. The marks are 90, 90 and 70 and count as
  // reached when equal, so 69.9 with 89.9 twice is fine. Negative shares stand for missing
  // readings and match no rule.
  struct Case {
    double cpu, mem, disk;
    const char* want;
  } cases[] = {
      {10, 95, 95, "may.diskhigh"},  {10, 95, 50, "may.ramhigh"}, {70, 50, 50, "may.busy"},
      {69.9, 89.9, 89.9, "may.ok"},  {-1, -1, -1, "may.ok"},      {99, 90, 10, "may.ramhigh"},
      {10, 10, 90, "may.diskhigh"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(machineHeadlineKey(c.cpu, c.mem, c.disk), c.want)
        << c.cpu << " " << c.mem << " " << c.disk;
}

TEST(MachineTexts, CpuNameLosesMarksAndTheWordCpu) {
  // "CPU" is taken out as a whole word only, which is why "CPUX" below survives. The gaps left
  // behind, like the double spaces in the next name, shrink to one space.
  EXPECT_EQ(cleanCpuName("Intel(R) Core(TM) i7-8550U CPU @ 1.80GHz"),
            QStringLiteral("Intel Core i7-8550U @ 1.80GHz"));
  EXPECT_EQ(cleanCpuName("AMD Ryzen(tm)  7   5800X(r)"), QStringLiteral("AMD Ryzen 7 5800X"));
  // Only the exact cases are marks.
  EXPECT_EQ(cleanCpuName("Chip(Tm) CPUX"), QStringLiteral("Chip(Tm) CPUX"));
}

TEST(MachineTexts, UptimeUnits) {
  test::ensureApp();
  setLang(Lang::En);
  const std::int64_t boot = 1000000;
  // Units are cut down, not rounded: 3599 seconds is 59 minutes. Under a minute still reads as 1,
  // and from a day on the minutes are dropped, so 90000 seconds is 1 day and 1 hour.
  struct Case {
    std::int64_t seconds;
    QString span;
  } cases[] = {
      {1, T("may.up.m").arg("1")},
      {59, T("may.up.m").arg("1")},
      {3599, T("may.up.m").arg("59")},
      {3600, T("may.up.hm").arg("1", "0")},
      {86399, T("may.up.hm").arg("23", "59")},
      {90000, T("may.up.dh").arg("1", "1")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(uptimeText(boot, boot + c.seconds), T("may.up").arg(c.span)) << c.seconds;
  // A boot time of 0 means it is not known, and no uptime is shown then, nor when no time has
  // passed.
  EXPECT_TRUE(uptimeText(0, 5000).isEmpty());
  EXPECT_TRUE(uptimeText(5000, 5000).isEmpty());
  EXPECT_TRUE(uptimeText(6000, 5000).isEmpty());  // clock set back before the boot
}

TEST(MachineTexts, SecurityItems) {
  test::ensureApp();
  setLang(Lang::En);
  QStringList items;
  // State 0 is "no answer", so the item is left out and not shown as off.
  appendOnOff(items, 0, "may.enc");
  EXPECT_TRUE(items.isEmpty());
  appendOnOff(items, 2, "may.fw");
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0], T("may.fw") + ": " + T("may.on"));
  appendOnOff(items, 1, "may.sip");
  appendOnOff(items, 7, "may.enc");  // anything but 2 reads as off
  EXPECT_EQ(items[1], T("may.sip") + ": " + T("may.off"));
  EXPECT_EQ(items[2], T("may.enc") + ": " + T("may.off"));
}

TEST(MachineTexts, GigabytesAndCellWriter) {
  test::ensureApp();
  setLang(Lang::En);
  // A gigabyte is 10^9 bytes here, so 1234567890 gives 1.23. The decimal sign follows the
  // language, a comma in Vietnamese.
  EXPECT_EQ(gbText(1234567890.0, 2), QStringLiteral("1.23 GB"));
  setLang(Lang::Vi);
  EXPECT_EQ(gbText(1500000000.0, 1), QStringLiteral("1,5 GB"));
  // The language is global, so English is set again for what follows.
  setLang(Lang::En);

  QTableWidget t(1, 1);
  setCellText(&t, 0, 0, "a");
  QTableWidgetItem* first = t.item(0, 0);
  ASSERT_NE(first, nullptr);
  setCellText(&t, 0, 0, "b");
  EXPECT_EQ(t.item(0, 0), first);  // the item is kept, only its text changes
  EXPECT_EQ(first->text(), QStringLiteral("b"));
}

// --- Icons -------------------------------------------------------------------

TEST_F(MachineTest, IconsCachedPerPathAndNullIconsNot) {
  int lookups = 0;
  std::map<std::uint32_t, std::string> paths = {
      {10, ""}, {11, "/opt/Foo.app/Contents/MacOS/foo"}, {12, "/usr/bin/bar"}, {13, "/x/none"}};
  setAppIconSources(
      [&](std::uint32_t pid) { return paths[pid]; },
      [&](const QString& path) {
        ++lookups;
        if (path == "/x/none") return QIcon();
        QPixmap pm(8, 8);
        pm.fill(Qt::red);
        return QIcon(pm);
      });
  AppLoad a = app("foo", 1);
  // Pid 10 has no path and costs no lookup; the icon comes from pid 11, which makes the count 1.
  a.pids = {10, 11};  // the empty path is skipped
  EXPECT_FALSE(iconForApp(a).isNull());
  EXPECT_EQ(lookups, 1);
  AppLoad b = app("foo helper", 1);
  b.pids = {11};
  EXPECT_FALSE(iconForApp(b).isNull());
  EXPECT_EQ(lookups, 1);  // same bundle path: from the cache

  AppLoad none = app("none", 1);
  none.pids = {13};
  // Asked twice on purpose: each call looks the path up again, taking the count from 1 to 3.
  // Storing the null icon would hide one that becomes available later.
  EXPECT_TRUE(iconForApp(none).isNull());
  EXPECT_TRUE(iconForApp(none).isNull());
  EXPECT_EQ(lookups, 3);  // a null icon is not stored

  AppLoad late = app("late", 1);
  // The path of pid 12 would give an icon, but it is fourth in the list. The repeated 13 uses up a
  // place of its own, so the result stays null.
  late.pids = {10, 13, 13, 12};  // only the first three pids are asked about
  EXPECT_TRUE(iconForApp(late).isNull());
}

// --- Sort keys -----------------------------------------------------------------

std::vector<std::pair<int, bool>> specs(const MainWindow& w) {
  // Each pair is a sort key and whether it ascends, with the leading key first.
  std::vector<std::pair<int, bool>> out;
  for (const SortSpec& s : w.sortSpecs) out.emplace_back(s.key, s.ascending);
  return out;
}

TEST_F(MachineTest, HeaderClicksBuildUpToThreeKeys) {
  MainWindow w;
  using V = std::vector<std::pair<int, bool>>;
  EXPECT_EQ(specs(w), (V{{0, false}}));
  // A click puts the column's key in front and keeps the earlier ones as tie-breakers. Clicking
  // the leading column again turns its direction around instead of adding a key.
  w.onProcHeaderClicked(1);  // CPU
  EXPECT_EQ(specs(w), (V{{1, false}, {0, false}}));
  w.onProcHeaderClicked(1);
  EXPECT_EQ(specs(w), (V{{1, true}, {0, false}}));
  w.onProcHeaderClicked(3);  // RAM
  w.onProcHeaderClicked(4);  // Disk I/O
  // The App column maps to key 5, not 0; key 0 is the default impact order. After columns 3 and 4
  // the keys are 4, 3, 1, so this click pushes out 1 and leaves 5, 4, 3.
  w.onProcHeaderClicked(0);  // App: names A to Z first
  EXPECT_EQ(specs(w), (V{{5, true}, {4, false}, {3, false}}));
  w.onProcHeaderClicked(2);  // a fourth key drops the oldest
  EXPECT_EQ(specs(w), (V{{2, false}, {5, true}, {4, false}}));
  // The table has columns 0 to 5, so both of these are out of range and must leave the keys alone.
  w.onProcHeaderClicked(-1);
  w.onProcHeaderClicked(6);
  EXPECT_EQ(specs(w), (V{{2, false}, {5, true}, {4, false}}));
  // The keys survive a rebuild of the interface.
  w.buildUi();
  EXPECT_EQ(specs(w), (V{{2, false}, {5, true}, {4, false}}));
}

// --- Table ---------------------------------------------------------------------

TEST_F(MachineTest, FillsRowsInSortOrderWithSuffixesAndColours) {
  MainWindow w;
  auto v = baseView();
  AppLoad hot = app("Hot", 30, 2500000000ULL, 3);
  hot.sustained = true;
  hot.ioBytesPerSec = 1234567;
  AppLoad one = app("One", 0.4, 500000000ULL);
  AppLoad mid = app("Mid", 2, 1000000000ULL);
  AppLoad low = app("Low", 0.5, 0);
  // Given out of order on purpose; by score the rows become Hot 30, Mid 2, Low 0.5, One 0.4.
  v->topApps = {one, hot, mid, low};
  w.takeView(v);
  w.fillTable(w.appsTable, 30, true);

  QTableWidget* t = w.appsTable;
  ASSERT_EQ(t->columnCount(), 6);
  EXPECT_EQ(t->horizontalHeaderItem(0)->text(), T("col.app"));
  EXPECT_EQ(t->horizontalHeaderItem(4)->text(), T("col.io"));
  EXPECT_EQ(t->horizontalHeaderItem(5)->text(), T("col.weight"));
  ASSERT_EQ(t->rowCount(), 4);
  ASSERT_EQ(w.tableRows.size(), 4u);
  // Impact descending (the score here is the CPU share).
  EXPECT_EQ(w.tableRows[0].name, "Hot");
  EXPECT_EQ(w.tableRows[3].name, "One");

  EXPECT_EQ(t->item(0, 0)->text(), "Hot (3 " + T("procs") + ") · " + T("heats"));
  EXPECT_EQ(t->item(0, 0)->foreground().color(), currentPalette.bad);
  EXPECT_EQ(t->item(3, 0)->text(), QStringLiteral("One"));  // one process: no count
  EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("30.0%"));
  EXPECT_EQ(t->item(0, 3)->text(), QStringLiteral("2.50 GB"));
  EXPECT_EQ(t->item(0, 4)->text(), QStringLiteral("1.23 MB/s"));

  // One row per impact level: 30 is high, 2 is middle, 0.5 is still low, and 0.4 is idle.
  struct Impact {
    int row;
    const char* key;
    QColor colour;
  } impacts[] = {{0, "imp.high", currentPalette.bad},
                 {1, "imp.mid", currentPalette.warn},
                 {2, "imp.low", currentPalette.ok},
                 {3, "imp.idle", currentPalette.muted}};
  for (const Impact& i : impacts) {
    EXPECT_EQ(t->item(i.row, 5)->text(), QString::fromUtf8("● ") + T(i.key)) << i.row;
    EXPECT_EQ(t->item(i.row, 5)->foreground().color(), i.colour) << i.row;
  }

  // A new order (names Z to A) moves the names and clears the colour of a
  // row that no longer holds a sustained app.
  w.onProcHeaderClicked(0);
  // The first click sorts names A to Z, the second Z to A, giving One, Mid, Low, Hot. The clicks
  // refill the table themselves, with no fillTable call in between.
  w.onProcHeaderClicked(0);
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("One"));
  // An invalid foreground means the cell falls back to the table's own text colour. Without
  // clearing it, row 0 would keep the red that Hot left there.
  EXPECT_FALSE(t->item(0, 0)->data(Qt::ForegroundRole).isValid());
  EXPECT_EQ(t->item(3, 0)->foreground().color(), currentPalette.bad);
}

TEST_F(MachineTest, GpuCellsWaitForAnyGpuUse) {
  MainWindow w;
  auto v = baseView();
  AppLoad a = app("A", 1);
  // A share of 0 is known here, yet a dash is shown as long as no GPU use has been seen.
  a.gpuPercent = 0;
  v->topApps = {a};
  w.takeView(v);
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(w.appsTable->item(0, 2)->text(), QString::fromUtf8("—"));

  auto v2 = baseView();
  // The use is found in the process list, not in topApps. The window remembers it, so the same 0
  // now reads as "0.0%".
  ProcSample p;
  p.pid = 50;
  p.name = "gpu";
  p.gpuPercent = 4;
  v2->snapshot.processes = {p};
  v2->topApps = {a};
  w.takeView(v2);
  auto v3 = baseView();
  v3->topApps = {a};
  w.takeView(v3);  // the GPU process is gone, but some app used the GPU
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(w.appsTable->item(0, 2)->text(), QStringLiteral("0.0%"));
}

TEST_F(MachineTest, IconLookedUpOnlyWhenTheRowsAppChanges) {
  int lookups = 0;
  // Every pid gets its own path and each icon is null, so nothing is cached and lookups counts
  // each request the table makes.
  setAppIconSources([](std::uint32_t pid) { return "/bin/app" + std::to_string(pid); },
                    [&](const QString&) {
                      ++lookups;
                      return QIcon();
                    });
  MainWindow w;
  auto v = baseView();
  AppLoad a = app("A", 3);
  a.pids = {100};
  AppLoad b = app("B", 1);
  b.pids = {200};
  v->topApps = {a, b};
  w.takeView(v);
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(lookups, 2);
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(lookups, 2);
  w.onProcHeaderClicked(0);  // names ascending: same order, nothing new
  EXPECT_EQ(lookups, 2);
  w.onProcHeaderClicked(0);  // names descending: both rows change app
  EXPECT_EQ(lookups, 4);
}

// Views between full samples repeat the same rows: the table keeps what it
// shows (a cell edited here stays) until a row, the order or a figure changes.
TEST_F(MachineTest, RepeatedRowsLeaveTheTableAloneChangedRowsRefill) {
  MainWindow w;
  // Each call makes a new View, so what the table compares has to be the content of the rows, not
  // the object they came in.
  auto rowsView = [](double cpuOfB) {
    auto v = baseView();
    v->topApps = {app("A", 3, 1000000000ULL), app("B", cpuOfB, 2000000000ULL)};
    return v;
  };
  w.takeView(rowsView(1));
  w.fillTable(w.appsTable, 30, true);
  QTableWidget* t = w.appsTable;
  const QString marker = QStringLiteral("untouched");
  // This cell shows a CPU share, which any refill would write over. The marker surviving proves
  // that the fill was skipped.
  t->item(0, 1)->setText(marker);

  w.takeView(rowsView(1));  // a new view with equal rows
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(t->item(0, 1)->text(), marker);
  ASSERT_EQ(w.tableRows.size(), 2u);
  EXPECT_EQ(w.tableRows[0].name, "A");

  w.takeView(rowsView(4));  // B now leads
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("B"));
  EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("4.0%"));
  EXPECT_EQ(t->item(1, 1)->text(), QStringLiteral("3.0%"));
  ASSERT_EQ(w.tableRows.size(), 2u);
  EXPECT_EQ(w.tableRows[0].name, "B");

  // Same rows, other pids: the rows the end menu acts on must follow.
  auto withPid = rowsView(4);
  // topApps[0] is A, but B leads the table with 4 against 3, so A's new pid has to turn up in row
  // 1.
  withPid->topApps[0].pids = {77};
  w.takeView(withPid);
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(w.tableRows[1].pids, (std::vector<std::uint32_t>{77}));

  // A new theme recolours the impact cells although the rows are the same.
  t->item(0, 5)->setData(Qt::ForegroundRole, QColor(1, 2, 3));
  // The palette is global and must be put back before the test ends. The check in between is an
  // EXPECT, which carries on after a failure, so the restoring line is still reached.
  const Palette before = currentPalette;
  currentPalette.warn = QColor(9, 9, 9);  // row 0 (4% CPU) is a middle load
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(t->item(0, 5)->foreground().color(), QColor(9, 9, 9));
  currentPalette = before;
}

TEST_F(MachineTest, NarrowHidesGpuAndIoColumns) {
  MainWindow w;
  auto v = baseView();
  v->topApps = {app("A", 1)};
  w.takeView(v);
  w.resize(1000, 700);
  // The window is never shown, and Qt holds back resize events for hidden widgets, so the layout
  // step is called by hand after each resize.
  w.applyNarrow();
  w.fillTable(w.appsTable, 30, true);
  EXPECT_FALSE(w.appsTable->isColumnHidden(2));
  w.resize(700, 700);
  w.applyNarrow();
  EXPECT_TRUE(w.appsTable->isColumnHidden(2));
  EXPECT_TRUE(w.appsTable->isColumnHidden(4));
  EXPECT_FALSE(w.appsTable->isColumnHidden(3));
  w.resize(1000, 700);
  w.applyNarrow();
  EXPECT_FALSE(w.appsTable->isColumnHidden(2));
  EXPECT_FALSE(w.appsTable->isColumnHidden(4));
}

TEST_F(MachineTest, NoViewFillsNoRows) {
  MainWindow w;
  w.fillTable(w.appsTable, 30, true);
  EXPECT_EQ(w.appsTable->rowCount(), 0);
  EXPECT_TRUE(w.tableRows.empty());
  w.fillTable(nullptr, 30, true);  // nothing to fill
}

// --- Ending an app ---------------------------------------------------------------

class FakeProcs final : public ProcessTable {
 public:
  // What the fake knows about one process, and how many times it was asked to terminate.
  struct Proc {
    ProcIdentity id;
    int terms = 0;
  };
  std::map<std::int32_t, Proc> procs;
  // Matches the user id in the identities the tests fill in, so those processes count as the
  // user's own.
  std::uint32_t uid = 1000;

  std::uint32_t ownUid() const override { return uid; }
  bool runningAsRoot() const override { return false; }
  // A pid that is not in the map is a process that has gone, answered with null. The handle refers
  // to the map's entry, which keeps its address when others are inserted, so terms can be read
  // after the handle is destroyed.
  std::unique_ptr<ProcHandle> open(std::int32_t pid) override {
    auto it = procs.find(pid);
    if (it == procs.end()) return nullptr;
    return std::make_unique<Handle>(it->second);
  }

 private:
  struct Handle final : ProcHandle {
    explicit Handle(Proc& p) : p(p) {}
    std::optional<ProcIdentity> identity() const override { return p.id; }
    // Only counts the request; no process is signalled.
    bool terminate() override {
      ++p.terms;
      return true;
    }
    Proc& p;
  };
};

// Answers the window's menu and boxes from preset values and records the texts. The hooks capture
// this object, so it has to outlive the window; the tests declare it first for that reason.
struct Dialogs {
  int menus = 0;
  bool choose = true;
  bool yes = true;
  std::vector<QString> asked, told;
  // The window's stand-ins for its menu and boxes, and for the process table.
  WindowDeps deps(ProcessTable* table) {
    WindowDeps d = test::windowDeps();
    // The returned value says whether the menu's entry was chosen; false is a menu closed without
    // choosing.
    d.menu = [this](const QPoint&) {
      ++menus;
      return choose;
    };
    d.ask = [this](const QString&, const QString& text) {
      asked.push_back(text);
      return yes;
    };
    d.tell = [this](const QString&, const QString& text) { told.push_back(text); };
    d.processTable = table;
    return d;
  }
};

QPoint rowPoint(QTableWidget* t, int row) {
  // A point just inside the row, in the viewport coordinates that the context menu handler takes.
  return QPoint(5, t->rowViewportPosition(row) + 2);
}

TEST_F(MachineTest, EndAppConfirmsThenEndsOnlyCheckedProcesses) {
  Dialogs d;
  FakeProcs table;
  MainWindow w(d.deps(&table));
  table.procs[4001] = {{1000, 1000, "<b>Editor</b>", "", 77}, 0};
  table.procs[4002] = {{1000, 1000, "<b>Editor</b>", "", 99}, 0};  // reused pid

  auto v = baseView();
  AppLoad a = app("<b>Editor</b>", 9, 0, 3);
  a.pids = {4001, 4002, 1};
  // Runs parallel to pids. 4001 matches the start time 77 in the table; 4002 was seen with 88 but
  // the table now holds 99, so it is not the process that was listed.
  a.startTimes = {77, 88, 5};
  v->topApps = {a};
  w.takeView(v);
  w.fillTable(w.appsTable, 30, true);
  // Gives the table a fixed size so that row positions can be hit by point.
  w.appsTable->resize(600, 300);

  d.yes = false;
  w.onProcContextMenu(rowPoint(w.appsTable, 0));
  ASSERT_EQ(d.asked.size(), 1u);
  // The name is quoted as it is, and pid 1 is never offered.
  EXPECT_EQ(d.asked[0], T("end.body").arg("<b>Editor</b>", "2"));
  EXPECT_EQ(table.procs[4001].terms, 0);
  EXPECT_TRUE(d.told.empty());

  d.yes = true;
  w.onProcContextMenu(rowPoint(w.appsTable, 0));
  EXPECT_EQ(table.procs[4001].terms, 1);
  EXPECT_EQ(table.procs[4002].terms, 0);  // another process now holds the pid
  ASSERT_EQ(d.told.size(), 1u);
  // Two processes were offered: one was ended and one left alone.
  EXPECT_EQ(d.told[0], T("end.done").arg("1", "1"));
}

TEST_F(MachineTest, EndAppWithNothingToEndOrNoRow) {
  Dialogs d;
  FakeProcs table;
  MainWindow w(d.deps(&table));
  auto v = baseView();
  AppLoad sys = app("init", 1);
  // Pids 0 and 1 and this program itself are taken out before the question. With nothing left, the
  // user is told so and not asked to confirm an empty list.
  sys.pids = {0, 1, static_cast<std::uint32_t>(QCoreApplication::applicationPid())};
  sys.startTimes = {1, 1, 1};
  v->topApps = {sys};
  w.takeView(v);
  w.fillTable(w.appsTable, 30, true);
  w.appsTable->resize(600, 300);

  w.onProcContextMenu(rowPoint(w.appsTable, 0));
  EXPECT_TRUE(d.asked.empty());
  ASSERT_EQ(d.told.size(), 1u);
  EXPECT_EQ(d.told[0], T("end.none"));

  // Below the last row, or the menu closed without choosing: nothing.
  d.told.clear();
  const int menus = d.menus;
  // The point lies below the single row, so the menu does not even open.
  w.onProcContextMenu(QPoint(5, 290));
  EXPECT_EQ(d.menus, menus);
  d.choose = false;
  w.onProcContextMenu(rowPoint(w.appsTable, 0));
  EXPECT_TRUE(d.told.empty());
}

// --- Headline and tiles ----------------------------------------------------------

TEST_F(MachineTest, TilesFromTheLatestView) {
  MainWindow w;
  auto v = baseView();
  auto info = std::make_shared<StaticInfo>();
  info->cpuName.set("Intel(R) Core(TM) i5 CPU 750", Source::SystemInfo);
  info->physicalCores.set(4, Source::SystemInfo);
  info->logicalCores.set(8, Source::SystemInfo);
  info->os = "Debian GNU/Linux";
  info->osVersion = "12";
  v->staticInfo = info;
  w.takeView(v);
  w.refreshMachine();

  EXPECT_EQ(w.machineHeadline->text(), T("may.ok"));
  EXPECT_EQ(w.machineValues[0]->toolTip(), QStringLiteral("Intel(R) Core(TM) i5 CPU 750"));
  // The tile may shorten the name to fit, and where it cuts depends on the font. With the ellipsis
  // removed, whatever is left must be the beginning of the cleaned name, while the tooltip keeps
  // the full reported one.
  EXPECT_TRUE(QStringLiteral("Intel Core i5 750").startsWith(
      w.machineValues[0]->text().remove(QChar(0x2026))));
  EXPECT_EQ(w.machineSubs[0]->text(), T("may.cpusub").arg("4", "8", "12"));
  EXPECT_EQ(w.machineValues[1]->text(), QStringLiteral("16.0 GB"));
  // 4 of 16 GB used is 25 percent, with 12.0 GB free. For the disk, 400 of 500 GB used gives the
  // 80 below.
  EXPECT_EQ(w.machineSubs[1]->text(), T("may.memsub").arg("25", "12.0"));
  EXPECT_EQ(w.machineValues[2]->text(), T("ov.diskused").arg("80"));
  EXPECT_EQ(w.machineSubs[2]->text(), T("may.disksub").arg("100", T("may.health.none")));
  EXPECT_EQ(w.machineValues[3]->text(), QStringLiteral("Debian GNU/Linux 12"));
  // The probe has no answers on this machine yet: no security line.
  EXPECT_TRUE(w.securityLine->isHidden());

  // The probe's fields are written directly and picked up by the next refresh. An item without an
  // answer, such as encryption here, is left out of the line.
  w.securityProbe->firewall = 2;
  w.refreshMachine();
  EXPECT_FALSE(w.securityLine->isHidden());
  EXPECT_EQ(w.securityLine->text(), T("may.fw") + ": " + T("may.on"));
  w.securityProbe->sip = 1;
  w.refreshMachine();
  EXPECT_EQ(w.securityLine->text(),
            T("may.fw") + ": " + T("may.on") + " · " + T("may.sip") + ": " + T("may.off"));
}

// The boot time is read with every refresh: after the clock steps, the
// system's boot time moves with it and the uptime stays right.
TEST_F(MachineTest, UptimeFollowsAClockStep) {
  std::int64_t now = 1800000000;
  std::int64_t boot = now - 3600;
  WindowDeps deps = test::windowDeps();
  // Both hooks read the local variables by reference, so the test can move the clock and the boot
  // time under a running window.
  deps.wallMs = [&now] { return now * 1000; };
  deps.bootTime = [&boot] { return boot; };
  MainWindow w(std::move(deps));
  auto v = baseView();
  v->staticInfo = std::make_shared<StaticInfo>();
  w.takeView(v);
  w.refreshMachine();
  EXPECT_EQ(w.machineSubs[3]->text(), T("may.up").arg(T("may.up.hm").arg("1", "0")));
  // Both values move together, so the difference stays 3600 seconds. A boot time remembered from
  // the first refresh would give 3 hours after the step of 7200.
  for (std::int64_t step : {7200, -86400}) {
    now += step;
    boot += step;
    w.refreshMachine();
    EXPECT_EQ(w.machineSubs[3]->text(), T("may.up").arg(T("may.up.hm").arg("1", "0"))) << step;
  }
}

TEST_F(MachineTest, MissingReadingsAndFactsShowNotReported) {
  MainWindow w;
  // A view without readings and with empty facts: values show the "na" text, and the lines under
  // the CPU, memory and disk-free tiles have nothing to build on.
  auto v = std::make_shared<View>();
  v->staticInfo = std::make_shared<StaticInfo>();
  w.takeView(v);
  w.refreshMachine();
  EXPECT_EQ(w.machineValues[0]->text(), T("na"));
  EXPECT_TRUE(w.machineSubs[0]->text().isEmpty());
  EXPECT_EQ(w.machineValues[1]->text(), T("na"));
  EXPECT_TRUE(w.machineSubs[1]->text().isEmpty());
  EXPECT_EQ(w.machineValues[2]->text(), T("na"));
  EXPECT_EQ(w.machineValues[3]->text(), T("na"));

  // Known CPU share without core counts.
  auto v2 = std::make_shared<View>();
  // 71.6 passes the mark of 70 for the busy headline and is rounded to 72 in the tile. Without
  // core counts the shorter text is used.
  v2->snapshot.load.cpuPercent.set(71.6, Source::OsCounters);
  auto odd = std::make_shared<StaticInfo>();
  odd->cpuName.set("<b>Chip</b>", Source::SystemInfo);
  v2->staticInfo = odd;
  w.takeView(v2);
  w.refreshMachine();
  EXPECT_EQ(w.machineHeadline->text(), T("may.busy"));
  EXPECT_EQ(w.machineSubs[0]->text(), T("may.cpuonly").arg("72"));
  // A name that looks like markup stays text, in the tile and its tip.
  EXPECT_EQ(w.machineValues[0]->textFormat(), Qt::PlainText);
  // Qt guesses whether a tooltip is rich text, so a name with markup in it is escaped and wrapped.
  // A plain name, as in the tile test above, is passed on unchanged.
  EXPECT_EQ(w.machineValues[0]->toolTip(), QStringLiteral("<qt>&lt;b&gt;Chip&lt;/b&gt;</qt>"));
}

TEST_F(MachineTest, DiskTileNamesTheLastGoodCheck) {
  MainWindow w;
  ASSERT_NE(w.maintenance(), nullptr);
  // The log is a file that other tests may have written to. It is removed first and then loaded,
  // so the list starts empty.
  QFile::remove(w.maintenance()->logPath());
  w.maintenance()->load();
  // Noon local time leaves room on both sides: adding whole days in seconds stays on the intended
  // date even if a clock change shifts the hour. Two days after 7 March gives "09/03", day before
  // month.
  const qint64 at = QDateTime(QDate(2024, 3, 7), QTime(12, 0)).toSecsSinceEpoch();
  w.maintenance()->append({at, MaintKind::Check, MaintResult::Issues, 0});
  // A failed check also hides the older one that found issues; the tile does not go back to it.
  w.maintenance()->append({at + 86400, MaintKind::Check, MaintResult::Failed, 0});
  w.takeView(baseView());
  w.refreshMachine();
  // The newest check failed: no health verdict from it.
  EXPECT_EQ(w.machineSubs[2]->text(), T("may.disksub").arg("100", T("may.health.none")));
  w.maintenance()->append({at + 2 * 86400, MaintKind::Check, MaintResult::Ok, 0});
  w.refreshMachine();
  EXPECT_EQ(w.machineSubs[2]->text(),
            T("may.disksub").arg("100", T("may.health.ok").arg("09/03")));
  QFile::remove(w.maintenance()->logPath());
}

}  // namespace
}  // namespace vl
