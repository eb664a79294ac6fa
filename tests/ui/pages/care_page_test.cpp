/*
 * Drives the care page through its public methods and named child widgets, after testing the free
 * helper functions with plain values. Each fixture page works on a log in its own temporary
 * folder. A test changes `input` or the log, then refreshes or rebuilds the page and reads the
 * labels back. Rebuilding replaces the page, so widget pointers taken before it must not be used
 * afterwards.
 */
#include "ui/pages/care_page.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/maintenance.h"
#include "support/env.h"
#include "support/page_fixture.h"
#include "support/page_probe.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/palette.h"
#include "ui/common/texts.h"

namespace vl {
namespace {

using test::part;

// In seconds, like the record times, so an age in days can be subtracted directly from a
// timestamp.
constexpr qint64 kDay = 86400;

// A page on its own log in a fresh folder, with a disk check that runs until
// it is stopped; its questions answered by `ask`.
class CareTest : public ::testing::Test {
 protected:
  // The order matters: widgets need a running application, and build() hands `input` to the page's
  // constructor.
  void SetUp() override {
    test::ensureApp();
    input = test::englishInput();
    build();
  }
  // The page goes first, while the members its callbacks reach through `this` still exist. Left to
  // the destructor, `ask` would be destroyed before the page, as it is declared after it.
  void TearDown() override {
    page.reset();
    test::flushDeletes();
  }

  // The platform's own table, which has no disk check here, when `withCheck`
  // is off.
  Maintenance::Options options() const {
    Maintenance::Options o = Maintenance::defaults();
    if (withCheck) o.check = {QStringLiteral(VL_FIXTURES "/tools/hang_tool.sh"), {QStringLiteral("busy")}};
    // Replaced whether or not there is a check, so the tests write to the temporary folder and not
    // to the default log.
    o.logPath = logPath();
    return o;
  }
  QString logPath() const { return QString::fromStdString(dir.file("maintenance.log")); }

  // A new page, as every build of the window makes, which loads the log.
  void build() {
    // Both callbacks go through the fixture when they are called, so a test may assign a new `ask`
    // to a page that already exists. A change of `withCheck` is followed by a new build() in the
    // tests, so that the page starts from the changed options.
    CarePage::Deps d;
    d.ask = [this](const QString& title, const QString& text) { return ask(title, text); };
    d.maintenance = [this] { return options(); };
    page = std::make_unique<CarePage>(d, input);
    // A fatal assertion here leaves build() alone. Called from SetUp it also keeps the test body
    // from running; called from inside a test, the body carries on after it.
    ASSERT_NE(maintenance(), nullptr);
    for (const char* name : {"checkStatus", "optStatus", "checkDetail", "optDetail", "memStatus",
                             "memDetail", "heavyApps", "recoLabel"})
      ASSERT_NE(label(name), nullptr) << name;
  }

  // Writes records oldest first, then lets a new page load them.
  void withLog(const std::vector<MaintEntry>& oldestFirst) {
    // The records go through the current page's Maintenance into the log file, which build() does
    // not clear. A second call in one test therefore adds to the records of the first.
    for (const MaintEntry& e : oldestFirst) maintenance()->append(e);
    build();
  }

  void setMemory(std::uint64_t used, std::uint64_t total) {
    // Works on a copy of the current view, so readings and apps set earlier survive, and the view
    // object given to the page before is left unchanged.
    auto v = std::make_shared<View>(input.view ? *input.view : View{});
    v->snapshot.load.ramUsed.set(used, Source::OsCounters);
    v->snapshot.load.ramTotal.set(total, Source::OsCounters);
    input.view = v;
    page->refresh(input);
  }

  Maintenance* maintenance() const { return page->maintenance(); }
  // Looked up by object name at each use and not kept, so the result belongs to the present page
  // even after a rebuild.
  QLabel* label(const char* name) const { return part<QLabel>(*page, name); }
  QPushButton* button(const char* name) const { return part<QPushButton>(*page, name); }
  QProgressBar* bar(const char* name) const { return part<QProgressBar>(*page, name); }
  QToolButton* histToggle() const { return part<QToolButton>(*page, "histToggle"); }
  QWidget* histList() const { return part<QWidget>(*page, "histList"); }
  QLayout* histLayout() const { return histList()->layout(); }
  // Counts layout items, not records: the line for an empty history and the note about an
  // unreadable log each count as a row.
  int historyRows() const { return histLayout()->count(); }
  const Palette& pal() const { return input.palette; }

  test::TempDir dir;
  bool withCheck = true;
  PageInput input;
  std::unique_ptr<CarePage> page;
  // Says no by default, so a test that forgets to set an answer cannot start a check by accident.
  std::function<bool(const QString&, const QString&)> ask = [](const QString&, const QString&) {
    return false;
  };
};

QString statusOf(const QString& text, const QColor& c) { return dotText(c, text); }

// --- Free pieces ---------------------------------------------------------------

TEST(CarePieces, DiskToolsAndSelfLeftOut) {
  // Matching ignores case and accepts longer names that begin with a known one, such as
  // "velmora-helper" or "chkdsk.exe". "my-velmora" has the name further in and stays, as does an
  // empty name.
  struct Case {
    const char* name;
    bool out;
  } cases[] = {{"DiskUtil", true},         {"diskutil", true},  {"VELMORA", true},
               {"velmora-helper", true},   {"chkdsk.exe", true}, {"Defrag", true},
               {"firefox", false},         {"my-velmora", false}, {"", false}};
  for (const Case& c : cases) {
    AppLoad a;
    a.name = c.name;
    EXPECT_EQ(isDiskToolOrSelf(a), c.out) << c.name;
  }
}

// The stored amount counts units of 1,048,576 bytes, while the GB form divides by 10^9. The switch
// comes at a stored 1000, which is 1.048576 GB and prints as 1.0; 999 is still printed
// unconverted.
TEST(CarePieces, MemoryRecordAmounts) {
  test::ensureApp();
  setLang(Lang::En);
  EXPECT_EQ(memRecordText(1500), QStringLiteral("1.6 GB"));  // 1500 x 1,048,576 / 10^9
  EXPECT_EQ(memRecordText(999), QStringLiteral("999 MB"));
  EXPECT_EQ(memRecordText(1000), QStringLiteral("1.0 GB"));
  EXPECT_EQ(memRecordText(0), QStringLiteral("0 MB"));
}

TEST(CarePieces, DatesAndDots) {
  test::ensureApp();
  // Pinned so the expected days hold on any machine: in local time west of UTC, second 0 still
  // falls on 31/12/1969.
  test::TzGuard tz("UTC");
  EXPECT_EQ(dateText(0), QStringLiteral("01/01/1970"));
  // This is noon on 7 March 2024, which shows that the day comes before the month.
  EXPECT_EQ(dateText(1709812800), QStringLiteral("07/03/2024"));
  // The text is escaped; only the dot is markup.
  EXPECT_EQ(dotText(QColor(0x11, 0x22, 0x33), "a<b>&"),
            QString::fromUtf8("<span style='color:#112233'>●</span> a&lt;b&gt;&amp;"));
}

TEST(CarePieces, RecommendationRules) {
  test::ensureApp();
  setLang(Lang::En);
  // A fixed time passed in as input, so ages come out as exact days and the result does not depend
  // on the clock.
  const qint64 now = 1800000000;
  // Makes a check record the given number of days before `now`; a negative age puts it in the
  // future, as after a clock set back.
  const auto check = [now](MaintResult r, qint64 ageDays) {
    return MaintEntry{now - ageDays * kDay, MaintKind::Check, r, 0};
  };
  const QString orText = T("care.reco.mem.or");
  // The rows fix which advice wins. Where a check can run, "never checked" beats a full disk, and
  // found issues beat it too. A disk from 90 percent and a check more than 90 days old each beat
  // the memory advice, which also needs at least one app name. Without a check here, the never,
  // issues and old rules drop out and disk and memory remain. A disk value of -1 means unknown.
  struct Case {
    const char* what;
    bool has;
    MaintEntry last;
    double disk;
    bool supported;
    bool memHigh;
    QStringList names;
    QString want;
  } cases[] = {
      {"never checked", false, {}, 50, true, false, {}, T("care.reco.never")},
      {"never checked, disk unknown", false, {}, -1, true, true, {"A"}, T("care.reco.never")},
      {"never checked, disk full", false, {}, 95, true, false, {}, T("care.reco.full").arg("95")},
      {"no check here: memory rule", false, {}, 50, false, true, {"A"},
       T("care.reco.mem").arg("A")},
      {"issues beat a full disk", true, check(MaintResult::Issues, 1), 95, true, false, {},
       T("care.reco.issues")},
      {"disk at 90", true, check(MaintResult::Ok, 1), 90, true, true, {"A"},
       T("care.reco.full").arg("90")},
      {"90 days, memory high", true, check(MaintResult::Ok, 90), 50, true, true, {"A", "B"},
       T("care.reco.mem").arg("A" + orText + "B")},
      {"91 days", true, check(MaintResult::Ok, 91), 50, true, true, {"A", "B"},
       T("care.reco.old").arg("91")},
      {"failed check counts as a check", true, check(MaintResult::Failed, 100), 50, true, false,
       {}, T("care.reco.old").arg("100")},
      {"memory high but no names", true, check(MaintResult::Ok, 1), 50, true, true, {},
       T("care.reco.none")},
      {"clock set back", true, check(MaintResult::Ok, -200), 50, true, false, {},
       T("care.reco.none")},
      {"no check here: old issues lead nowhere", true, check(MaintResult::Issues, 1), 50, false, false,
       {}, T("care.reco.none")},
      {"no check here: an old check is not old news", true, check(MaintResult::Failed, 100), 50, false,
       true, {"A"}, T("care.reco.mem").arg("A")},
      {"no check here: a full disk still counts", true, check(MaintResult::Issues, 100), 95, false,
       false, {}, T("care.reco.full").arg("95")},
  };
  for (const Case& c : cases) {
    CareRecoInput in;
    in.hasLastCheck = c.has;
    in.lastCheck = c.last;
    in.diskPercent = c.disk;
    in.checkSupported = c.supported;
    in.memHigh = c.memHigh;
    in.topMemNames = c.names;
    in.now = now;
    EXPECT_EQ(careRecommendation(in), c.want) << c.what;
  }
}

// --- The page --------------------------------------------------------------------

TEST_F(CareTest, EmptyLogShowsNothingDoneYet) {
  EXPECT_EQ(label("checkStatus")->text(), statusOf(T("care.check.none"), pal().muted));
  EXPECT_EQ(label("optStatus")->text(), statusOf(T("care.opt.none"), pal().muted));
  EXPECT_EQ(label("checkDetail")->text(), T("care.check.how.mac"));
  EXPECT_EQ(label("recoLabel")->text(), T("care.reco.never"));
  // Compared by its end because an arrow for the open or closed state stands before the text.
  EXPECT_TRUE(histToggle()->text().endsWith(T("care.hist").arg("0")));
  // The one row is the placeholder line, although the toggle counts 0 records.
  ASSERT_EQ(historyRows(), 1);
  auto* empty = qobject_cast<QLabel*>(histLayout()->itemAt(0)->widget());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), T("care.hist.empty"));
  // Only the disk check can run here; no trim button is built.
  EXPECT_FALSE(button("checkRun")->isHidden());
  // isHidden() is used because these tests do not show the page: isVisible() would be false for a
  // widget that is merely waiting for its parent to be shown.
  EXPECT_TRUE(button("optRun")->isHidden());
  EXPECT_EQ(button("trimButton"), nullptr);
  EXPECT_TRUE(bar("checkProgress")->isHidden());
  EXPECT_TRUE(button("checkStop")->isHidden());
  // Without readings the memory tile says so.
  EXPECT_EQ(label("memStatus")->text(), T("na"));
  EXPECT_TRUE(label("memDetail")->text().isEmpty());
}

// A log kept unread is said in the history in one plain line; a check run
// meanwhile is listed from memory and the log is left as it was.
TEST_F(CareTest, UnreadableLogIsSaidInTheHistory) {
  const std::string log = logPath().toStdString();
  // A named pipe takes the log's place. A plain blocking open for reading would wait for a writer,
  // so a page that tried it would hang here.
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  // The page from SetUp loaded before the pipe existed, so a new one is needed to meet it.
  build();
  ASSERT_TRUE(maintenance()->logUnreadable);
  ASSERT_GE(historyRows(), 1);
  auto* note = qobject_cast<QLabel*>(histLayout()->itemAt(0)->widget());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), T("file.unread").arg("maintenance.log"));
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  maintenance()->append({1700000000, MaintKind::Check, MaintResult::Ok, 0});
  page->refresh();
  // The note about the log plus the one record held in memory.
  EXPECT_EQ(historyRows(), 2);
  struct stat st {};
  // lstat looks at the path itself, so a log replaced by a regular file or moved aside would be
  // noticed.
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The tile, its date and the advice all come from the latest check that was not cancelled.
// Yesterday's cancelled run is passed over, and the issues found two days ago still stand.
TEST_F(CareTest, CancelledCheckLeavesTheOneBefore) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  withLog({{now - 2 * kDay, MaintKind::Check, MaintResult::Issues, 0},
           {now - kDay, MaintKind::Check, MaintResult::Cancelled, 0}});
  EXPECT_EQ(label("checkStatus")->text(), statusOf(T("care.check.issues"), pal().warn));
  EXPECT_EQ(label("checkDetail")->text(), T("care.check.last").arg(dateText(now - 2 * kDay)) + " " +
                                              T("care.check.how.mac"));
  EXPECT_EQ(label("recoLabel")->text(), T("care.reco.issues"));

  // Added after the two records already in the log, this newer good result takes over from the
  // issues.
  withLog({{now, MaintKind::Check, MaintResult::Ok, 0}});
  EXPECT_EQ(label("checkStatus")->text(), statusOf(T("care.check.ok"), pal().ok));
  EXPECT_TRUE(label("checkDetail")->text().startsWith(T("care.check.lastok").arg(dateText(now))));
  // One second later than the record before, so it is the latest by time as well as by order of
  // writing.
  withLog({{now + 1, MaintKind::Check, MaintResult::Failed, 0}});
  EXPECT_EQ(label("checkStatus")->text(), statusOf(T("care.check.failed"), pal().bad));
}

// The limit is tested on the exact share, not on the rounded figure shown. 7.5 of 10 GB is 75
// percent and high; 7.49 of 10 is 74.9 percent and not high, yet both print as 7.5 GB and 75
// percent.
TEST_F(CareTest, MemoryHighFromSeventyFivePercent) {
  setMemory(7500000000ULL, 10000000000ULL);
  EXPECT_TRUE(page->memHigh());
  EXPECT_EQ(label("memStatus")->text(), statusOf(T("care.mem.free").arg("2.5", "25"), pal().warn));
  EXPECT_EQ(label("memDetail")->text(), T("care.mem.use.high").arg("7.5", "10.0", "75"));
  EXPECT_EQ(bar("memBar")->value(), 75);
  EXPECT_TRUE(bar("memBar")->styleSheet().contains(pal().warn.name()));

  setMemory(7490000000ULL, 10000000000ULL);
  EXPECT_FALSE(page->memHigh());
  EXPECT_EQ(label("memStatus")->text(), statusOf(T("care.mem.ok"), pal().ok));
  EXPECT_EQ(label("memDetail")->text(), T("care.mem.use").arg("7.5", "10.0", "75"));
  EXPECT_EQ(bar("memBar")->value(), 75);  // 74.9 rounds to the nearest whole
}

// The colours are those of the input: a theme change reaches the page with
// its next refresh.
TEST_F(CareTest, ColoursFollowTheInput) {
  setMemory(7500000000ULL, 10000000000ULL);
  input.palette = palette(true, Skin::Temple);
  // If both palettes had the same warning colour, the checks below would pass even with the old
  // colours kept.
  ASSERT_NE(input.palette.warn, palette(false, Skin::Default).warn);
  page->refresh(input);
  EXPECT_EQ(label("memStatus")->text(), statusOf(T("care.mem.free").arg("2.5", "25"), input.palette.warn));
  EXPECT_EQ(label("optStatus")->text(), statusOf(T("care.opt.none"), input.palette.muted));
}

// diskutil and Velmora use the most memory but are left out. Of the rest, the label shows Big, mid
// and third with 3.0, 2.0 and 1.0 GB, while "small" is missing although it comes earlier in the
// list.
TEST_F(CareTest, HeavyAppsSkipToolsShowThreeAndEscapeNames) {
  auto v = std::make_shared<View>();
  const auto add = [&](const char* name, std::uint64_t mem) {
    AppLoad a;
    a.name = name;
    a.memBytes = mem;
    v->topApps.push_back(a);
  };
  add("diskutil", 9000000000ULL);
  add("Velmora", 8000000000ULL);
  add("small", 100000000ULL);
  add("<i>Big</i>", 3000000000ULL);
  add("mid", 2000000000ULL);
  add("third", 1000000000ULL);
  add("tiny", 50000000ULL);
  v->snapshot.load.ramUsed.set(9000000000ULL, Source::OsCounters);
  v->snapshot.load.ramTotal.set(10000000000ULL, Source::OsCounters);
  input.view = v;
  page->refresh(input);
  // This label carries markup for the bold names, so the app name must arrive escaped or its own
  // tags would take effect.
  EXPECT_EQ(label("heavyApps")->text(), T("care.mem.top").toHtmlEscaped() +
                                            " <b>&lt;i&gt;Big&lt;/i&gt;</b> 3.0 GB · <b>mid</b> 2.0 GB"
                                            " · <b>third</b> 1.0 GB");
  // The names for the advice stay unescaped and stop at two, one fewer than the label shows.
  EXPECT_EQ(page->topMemNames(), (QStringList{"<i>Big</i>", "mid"}));
  // High memory with no check: the disk check is still the first advice.
  EXPECT_EQ(label("recoLabel")->text(), T("care.reco.never"));
  // The advice can contain an unescaped app name; plain text keeps a name like "<i>Big</i>" from
  // being read as markup.
  EXPECT_EQ(label("recoLabel")->textFormat(), Qt::PlainText);

  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // A check 90 days old is not yet too old, so the memory advice gets its turn at 90 percent use.
  // The new page still sees the apps because build() passes the same `input`.
  withLog({{now - 90 * kDay, MaintKind::Check, MaintResult::Ok, 0}});
  EXPECT_EQ(label("recoLabel")->text(),
            T("care.reco.mem").arg("<i>Big</i>" + T("care.reco.mem.or") + "mid"));

  // A view without apps must clear the label and the names, not leave those of the view before.
  input.view = std::make_shared<View>();
  page->refresh(input);
  EXPECT_TRUE(label("heavyApps")->text().isEmpty());
  EXPECT_TRUE(page->topMemNames().isEmpty());
}

// 61 records go in, the log keeps 50 and the list shows 10. The toggle names the number kept, not
// the number of rows.
TEST_F(CareTest, HistoryShowsTenOfFiftyAndFollowsTheToggle) {
  std::vector<MaintEntry> log;
  const qint64 start = 1700000000;
  for (int i = 0; i < 60; ++i) log.push_back({start + i * 60, MaintKind::Check, MaintResult::Ok, 0});
  // Later than the last check at start + 3540, so it has to head the list.
  log.push_back({start + 100000, MaintKind::Memory, MaintResult::Done, 1500});
  withLog(log);
  ASSERT_EQ(maintenance()->entries.size(), 50);
  EXPECT_EQ(historyRows(), 10);
  EXPECT_EQ(histToggle()->text(), QString::fromUtf8("▾ ") + T("care.hist").arg("50"));
  // The newest record first: a memory record with its amount.
  QWidget* first = histLayout()->itemAt(0)->widget();
  const auto labels = first->findChildren<QLabel*>();
  // Checked before indexing; in each row the label at index 1 holds the kind of record and the one
  // at index 2 its result.
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[1]->text(), T("care.hist.mem"));
  EXPECT_EQ(labels[2]->text(), dotText(pal().muted, T("care.hist.mem.res").arg("1.6 GB")));

  histToggle()->setChecked(false);
  EXPECT_TRUE(histList()->isHidden());
  EXPECT_EQ(histToggle()->text(), QString::fromUtf8("▸ ") + T("care.hist").arg("50"));
  histToggle()->setChecked(true);
  EXPECT_FALSE(histList()->isHidden());

  // Same records: the rows are kept; a language change rebuilds them.
  QWidget* row = histLayout()->itemAt(0)->widget();
  page->refresh(input);
  EXPECT_EQ(histLayout()->itemAt(0)->widget(), row);
  setLang(Lang::Vi);
  // The lookup language and the page's input are changed together, since the page is told of the
  // new language through its input.
  input.lang = Lang::Vi;
  page->refresh(input);
  // Index 1 is the newest check, as the memory record takes index 0.
  const auto vi = histLayout()->itemAt(1)->widget()->findChildren<QLabel*>();
  ASSERT_EQ(vi.size(), 3);
  EXPECT_EQ(vi[1]->text(), tFor("care.hist.check", Lang::Vi));
  // The language is shared by the whole process, so it is put back for tests that compare English
  // texts.
  setLang(Lang::En);
}

TEST_F(CareTest, HistoryResultColours) {
  const qint64 t = 1700000000;
  withLog({{t, MaintKind::Check, MaintResult::Failed, 0},
           {t + 1, MaintKind::Optimize, MaintResult::Done, 0},
           {t + 2, MaintKind::Check, MaintResult::Cancelled, 0},
           {t + 3, MaintKind::Check, MaintResult::Issues, 0}});
  const Palette& p = pal();
  // Listed newest first, the reverse of the order in which the records were written.
  const std::vector<QString> want = {dotText(p.warn, T("care.res.issues")),
                                     dotText(p.muted, T("care.res.cancelled")),
                                     dotText(p.muted, T("care.res.done")),
                                     dotText(p.bad, T("care.res.failed"))};
  ASSERT_EQ(historyRows(), 4);
  for (int i = 0; i < 4; ++i) {
    const auto labels = histLayout()->itemAt(i)->widget()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[2]->text(), want[static_cast<size_t>(i)]) << i;
  }
  // The optimize record at t + 1 is the third newest, hence index 2.
  const auto opt = histLayout()->itemAt(2)->widget()->findChildren<QLabel*>();
  EXPECT_EQ(opt[1]->text(), T("care.opt"));
}

TEST_F(CareTest, CheckAskedFirstThenRunsAndRecordsItsEnd) {
  std::vector<QString> asked;
  bool yes = false;
  // `yes` is captured by reference, so flipping it changes the next answer without a new callback.
  ask = [&](const QString& title, const QString& text) {
    asked.push_back(title + "|" + text);
    return yes;
  };
  QSignalSpy changed(page.get(), &CarePage::maintenanceChanged);
  // A refusal must leave no trace: no process starts and no signal is sent.
  page->runMaintenance(MaintKind::Check);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], T("care.check") + "|" + T("care.confirm.check").arg(QString()));
  EXPECT_FALSE(maintenance()->running);
  EXPECT_EQ(changed.count(), 0);

  yes = true;
  page->runMaintenance(MaintKind::Check);
  ASSERT_TRUE(maintenance()->running);
  EXPECT_GE(changed.count(), 1);  // the window refreshes the machine page's disk tile
  EXPECT_EQ(label("checkStatus")->text(), statusOf(T("care.check.running"), pal().warn));
  EXPECT_EQ(label("checkDetail")->text(), T("care.running.note"));
  EXPECT_TRUE(button("checkRun")->isHidden());
  EXPECT_FALSE(bar("checkProgress")->isHidden());
  EXPECT_FALSE(button("checkStop")->isHidden());
  EXPECT_EQ(bar("checkProgress")->maximum(), 0);  // busy without a percentage
  // A second start while one runs asks nothing.
  page->runMaintenance(MaintKind::Check);
  // One question was refused and one accepted; the start during the run added none.
  EXPECT_EQ(asked.size(), 2u);

  // The fixture tool never ends by itself.
  button("checkStop")->click();
  // Checked straight after the click, with no event loop run in between, so stopping has to end
  // the run and write its record before the click returns.
  EXPECT_FALSE(maintenance()->running);
  ASSERT_EQ(maintenance()->entries.size(), 1);
  EXPECT_EQ(maintenance()->entries.front().result, MaintResult::Cancelled);
  EXPECT_TRUE(bar("checkProgress")->isHidden());
  EXPECT_TRUE(button("checkStop")->isHidden());
  EXPECT_FALSE(button("checkRun")->isHidden());
  // Just the cancelled run is listed; the start that was refused left no record.
  EXPECT_EQ(historyRows(), 1);

  // Called directly with no run under way. A known percentage moves the bar from its busy range of
  // 0 to 0 to a range of 0 to 100.
  page->onMaintenanceProgress(40);
  EXPECT_EQ(bar("checkProgress")->maximum(), 100);
  EXPECT_EQ(bar("checkProgress")->value(), 40);
}

// The processes link asks the window for the list of apps.
TEST_F(CareTest, ProcessesLinkAsksForTheApps) {
  QSignalSpy apps(page.get(), &CarePage::openApps);
  button("procsLink")->click();
  EXPECT_EQ(apps.count(), 1);
}

// Linux has no disk check: the tile says so, nothing offers or advises one,
// and nothing is recorded.
TEST_F(CareTest, WithoutACheckHereNothingOffersOne) {
  withCheck = false;
  build();
  std::vector<QString> asked;
  ask = [&asked](const QString& title, const QString&) {
    asked.push_back(title);
    return true;
  };
  // Confirms the setup: with a check available, the rest of the test would say nothing about this
  // case.
  ASSERT_FALSE(maintenance()->canRun(MaintKind::Check));
  EXPECT_EQ(label("checkStatus")->text(), statusOf(T("care.check.none"), pal().muted));
  EXPECT_EQ(label("checkDetail")->text(), T("care.check.how.none"));
  EXPECT_TRUE(button("checkRun")->isHidden());
  EXPECT_TRUE(button("optRun")->isHidden());
  EXPECT_TRUE(button("checkStop")->isHidden());
  EXPECT_EQ(label("recoLabel")->text(), T("care.reco.none"));
  // Goes past the hidden button on purpose. The callback would answer yes, so the page itself has
  // to refuse, and before it asks.
  page->runMaintenance(MaintKind::Check);
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(maintenance()->running);
  EXPECT_TRUE(maintenance()->entries.isEmpty());
  // Neither loading an absent log nor the refused start creates the file.
  EXPECT_FALSE(QFile::exists(logPath()));

  // Records from before stay history; none of them asks to check again.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // Where a check can run, found issues or a check 100 days old would each bring advice. The
  // detail line takes its date from the later record, since a failed check counts too.
  withLog({{now - 200 * kDay, MaintKind::Check, MaintResult::Issues, 0},
           {now - 100 * kDay, MaintKind::Check, MaintResult::Failed, 0}});
  EXPECT_EQ(historyRows(), 2);
  EXPECT_EQ(label("checkDetail")->text(),
            T("care.check.last").arg(dateText(now - 100 * kDay)) + " " + T("care.check.how.none"));
  EXPECT_EQ(label("recoLabel")->text(), T("care.reco.none"));
  EXPECT_TRUE(button("checkRun")->isHidden());

  // A nearly full disk is still worth saying.
  auto v = std::make_shared<View>();
  // 5 of 100 GB free means 95 percent used, above the limit of 90.
  v->snapshot.load.diskFree.set(5000000000ULL, Source::OsCounters);
  v->snapshot.load.diskTotal.set(100000000000ULL, Source::OsCounters);
  input.view = v;
  page->refresh(input);
  EXPECT_EQ(label("recoLabel")->text(), T("care.reco.full").arg("95"));
}

TEST_F(CareTest, TrimResultsShownWhenOneArrives) {
  // No trim runs on this platform; the result handler still shows what it
  // is given.
  page->runMemTrim();
  EXPECT_FALSE(page->trimBusy());
  setMemory(5000000000ULL, 10000000000ULL);
  // The two amounts are free bytes before and after. The gain of 600,000,000 divided by 1,048,576
  // is 572.2, shown and recorded as 572.
  page->onMemTrimResult({true, 2000000000, 2600000000});
  EXPECT_EQ(label("memStatus")->text(), statusOf(T("care.mem.freed").arg("572 MB"), pal().ok));
  // The time is taken from the page, because it depends on when the test runs.
  EXPECT_EQ(label("memDetail")->text(), T("care.mem.freed.note").arg("2.0", "2.6", page->trimTime()));
  // The newest record stands first in `entries`, so front() is the one just added.
  EXPECT_EQ(maintenance()->entries.front().kind, MaintKind::Memory);
  EXPECT_EQ(maintenance()->entries.front().value, 572);

  // Less memory is free afterwards than before. The loss is recorded as 0, not as a negative gain,
  // and the tile says nothing was freed.
  page->onMemTrimResult({true, 2000000000, 1500000000});
  EXPECT_EQ(label("memStatus")->text(), statusOf(T("care.mem.freed.none"), pal().ok));
  EXPECT_EQ(maintenance()->entries.front().value, 0);

  page->onMemTrimResult({false, 0, 0});
  EXPECT_EQ(label("memStatus")->text(), T("care.mem.failed"));
  // After the failure the detail line returns to the plain reading of 5.0 of 10.0 GB and drops the
  // figures of the earlier trims.
  page->refresh();
  EXPECT_EQ(label("memDetail")->text(), T("care.mem.use").arg("5.0", "10.0", "50"));
}

}  // namespace
}  // namespace vl
