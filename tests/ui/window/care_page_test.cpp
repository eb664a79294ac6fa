/*
 * Checks the texts, colours and widget states of the care page, and the rules that choose its
 * advice. The free functions are called directly with tables of inputs. The page tests build a
 * real MainWindow and feed it from two sides: records appended to its maintenance log, and View
 * objects handed to takeView. Giving the window new data and showing it are separate steps, so a
 * test calls refreshCare, refresh or buildUi before it reads labels back. The log file lies
 * outside the window object, so it is removed before and after each page test.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

#include "platform/maintenance.h"
#include "support/env.h"
#include "support/qt_app.h"
#include "support/window_env.h"
#include "ui/common/texts.h"
#include "ui/window/app_icons.h"
#include "ui/window/care_page.h"
#include "ui/window/main_window.h"

namespace vl {
namespace {

// Seconds in a day. The 64-bit type keeps products such as 200 * kDay and the timestamps they are
// taken from in one width.
constexpr qint64 kDay = 86400;

// Each test starts from an empty maintenance log.
class CareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The environment, language and icon sources are set before the window is built, because its
    // constructor may already use them. The log path comes from the window's maintenance object,
    // so the file can be removed only after construction; load() and refreshCare() then bring the
    // records in memory and the page in line with the missing file.
    test::windowEnv();
    setLang(Lang::En);
    setAppIconSources([](std::uint32_t) { return std::string(); },
                      [](const QString&) { return QIcon(); });
    w = std::make_unique<MainWindow>();
    ASSERT_NE(w->maintenance, nullptr);
    QFile::remove(w->maintenance->logPath());
    w->maintenance->load();
    w->refreshCare();
  }
  // Runs even when the assertion in SetUp stopped it early, hence the null checks. The log goes
  // first because its path is asked of the window, and the window goes before the icon sources are
  // emptied.
  void TearDown() override {
    if (w && w->maintenance) QFile::remove(w->maintenance->logPath());
    w.reset();
    setAppIconSources({}, {});
  }

  // Writes records oldest first, then lets a new page load them.
  void withLog(const std::vector<MaintEntry>& oldestFirst) {
    // Records add to those already in the log, so a second call in the same test continues the
    // history of the first.
    for (const MaintEntry& e : oldestFirst) w->maintenance->append(e);
    w->buildUi();
  }

  // Changes the two memory figures and keeps the rest of the last view made here. It fills a fresh
  // copy, so a view the window already holds never changes under it. The page is not redrawn: call
  // refreshCare() or refresh() afterwards.
  void setMemory(std::uint64_t used, std::uint64_t total) {
    auto v = std::make_shared<View>(view ? *view : View{});
    v->snapshot.load.ramUsed.set(used, Source::OsCounters);
    v->snapshot.load.ramTotal.set(total, Source::OsCounters);
    view = v;
    w->takeView(v);
  }

  std::unique_ptr<MainWindow> w;
  // The last view built by setMemory, null until its first call. Views passed straight to takeView
  // are not recorded here.
  std::shared_ptr<View> view;
};

QString statusOf(const QString& text, const QColor& c) { return dotText(c, text); }

// Counts layout items, not records: the line shown for an empty log or an unreadable one counts as
// a row too.
int historyRows(const MainWindow& w) { return w.histLayout->count(); }

// --- Free pieces ---------------------------------------------------------------

TEST(CarePieces, DiskToolsAndSelfLeftOut) {
  // The match ignores case and looks at the start of the name, so "velmora-helper" is left out
  // while "my-velmora" stays. An empty name matches nothing.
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

TEST(CarePieces, MemoryRecordAmounts) {
  test::ensureApp();
  setLang(Lang::En);
  EXPECT_EQ(memRecordText(1500), QStringLiteral("1.6 GB"));  // 1500 x 1,048,576 / 10^9
  // The switch to GB looks at the stored number, not at the converted amount: 999 stays as it is
  // in MB, while 1000 becomes 1000 x 1,048,576 / 10^9 = 1.05, shown as 1.0 GB.
  EXPECT_EQ(memRecordText(999), QStringLiteral("999 MB"));
  EXPECT_EQ(memRecordText(1000), QStringLiteral("1.0 GB"));
  EXPECT_EQ(memRecordText(0), QStringLiteral("0 MB"));
}

TEST(CarePieces, DatesAndDots) {
  test::ensureApp();
  // The date depends on the time zone: in a zone west of UTC, second 0 would still fall on
  // 31/12/1969. The second value is noon on 7 March, which shows that the day comes before the
  // month.
  test::TzGuard tz("UTC");
  EXPECT_EQ(dateText(0), QStringLiteral("01/01/1970"));
  EXPECT_EQ(dateText(1709812800), QStringLiteral("07/03/2024"));
  // The text is escaped; only the dot is markup.
  EXPECT_EQ(dotText(QColor(0x11, 0x22, 0x33), "a<b>&"),
            QString::fromUtf8("<span style='color:#112233'>●</span> a&lt;b&gt;&amp;"));
}

TEST(CarePieces, RecommendationRules) {
  test::ensureApp();
  // T() resolves the expected texts while the table below is being built, so the language has to
  // be set before it.
  setLang(Lang::En);
  const qint64 now = 1800000000;
  // Builds a check record of a given age in days. A negative age puts it in the future, as after
  // the clock was set back.
  const auto check = [now](MaintResult r, qint64 ageDays) {
    return MaintEntry{now - ageDays * kDay, MaintKind::Check, r, 0};
  };
  const QString orText = T("care.reco.mem.or");
  // The rows fix the order of the rules: issues found, disk at 90 percent or more, no check yet or
  // one older than 90 days, high memory with names to give, then nothing to advise. At 90 days
  // with high memory the advice is about memory; at 91 the old check wins. A disk value of -1
  // means unknown and does not count as full. Where checks are not supported, the advice to run
  // one is passed over.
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
  const Palette& p = currentPalette;
  // Index 0 is the disk check and index 1 the optimize task, in careStatus, careDetail and careRun
  // alike.
  EXPECT_EQ(w->careStatus[0]->text(), statusOf(T("care.check.none"), p.muted));
  EXPECT_EQ(w->careStatus[1]->text(), statusOf(T("care.opt.none"), p.muted));
  EXPECT_EQ(w->careDetail[0]->text(), T("care.check.how.mac"));
  EXPECT_EQ(w->recoLabel->text(), T("care.reco.never"));
  // Compared by its end because an arrow stands before the text.
  EXPECT_TRUE(w->histToggle->text().endsWith(T("care.hist").arg("0")));
  ASSERT_EQ(historyRows(*w), 1);
  auto* empty = qobject_cast<QLabel*>(w->histLayout->itemAt(0)->widget());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text(), T("care.hist.empty"));
  // Only the disk check can run here; no trim button is built.
  EXPECT_FALSE(w->careRun[0]->isHidden());
  EXPECT_TRUE(w->careRun[1]->isHidden());
  EXPECT_EQ(w->trimButton, nullptr);
  // isHidden() reads the widget's own flag and so works for a window that is not on screen, where
  // isVisible() would be false for everything.
  EXPECT_TRUE(w->checkProgress->isHidden());
  EXPECT_TRUE(w->checkStop->isHidden());
  // Without readings the memory tile says so.
  EXPECT_EQ(w->memStatus->text(), T("na"));
  EXPECT_TRUE(w->memDetail->text().isEmpty());
}

// A log kept unread is said in the history in one plain line; a check run
// meanwhile is listed from memory and the log is left as it was.
TEST_F(CareTest, UnreadableLogIsSaidInTheHistory) {
  const std::string log = w->maintenance->logPath().toStdString();
  // Nothing has been written yet, so the folder may not exist. mkfifo needs the folder to be there
  // and the name to be free, which SetUp saw to by removing the log.
  QDir().mkpath(QFileInfo(w->maintenance->logPath()).absolutePath());
  // A pipe stands in for a log that can't be read. An ordinary open for reading would wait until
  // some writer appears, so loading must notice the file type instead of blocking.
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  w->buildUi();
  ASSERT_TRUE(w->maintenance->logUnreadable);
  ASSERT_GE(historyRows(*w), 1);
  auto* note = qobject_cast<QLabel*>(w->histLayout->itemAt(0)->widget());
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text(), T("file.unread").arg("maintenance.log"));
  EXPECT_EQ(note->textFormat(), Qt::PlainText);
  w->maintenance->append({1700000000, MaintKind::Check, MaintResult::Ok, 0});
  w->refreshCare();
  // The note keeps its row and the new check takes the second.
  EXPECT_EQ(historyRows(*w), 2);
  struct stat st {};
  // lstat looks at the path itself without opening the pipe. Its type shows that append() did not
  // put a regular file in its place.
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(CareTest, CancelledCheckLeavesTheOneBefore) {
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // The newer record is a cancelled check, which says nothing about the disk, so status, date and
  // advice all come from the issues found a day earlier.
  withLog({{now - 2 * kDay, MaintKind::Check, MaintResult::Issues, 0},
           {now - kDay, MaintKind::Check, MaintResult::Cancelled, 0}});
  EXPECT_EQ(w->careStatus[0]->text(), statusOf(T("care.check.issues"), currentPalette.warn));
  EXPECT_EQ(w->careDetail[0]->text(), T("care.check.last").arg(dateText(now - 2 * kDay)) + " " +
                                          T("care.check.how.mac"));
  EXPECT_EQ(w->recoLabel->text(), T("care.reco.issues"));

  withLog({{now, MaintKind::Check, MaintResult::Ok, 0}});
  EXPECT_EQ(w->careStatus[0]->text(), statusOf(T("care.check.ok"), currentPalette.ok));
  EXPECT_TRUE(w->careDetail[0]->text().startsWith(T("care.check.lastok").arg(dateText(now))));
  // One second later than the Ok record, so it is clearly the newest. Unlike a cancelled check, a
  // failed one does replace the status.
  withLog({{now + 1, MaintKind::Check, MaintResult::Failed, 0}});
  EXPECT_EQ(w->careStatus[0]->text(), statusOf(T("care.check.failed"), currentPalette.bad));
}

TEST_F(CareTest, MemoryHighFromSeventyFivePercent) {
  // Exactly 75 percent already counts as high. Free memory is the rest: 2.5 of 10.0 GB, or 25
  // percent.
  setMemory(7500000000ULL, 10000000000ULL);
  w->refreshCare();
  EXPECT_TRUE(w->memHigh);
  EXPECT_EQ(w->memStatus->text(), statusOf(T("care.mem.free").arg("2.5", "25"), currentPalette.warn));
  EXPECT_EQ(w->memDetail->text(), T("care.mem.use.high").arg("7.5", "10.0", "75"));
  EXPECT_EQ(w->memBar->value(), 75);
  EXPECT_TRUE(w->memBar->styleSheet().contains(currentPalette.warn.name()));

  // 74.9 percent is below the limit, yet it is displayed as 75 and 7.49 GB as 7.5. The limit must
  // therefore be tested on the unrounded share, or this case would turn high.
  setMemory(7490000000ULL, 10000000000ULL);
  w->refreshCare();
  EXPECT_FALSE(w->memHigh);
  EXPECT_EQ(w->memStatus->text(), statusOf(T("care.mem.ok"), currentPalette.ok));
  EXPECT_EQ(w->memDetail->text(), T("care.mem.use").arg("7.5", "10.0", "75"));
  EXPECT_EQ(w->memBar->value(), 75);  // 74.9 rounds to the nearest whole
}

TEST_F(CareTest, HeavyAppsSkipToolsShowThreeAndEscapeNames) {
  auto v = std::make_shared<View>();
  const auto add = [&](const char* name, std::uint64_t mem) {
    AppLoad a;
    a.name = name;
    a.memBytes = mem;
    v->topApps.push_back(a);
  };
  // The two largest entries are a disk tool and the program itself, so both drop out. The rest
  // arrive unsorted and must be ordered by memory, which leaves "small" and "tiny" beyond the
  // three places.
  add("diskutil", 9000000000ULL);
  add("Velmora", 8000000000ULL);
  add("small", 100000000ULL);
  add("<i>Big</i>", 3000000000ULL);
  add("mid", 2000000000ULL);
  add("third", 1000000000ULL);
  add("tiny", 50000000ULL);
  // 90 percent in use, so memory is high and the memory advice below can apply.
  v->snapshot.load.ramUsed.set(9000000000ULL, Source::OsCounters);
  v->snapshot.load.ramTotal.set(10000000000ULL, Source::OsCounters);
  w->takeView(v);
  w->refreshCare();
  // This label takes markup, so app names are escaped before they are put between the bold tags.
  EXPECT_EQ(w->heavyApps->text(), T("care.mem.top").toHtmlEscaped() +
                                      " <b>&lt;i&gt;Big&lt;/i&gt;</b> 3.0 GB · <b>mid</b> 2.0 GB"
                                      " · <b>third</b> 1.0 GB");
  // Three apps are shown but two are kept for the advice, with their names unescaped because the
  // advice label is plain text.
  EXPECT_EQ(w->topMemNames, (QStringList{"<i>Big</i>", "mid"}));
  // High memory with no check: the disk check is still the first advice.
  EXPECT_EQ(w->recoLabel->text(), T("care.reco.never"));
  EXPECT_EQ(w->recoLabel->textFormat(), Qt::PlainText);

  const qint64 now = QDateTime::currentSecsSinceEpoch();
  // A check 90 days old is not yet due again, so the memory advice gets its turn. The view taken
  // earlier must survive the rebuild for the names to appear.
  withLog({{now - 90 * kDay, MaintKind::Check, MaintResult::Ok, 0}});
  EXPECT_EQ(w->recoLabel->text(), T("care.reco.mem").arg("<i>Big</i>" + T("care.reco.mem.or") + "mid"));

  // A view with no apps must clear both the label and the names, not leave the earlier ones
  // standing.
  w->takeView(std::make_shared<View>());
  w->refreshCare();
  EXPECT_TRUE(w->heavyApps->text().isEmpty());
  EXPECT_TRUE(w->topMemNames.isEmpty());
}

TEST_F(CareTest, HistoryShowsTenOfFiftyAndFollowsTheToggle) {
  std::vector<MaintEntry> log;
  const qint64 start = 1700000000;
  // With the memory record added below, 61 records go in, so the oldest 11 must be dropped to
  // reach the 50 kept. These span 59 x 60 = 3540 seconds, well before the memory record at start +
  // 100000.
  for (int i = 0; i < 60; ++i) log.push_back({start + i * 60, MaintKind::Check, MaintResult::Ok, 0});
  log.push_back({start + 100000, MaintKind::Memory, MaintResult::Done, 1500});
  withLog(log);
  ASSERT_EQ(w->maintenance->entries.size(), 50);
  EXPECT_EQ(historyRows(*w), 10);
  EXPECT_EQ(w->histToggle->text(), QString::fromUtf8("▾ ") + T("care.hist").arg("50"));
  // The newest record first: a memory record with its amount.
  QWidget* first = w->histLayout->itemAt(0)->widget();
  // A row holds three labels: the second names the kind of task and the third gives its result.
  const auto labels = first->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 3);
  EXPECT_EQ(labels[1]->text(), T("care.hist.mem"));
  EXPECT_EQ(labels[2]->text(),
            dotText(currentPalette.muted, T("care.hist.mem.res").arg("1.6 GB")));

  w->histToggle->setChecked(false);
  EXPECT_TRUE(w->histList->isHidden());
  EXPECT_EQ(w->histToggle->text(), QString::fromUtf8("▸ ") + T("care.hist").arg("50"));
  w->histToggle->setChecked(true);
  EXPECT_FALSE(w->histList->isHidden());

  // Same records: the rows are kept; a language change rebuilds them.
  QWidget* row = w->histLayout->itemAt(0)->widget();
  // The same widget pointer before and after proves that the row was not rebuilt.
  w->refreshCare();
  EXPECT_EQ(w->histLayout->itemAt(0)->widget(), row);
  setLang(Lang::Vi);
  w->refreshCare();
  // Row 1 is the newest check; row 0 is the memory record.
  const auto vi = w->histLayout->itemAt(1)->widget()->findChildren<QLabel*>();
  ASSERT_EQ(vi.size(), 3);
  EXPECT_EQ(vi[1]->text(), tFor("care.hist.check", Lang::Vi));
  setLang(Lang::En);
}

TEST_F(CareTest, HistoryResultColours) {
  const qint64 t = 1700000000;
  withLog({{t, MaintKind::Check, MaintResult::Failed, 0},
           {t + 1, MaintKind::Optimize, MaintResult::Done, 0},
           {t + 2, MaintKind::Check, MaintResult::Cancelled, 0},
           {t + 3, MaintKind::Check, MaintResult::Issues, 0}});
  const Palette& p = currentPalette;
  // Listed newest first, the reverse of the order in which the log was written.
  const std::vector<QString> want = {dotText(p.warn, T("care.res.issues")),
                                     dotText(p.muted, T("care.res.cancelled")),
                                     dotText(p.muted, T("care.res.done")),
                                     dotText(p.bad, T("care.res.failed"))};
  ASSERT_EQ(historyRows(*w), 4);
  for (int i = 0; i < 4; ++i) {
    const auto labels = w->histLayout->itemAt(i)->widget()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    EXPECT_EQ(labels[2]->text(), want[static_cast<size_t>(i)]) << i;
  }
  // The optimize record at t + 1 is the third newest, hence row 2.
  const auto opt = w->histLayout->itemAt(2)->widget()->findChildren<QLabel*>();
  EXPECT_EQ(opt[1]->text(), T("care.opt"));
}

TEST_F(CareTest, CheckAskedFirstThenRunsAndRecordsItsEnd) {
  std::vector<QString> asked;
  bool yes = false;
  // Answers in place of the confirmation dialog and notes each question. It reads yes when called,
  // so the same handler first refuses and later agrees.
  w->askSink = [&](const QString& title, const QString& text) {
    asked.push_back(title + "|" + text);
    return yes;
  };
  w->runMaintenance(MaintKind::Check);
  ASSERT_EQ(asked.size(), 1u);
  // The empty argument fills the placeholder in the text, so no extra wording is expected there.
  EXPECT_EQ(asked[0], T("care.check") + "|" + T("care.confirm.check").arg(QString()));
  EXPECT_FALSE(w->maintenance->running);

  yes = true;
  w->runMaintenance(MaintKind::Check);
  ASSERT_TRUE(w->maintenance->running);
  EXPECT_EQ(w->careStatus[0]->text(), statusOf(T("care.check.running"), currentPalette.warn));
  EXPECT_EQ(w->careDetail[0]->text(), T("care.running.note"));
  EXPECT_TRUE(w->careRun[0]->isHidden());
  EXPECT_FALSE(w->checkProgress->isHidden());
  EXPECT_FALSE(w->checkStop->isHidden());
  // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator.
  EXPECT_EQ(w->checkProgress->maximum(), 0);  // busy without a percentage
  // A second start while one runs asks nothing.
  w->runMaintenance(MaintKind::Check);
  // Still two questions: the one refused and the one accepted.
  EXPECT_EQ(asked.size(), 2u);

  // The disk tool of this build's table does not exist here, so the run
  // ends as failed; stop rather than wait if it should be running a tool.
  w->checkStop->click();
  EXPECT_FALSE(w->maintenance->running);
  ASSERT_FALSE(w->maintenance->entries.isEmpty());
  // Entries are kept newest first, so the front one belongs to the run that just ended.
  const MaintResult r = w->maintenance->entries.front().result;
  EXPECT_TRUE(r == MaintResult::Cancelled || r == MaintResult::Failed);
  EXPECT_TRUE(w->checkProgress->isHidden());
  EXPECT_TRUE(w->checkStop->isHidden());
  EXPECT_FALSE(w->careRun[0]->isHidden());
  // The refused start left no record; the accepted one left exactly one.
  EXPECT_EQ(historyRows(*w), 1);

  // The first known percentage turns the bar from busy into a 0 to 100 range.
  w->onMaintenanceProgress(40);
  EXPECT_EQ(w->checkProgress->maximum(), 100);
  EXPECT_EQ(w->checkProgress->value(), 40);
}

TEST_F(CareTest, TrimResultsShownWhenOneArrives) {
  // No trim runs on this platform; the result handler still shows what it
  // is given.
  w->runMemTrim();
  EXPECT_FALSE(w->trimBusy);
  setMemory(5000000000ULL, 10000000000ULL);
  // The gain is 600,000,000 bytes; divided by 1,048,576 that is 572.2, so 572 is both shown and
  // recorded. The note gives the two amounts in decimal GB instead, 2.0 and 2.6.
  w->onMemTrimResult({true, 2000000000, 2600000000});
  EXPECT_EQ(w->memStatus->text(),
            statusOf(T("care.mem.freed").arg("572 MB"), currentPalette.ok));
  EXPECT_EQ(w->memDetail->text(), T("care.mem.freed.note").arg("2.0", "2.6", w->trimTime));
  EXPECT_EQ(w->maintenance->entries.front().kind, MaintKind::Memory);
  EXPECT_EQ(w->maintenance->entries.front().value, 572);

  // The second amount is lower than the first here. The loss is recorded as 0, not as a negative
  // number, and the page says that nothing was freed.
  w->onMemTrimResult({true, 2000000000, 1500000000});
  EXPECT_EQ(w->memStatus->text(), statusOf(T("care.mem.freed.none"), currentPalette.ok));
  EXPECT_EQ(w->maintenance->entries.front().value, 0);

  w->onMemTrimResult({false, 0, 0});
  EXPECT_EQ(w->memStatus->text(), T("care.mem.failed"));
  // After the failed trim, a refresh puts the usual memory figures back in place of the trim note.
  w->refreshCare();
  EXPECT_EQ(w->memDetail->text(), T("care.mem.use").arg("5.0", "10.0", "50"));
}

// The window's per-view refresh carries new memory figures to the care page.
TEST_F(CareTest, RefreshFollowsNewMemoryUse) {
  setMemory(5000000000ULL, 10000000000ULL);
  w->refresh();
  EXPECT_EQ(w->memDetail->text(), T("care.mem.use").arg("5.0", "10.0", "50"));
  // A second, different figure shows that refresh() updates a page that is already filled, not
  // just an empty one.
  setMemory(6000000000ULL, 10000000000ULL);
  w->refresh();
  EXPECT_EQ(w->memDetail->text(), T("care.mem.use").arg("6.0", "10.0", "60"));
}

}  // namespace
}  // namespace vl
