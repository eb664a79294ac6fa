/*
 * Tests the maintenance log and the disk check end to end, with small scripts standing in for the
 * real check program. Each test that builds a Maintenance object gives it a log path inside a
 * temporary folder, apart from the one object that looks up the default path. A run goes from
 * start() through a child QProcess to a record that is kept in memory, newest first, and appended
 * to the log as one text line. Process ends arrive through the Qt event loop, so the application
 * object must exist first and tests that wait for an end have to pump events.
 */
#include "platform/maintenance.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include <cstdio>

#include "support/bad_files.h"
#include "support/temp_dir.h"

namespace {

using vl::MaintEntry;
using vl::MaintKind;
using vl::MaintResult;

// QCoreApplication keeps references to argc and argv, so they are static and live as long as the
// application. An instance that already exists is reused, because Qt allows only one per process.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "vl-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                            : new QCoreApplication(argc, argv);
  return *a;
}

// Runs the event loop until `done` holds; the bound only keeps a broken
// build from hanging the suite.
bool waitFor(const std::function<bool()>& done, int limitMs = 20000) {
  // The condition is tested before the clock, so a condition that already holds returns true
  // without handling events. The limit is looked at only between passes.
  app();
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    // Each pass handles events for at most about 20 ms before done() is asked again.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

QString tool(const char* name) { return QStringLiteral(VL_FIXTURES "/tools/") + QLatin1String(name); }

QString qpath(const std::string& p) { return QString::fromStdString(p); }

// ASSERT_TRUE returns from this helper only. A failed open marks the test as failed, but the
// caller still carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// A file that cannot be opened and an empty file both come back as empty bytes, so a test that
// must tell them apart has to check existence itself.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Tallies what a Maintenance object signals, so tests can check the exact number of signals and
// not just the final state.
struct Counts {
  int changed = 0;
  QList<int> progress;
};

// The lambdas hold c by reference and have no context object to disconnect them, so c must still
// exist whenever m sends a signal.
void watch(vl::Maintenance& m, Counts& c) {
  QObject::connect(&m, &vl::Maintenance::changed, [&c] { ++c.changed; });
  QObject::connect(&m, &vl::Maintenance::progress, [&c](int p) { c.progress << p; });
}

vl::Maintenance::Options withCheck(const vl::test::TempDir& dir, QString program, QStringList args) {
  app();  // child processes are only watched once the application exists
  vl::Maintenance::Options o;
  o.check = {std::move(program), std::move(args)};
  // The data folder is not created here. Tests that write a record thereby also check that
  // Maintenance makes the folder itself.
  o.logPath = qpath(dir.file("data/maintenance.log"));
  return o;
}

// ---- record codec -------------------------------------------------------

TEST(MaintenanceCodec, DecodesOnlyValidLines) {
  struct Case {
    const char* line;
    bool valid;
    qint64 at;
    MaintKind kind;
    MaintResult result;
    qint64 value;
  };
  // Rows marked false carry filler in the last four columns, which is not compared. White space is
  // dropped around the whole line but not inside a field: the padded issues row is valid while " 5
  // |check|ok" is not. The largest signed 64-bit number is accepted and one more is refused
  // instead of wrapping round.
  const Case cases[] = {
      {"1700000000|check|ok", true, 1700000000, MaintKind::Check, MaintResult::Ok, 0},
      {"  1700000000|check|issues \t\r\n", true, 1700000000, MaintKind::Check, MaintResult::Issues, 0},
      {"5|optimize|done", true, 5, MaintKind::Optimize, MaintResult::Done, 0},
      {"5|memory|done|300", true, 5, MaintKind::Memory, MaintResult::Done, 300},
      {"5|check|cancelled|0", true, 5, MaintKind::Check, MaintResult::Cancelled, 0},
      {"5|check|failed", true, 5, MaintKind::Check, MaintResult::Failed, 0},
      {"5|check|OK", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5|Check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"0|check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"-5|check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5|memory|done|", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5|memory|done|-1", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5|memory|done|1|2", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5|check", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5x|check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"+5|check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5|memory|done|+3", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5|memory|done|+-3", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"9223372036854775807|memory|done|9223372036854775807", true, 9223372036854775807, MaintKind::Memory,
       MaintResult::Done, 9223372036854775807},
      {"9223372036854775808|check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {" 5 |check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"99999999999999999999|check|ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"5||ok", false, 0, MaintKind::Check, MaintResult::Ok, 0},
      {"", false, 0, MaintKind::Check, MaintResult::Ok, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The starting values differ from those in the valid rows. A row without a value field must
    // therefore turn the 9 into 0, and a refused line must leave 77 and 9 in place.
    MaintEntry out{77, MaintKind::Memory, MaintResult::Cancelled, 9};
    ASSERT_EQ(vl::decodeEntry(QString::fromUtf8(c.line), out), c.valid);
    if (c.valid) {
      EXPECT_EQ(out.at, c.at);
      EXPECT_EQ(out.kind, c.kind);
      EXPECT_EQ(out.result, c.result);
      EXPECT_EQ(out.value, c.value);
    } else {
      EXPECT_EQ(out.at, 77);  // untouched
      EXPECT_EQ(out.value, 9);
    }
  }
}

TEST(MaintenanceCodec, EncodesWordsAndKeepsEveryLineReadable) {
  struct Case {
    MaintEntry e;
    const char* line;
  };
  // Out-of-range input still has to give a line that can be read back. Kind 9 becomes optimize,
  // results 7 and -1 become failed, and a negative memory value becomes 0. The value 5 on a check
  // is dropped, as only the memory rows write a fourth field.
  const Case cases[] = {
      {{1700000000, MaintKind::Check, MaintResult::Ok, 0}, "1700000000|check|ok"},
      {{12, MaintKind::Check, MaintResult::Issues, 5}, "12|check|issues"},
      {{12, MaintKind::Optimize, MaintResult::Done, 0}, "12|optimize|done"},
      {{12, static_cast<MaintKind>(9), MaintResult::Ok, 0}, "12|optimize|ok"},
      {{12, MaintKind::Check, static_cast<MaintResult>(7), 0}, "12|check|failed"},
      {{12, MaintKind::Check, static_cast<MaintResult>(-1), 0}, "12|check|failed"},
      {{12, MaintKind::Memory, MaintResult::Done, 512}, "12|memory|done|512"},
      {{12, MaintKind::Memory, MaintResult::Done, -40}, "12|memory|done|0"},
      {{12, MaintKind::Check, MaintResult::Cancelled, 0}, "12|check|cancelled"},
      {{9223372036854775807, MaintKind::Memory, MaintResult::Done, 9223372036854775807},
       "9223372036854775807|memory|done|9223372036854775807"},
  };
  for (const Case& c : cases) {
    const QString line = vl::encodeEntry(c.e);
    EXPECT_EQ(line, QString::fromLatin1(c.line));
    // Only readability is checked on the way back, not equality, since clamped or dropped values
    // cannot return.
    MaintEntry back;
    EXPECT_TRUE(vl::decodeEntry(line, back)) << c.line;
  }
}

// ---- log file -----------------------------------------------------------

TEST(MaintenanceLog, LoadsTheNewest50ValidLinesNewestFirst) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("fake_tool.sh"), {});
  QByteArray text;
  // Valid and garbage lines alternate, so the limit must count valid records. The last 50 raw
  // lines would hold only 25 of them. The valid times run from 1001 to 1120, so the newest 50 are
  // 1120 down to 1071.
  for (int i = 1; i <= 120; ++i) {
    text += QByteArray::number(1000 + i) + "|check|ok\n";
    text += "garbage line " + QByteArray::number(i) + "\n";
  }
  writeFile(o.logPath, text);
  vl::Maintenance m(o);
  ASSERT_EQ(m.entries.size(), 50);
  EXPECT_EQ(m.entries.first().at, 1120);
  EXPECT_EQ(m.entries.last().at, 1071);
}

TEST(MaintenanceLog, MissingLogGivesNoRecordsAndDefaultPathIsInTheDataFolder) {
  vl::test::TempDir dir;
  vl::Maintenance m(withCheck(dir, tool("fake_tool.sh"), {}));
  EXPECT_TRUE(m.entries.isEmpty());
  EXPECT_FALSE(m.running);
  EXPECT_EQ(m.current, MaintKind::Check);
  EXPECT_EQ(m.proc, nullptr);

  const QByteArray oldHome = qgetenv("HOME");
  // HOME belongs to the whole process, so it is changed just for this lookup and then put back.
  // The check between is an EXPECT, which lets the restore run even when the paths differ.
  qputenv("HOME", QByteArray::fromStdString(dir.path()));
  vl::Maintenance d;
  EXPECT_EQ(d.logPath(), qpath(dir.path()) + "/Library/Application Support/Quorvell/velmora/maintenance.log");
  qputenv("HOME", oldHome);
}

TEST(MaintenanceLog, AppendCreatesFolderWritesLineAndKeeps50InMemory) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("fake_tool.sh"), {});
  vl::Maintenance m(o);
  // The limit of 50 applies to memory only: records 1 to 5 drop out of entries, while all 55 lines
  // stay in the file.
  for (int i = 1; i <= 55; ++i) m.append({i, MaintKind::Check, MaintResult::Ok, 0});
  EXPECT_EQ(m.entries.size(), 50);
  EXPECT_EQ(m.entries.first().at, 55);
  const QList<QByteArray> lines = readFile(o.logPath).split('\n');
  ASSERT_EQ(lines.size(), 56);  // 55 lines and the empty piece after the last line feed
  EXPECT_EQ(lines[0], "1|check|ok");
  EXPECT_EQ(lines[54], "55|check|ok");
}

TEST(MaintenanceLog, RecordAfterATornLineKeepsItsOwnTime) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("fake_tool.sh"), {});
  // A crash cut the previous write short.
  writeFile(o.logPath, "1700000000|check|ok\n17000");
  {
    vl::Maintenance m(o);
    // The torn "17000" has no line feed. Appending straight after it would give
    // "170001700000100|check|issues", which is a valid line with a wrong time, so the record has
    // to begin on a line of its own.
    m.append({1700000100, MaintKind::Check, MaintResult::Issues, 0});
  }
  // A second object reads the file afresh, so the entries below come from disk and not from the
  // first object's memory. The torn piece is skipped as invalid, leaving two records.
  vl::Maintenance again(o);
  ASSERT_EQ(again.entries.size(), 2);
  EXPECT_EQ(again.entries[0].at, 1700000100);
  EXPECT_EQ(again.entries[0].result, MaintResult::Issues);
  EXPECT_EQ(again.entries[1].at, 1700000000);
}

TEST(MaintenanceLog, UnwritableLogKeepsTheRecordInMemory) {
  vl::test::TempDir dir;
  vl::Maintenance::Options o;
  // A plain file sits where the log's folder would have to be, so neither creating the folder nor
  // opening the log can succeed.
  writeFile(qpath(dir.file("blocker")), "a file, not a folder");
  o.logPath = qpath(dir.file("blocker/maintenance.log"));
  vl::Maintenance m(o);
  m.append({9, MaintKind::Check, MaintResult::Ok, 0});
  ASSERT_EQ(m.entries.size(), 1);
  // load() replaces the entries with what is on disk. Nothing could be written, so the record held
  // in memory is gone afterwards.
  m.load();
  EXPECT_TRUE(m.entries.isEmpty());
}

// A log that cannot be read is kept as it is and never waited on; this
// run's records stay in memory.
TEST(MaintenanceLog, UnreadableLogIsKeptAndNotWritten) {
  for (const vl::test::UnreadableCase& c : vl::test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    vl::test::TempDir dir;
    auto o = withCheck(dir, tool("fake_tool.sh"), {});
    QDir().mkpath(QFileInfo(o.logPath).absolutePath());
    std::string skip;
    // Some kinds cannot be set up on every machine. The helper must then give a reason, which is
    // printed, and the loop goes on with the next kind.
    if (!vl::test::placeUnreadable(c.kind, o.logPath.toStdString(), "1700000000|check|ok\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    // Taken before the object is built, so the comparison below covers both the load in the
    // constructor and the append.
    const std::string before = vl::test::kindAt(o.logPath.toStdString());
    vl::Maintenance m(o);
    EXPECT_TRUE(m.logUnreadable);
    EXPECT_TRUE(m.entries.isEmpty());
    m.append({1700000100, MaintKind::Check, MaintResult::Ok, 0});
    EXPECT_EQ(m.entries.size(), 1);
    EXPECT_EQ(vl::test::kindAt(o.logPath.toStdString()), before);
    // Only an oversized log is moved to ".bad"; one that cannot be read has to stay under its own
    // name.
    EXPECT_FALSE(QFileInfo::exists(o.logPath + ".bad"));
    // Must run before dir goes out of scope at the end of this pass. The checks after construction
    // are EXPECTs, so a mismatch does not skip it.
    vl::test::restoreAccess(o.logPath.toStdString());
  }
}

// Over the size limit the log is set aside and a fresh one begins.
TEST(MaintenanceLog, OversizedLogIsSetAside) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("fake_tool.sh"), {});
  // Each line is 20 bytes, so the loop stops at most 20 bytes above the limit. All lines are
  // valid, which means the empty entries below can only come from the size.
  QByteArray text;
  while (text.size() <= static_cast<int>(vl::Maintenance::kMaxLogBytes)) text += "1700000000|check|ok\n";
  writeFile(o.logPath, text);
  vl::Maintenance m(o);
  EXPECT_FALSE(m.logUnreadable);
  EXPECT_TRUE(m.entries.isEmpty());
  EXPECT_EQ(readFile(o.logPath + ".bad"), text);
  m.append({1700000100, MaintKind::Check, MaintResult::Ok, 0});
  // The fresh log holds just the new record; nothing from the old file is carried over.
  EXPECT_EQ(readFile(o.logPath), "1700000100|check|ok\n");
}

TEST(MaintenanceLog, LastOfSkipsCancelledAndOtherKinds) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("fake_tool.sh"), {});
  // The newest check, at 30, was cancelled, so the search must pass over it and the memory record
  // to reach the one at 10.
  writeFile(o.logPath,
            "10|check|ok\n"
            "20|memory|done|100\n"
            "30|check|cancelled\n");
  vl::Maintenance m(o);
  MaintEntry out;
  ASSERT_TRUE(m.lastOf(MaintKind::Check, out));
  EXPECT_EQ(out.at, 10);
  EXPECT_EQ(out.result, MaintResult::Ok);
  ASSERT_TRUE(m.lastOf(MaintKind::Memory, out));
  EXPECT_EQ(out.value, 100);
  // When no record fits, lastOf returns false and leaves its output alone, which the starting
  // value 3 shows.
  MaintEntry untouched{3, MaintKind::Memory, MaintResult::Done, 4};
  EXPECT_FALSE(m.lastOf(MaintKind::Optimize, untouched));
  EXPECT_EQ(untouched.at, 3);
}

TEST(MaintenanceLog, RecordMemoryClampsAndSignals) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("fake_tool.sh"), {});
  vl::Maintenance m(o);
  Counts c;
  watch(m, c);
  // Recorded first, so it ends up at index 1 behind the 256, with its value raised from -12 to 0.
  m.recordMemory(-12);
  m.recordMemory(256);
  EXPECT_EQ(c.changed, 2);
  ASSERT_EQ(m.entries.size(), 2);
  EXPECT_EQ(m.entries[0].value, 256);
  EXPECT_EQ(m.entries[1].value, 0);
  EXPECT_EQ(m.entries[1].kind, MaintKind::Memory);
  EXPECT_EQ(m.entries[1].result, MaintResult::Done);
  // Reading the log again must give the same count, which shows that both records were also
  // written to disk.
  m.load();
  EXPECT_EQ(m.entries.size(), 2);
}

// ---- the disk check ----------------------------------------------------

TEST(MaintenanceRun, OnlyTheCheckStarts) {
  vl::test::TempDir dir;
  vl::Maintenance m(withCheck(dir, tool("fake_tool.sh"), {"The volume appears to be OK."}));
  Counts c;
  watch(m, c);
  EXPECT_TRUE(vl::Maintenance::supported(MaintKind::Check));
  // A check program is configured, yet these kinds must neither run it nor send a signal. The
  // refusal is silent: no record, no progress and no process.
  for (MaintKind k : {MaintKind::Optimize, MaintKind::Memory}) {
    EXPECT_FALSE(vl::Maintenance::supported(k));
    m.start(k);
    EXPECT_FALSE(m.running);
  }
  EXPECT_EQ(c.changed, 0);
  EXPECT_TRUE(c.progress.isEmpty());
  EXPECT_EQ(m.proc, nullptr);
}

TEST(MaintenanceRun, ResultFollowsExitAndOutput) {
  struct Case {
    const char* name;
    QString program;
    QStringList args;
    MaintResult expected;
  };
  // Ok needs both exit code 0 and the confirming phrase, in any letter case. A non-zero exit gives
  // Issues even with the phrase present, while a crash, a failed start or an exit of 0 without the
  // phrase gives Failed. Text that comes after a NUL byte does not count as confirmation.
  const Case cases[] = {
      {"confirmed", tool("fake_tool.sh"), {"The volume / appears to be OK.", "0"}, MaintResult::Ok},
      {"any case", tool("fake_tool.sh"), {"APPEARS TO BE ok", "0"}, MaintResult::Ok},
      {"no confirmation", tool("fake_tool.sh"), {"Finished.", "0"}, MaintResult::Failed},
      {"non-zero exit", tool("fake_tool.sh"), {"appears to be OK", "3"}, MaintResult::Issues},
      {"crash", tool("crash_tool.sh"), {"appears to be OK"}, MaintResult::Failed},
      {"text after NUL", tool("nul_tool.sh"), {"checking", "appears to be OK"}, MaintResult::Failed},
      {"cannot start", tool("no_such_tool.sh"), {}, MaintResult::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vl::test::TempDir dir;
    auto o = withCheck(dir, c.program, c.args);
    vl::Maintenance m(o);
    Counts counts;
    watch(m, counts);
    m.start(MaintKind::Check);
    // A run counts as over once running is false. By then the process pointer must be cleared and
    // the record written, also when the program could not start.
    ASSERT_TRUE(waitFor([&] { return !m.running; }));
    EXPECT_EQ(m.proc, nullptr);
    // Each run reports progress once, as -1, and sends changed twice: once for the start and once
    // for the end.
    EXPECT_EQ(counts.progress, QList<int>{-1});
    EXPECT_EQ(counts.changed, 2);
    ASSERT_EQ(m.entries.size(), 1);
    EXPECT_EQ(m.entries[0].kind, MaintKind::Check);
    EXPECT_EQ(m.entries[0].result, c.expected);
    EXPECT_GT(m.entries[0].at, 0);
    // The log must hold exactly the encoded form of the record in memory, followed by one line
    // feed.
    EXPECT_EQ(readFile(o.logPath), (vl::encodeEntry(m.entries[0]) + "\n").toUtf8());
  }
}

TEST(MaintenanceRun, SecondStartWhileRunningIsIgnored) {
  vl::test::TempDir dir;
  vl::Maintenance m(withCheck(dir, tool("hang_tool.sh"), {"busy"}));
  m.start(MaintKind::Check);
  // The pointer identifies the run: if the second start had replaced the process, m.proc would
  // differ afterwards.
  QProcess* first = m.proc;
  ASSERT_NE(first, nullptr);
  m.start(MaintKind::Check);
  EXPECT_EQ(m.proc, first);
  // The tool does not end by itself, so the run is ended here before m is destroyed.
  m.cancel();
}

TEST(MaintenanceRun, CancelWritesExactlyOneCancelledRecord) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("hang_tool.sh"), {"appears to be OK"});
  vl::Maintenance m(o);
  Counts c;
  watch(m, c);
  m.start(MaintKind::Check);
  ASSERT_TRUE(m.running);
  m.cancel();
  m.cancel();  // nothing runs any more
  // cancel() takes effect at once; no events have been handled since the start.
  EXPECT_FALSE(m.running);
  // Let the killed process's end arrive and be cleaned up.
  ASSERT_TRUE(waitFor([&] { return m.findChildren<QProcess*>().isEmpty(); }));
  // Checked only after the killed process has been cleaned up, because its late end could
  // otherwise add a second record unnoticed.
  ASSERT_EQ(m.entries.size(), 1);
  EXPECT_EQ(m.entries[0].result, MaintResult::Cancelled);
  // One signal for the start and one for the first cancel; the second cancel adds none.
  EXPECT_EQ(c.changed, 2);
  EXPECT_EQ(readFile(o.logPath).count('\n'), 1);
}

TEST(MaintenanceRun, LateEndOfACancelledCheckDoesNotEndTheNextOne) {
  vl::test::TempDir dir;
  vl::Maintenance m(withCheck(dir, tool("hang_tool.sh"), {"appears to be OK"}));
  m.start(MaintKind::Check);
  m.cancel();
  // No events are handled between cancel and this start, so the first process is still a child of
  // m and its end is yet to come.
  m.start(MaintKind::Check);  // before the first one's end has been delivered
  ASSERT_TRUE(m.running);
  QProcess* second = m.proc;
  ASSERT_NE(second, nullptr);
  // Wait until only the second process is left: the first one's end came in.
  ASSERT_TRUE(waitFor([&] {
    const auto kids = m.findChildren<QProcess*>();
    return kids.size() == 1 && kids.first() == second;
  }));
  // The late end belonged to the first process. It must be told apart from the current one, or it
  // would stop the second run and add a record for it.
  EXPECT_TRUE(m.running);
  EXPECT_EQ(m.proc, second);
  ASSERT_EQ(m.entries.size(), 1);
  EXPECT_EQ(m.entries[0].result, MaintResult::Cancelled);
  m.cancel();
  // The second run gets a cancelled record of its own, next to the first one's.
  EXPECT_EQ(m.entries.size(), 2);
}

TEST(MaintenanceRun, DestroyingWhileRunningRecordsNothing) {
  vl::test::TempDir dir;
  auto o = withCheck(dir, tool("hang_tool.sh"), {"appears to be OK"});
  {
    vl::Maintenance m(o);
    m.start(MaintKind::Check);
    ASSERT_TRUE(m.running);
    // Without this wait the object might be destroyed before the child is up, and the test would
    // not cover a live process.
    ASSERT_TRUE(m.proc->waitForStarted(10000));
  }
  // The log's folder and file appear only with the first record, so a missing file proves that
  // neither the start nor the destructor wrote one.
  EXPECT_FALSE(QFile::exists(o.logPath));
}

TEST(MaintenanceRun, ProgramTableHasNoDiskUtilityHere) {
  // Where the program exists, the start below would check the real system volume, so the test is
  // skipped there.
  if (QFile::exists(QStringLiteral("/usr/sbin/diskutil"))) GTEST_SKIP() << "disk utility present";
  app();
  vl::test::TempDir dir;
  vl::Maintenance::Options o = vl::Maintenance::defaults();
  EXPECT_EQ(o.check.program, QStringLiteral("/usr/sbin/diskutil"));
  EXPECT_EQ(o.check.arguments, (QStringList{"verifyVolume", "/"}));
  // Only the log path is replaced. The default program and arguments stay, while the record goes
  // to the temporary folder and not to the user's own log.
  o.logPath = qpath(dir.file("maintenance.log"));
  vl::Maintenance m(o);
  m.start(MaintKind::Check);
  // The program is missing, so the run ends through the failed start and not through an exit code.
  ASSERT_TRUE(waitFor([&] { return !m.running; }));
  ASSERT_EQ(m.entries.size(), 1);
  EXPECT_EQ(m.entries[0].result, MaintResult::Failed);
}

// ---- parsers and helpers -------------------------------------------------

TEST(MaintenanceParsers, DiskutilAndExitCodes) {
  // The phrase matters only when the exit code is 0. With exit 1 the result is Issues although the
  // text confirms the volume.
  EXPECT_EQ(vl::parseDiskutilVerify(0, "Volume appears to be OK"), MaintResult::Ok);
  EXPECT_EQ(vl::parseDiskutilVerify(0, "volume APPEARS to be ok"), MaintResult::Ok);
  EXPECT_EQ(vl::parseDiskutilVerify(0, "done"), MaintResult::Failed);
  EXPECT_EQ(vl::parseDiskutilVerify(1, "appears to be OK"), MaintResult::Issues);

  struct Case {
    MaintKind kind;
    int exit;
    MaintResult expected;
  };
  // For a check, a positive code means problems were found and a negative one that the check
  // itself failed. The other kinds know no Issues, so optimize with 1 and memory with -3 both give
  // Failed.
  const Case cases[] = {
      {MaintKind::Check, 0, MaintResult::Ok},        {MaintKind::Check, 2, MaintResult::Issues},
      {MaintKind::Check, -1, MaintResult::Failed},   {MaintKind::Optimize, 0, MaintResult::Done},
      {MaintKind::Optimize, 1, MaintResult::Failed}, {MaintKind::Memory, -3, MaintResult::Failed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vl::parseWindowsExit(c.kind, c.exit), static_cast<int>(c.expected)) << c.exit;
}

TEST(MaintenanceParsers, ExitMarkerAndPercent) {
  // The later marker decides and its minus sign is read, so the result is -2 and not 3. The marker
  // must be in capitals. Without one the result is -1, which callers cannot tell from a real exit
  // code of -1.
  EXPECT_EQ(vl::parseExitMarker("EXITCODE=3\nmore\nEXITCODE=-2 end"), -2);
  EXPECT_EQ(vl::parseExitMarker("exitcode=3"), -1);
  EXPECT_EQ(vl::parseExitMarker(""), -1);

  // A number counts when a percent sign or the word in any case follows it, with or without a
  // space. Figures above 100 are passed over: 120 does not hide the 99, and 250 alone gives -1.
  EXPECT_EQ(vl::parsePercent("45 % then 120% then 99 percent"), 99);
  EXPECT_EQ(vl::parsePercent("7 PERCENT"), 7);
  EXPECT_EQ(vl::parsePercent("100%"), 100);
  EXPECT_EQ(vl::parsePercent("no digits here %"), -1);
  EXPECT_EQ(vl::parsePercent("only 250%"), -1);
}

TEST(MaintenanceParsers, BytesToMbAndMemoryTrim) {
  // Rounds to the nearest 1048576 bytes with halves going up: 524288 is exactly half and gives 1,
  // one byte less gives 0, and 1572864 is one and a half and gives 2. Negative input gives 0. The
  // largest 64-bit value must round up to 8796093022208, which fails if half a unit is added first
  // and the sum overflows.
  const std::pair<long long, long long> cases[] = {
      {524288, 1}, {524287, 0}, {-5, 0}, {0, 0}, {1048576, 1}, {1572864, 2}, {9223372036854775807LL, 8796093022208LL},
  };
  for (const auto& [bytes, mb] : cases) EXPECT_EQ(vl::bytesToMb(bytes), mb) << bytes;
  // Trimming is not supported on the platform these tests expect. The call may still be made and
  // then reports ok as false with both figures at 0.
  EXPECT_FALSE(vl::memTrimSupported());
  const vl::MemTrimResult r = vl::trimMemoryNow();
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.before, 0);
  EXPECT_EQ(r.after, 0);
}

}  // namespace
