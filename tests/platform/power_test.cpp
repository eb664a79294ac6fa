/*
 * Checks how the CPU limit is saved, lowered and put back, first on a fake backend, then on
 * LinuxPower with fake bus tools. throttleStart saves the current limit to an ini file before
 * lowering it; throttleRestore writes it back and removes the file. The file is the only record
 * between the two, so keeping it after a failure is what lets a later call try again. Tests set
 * the fake's limit and its ok flags, then inspect its writes and the file. The free functions use
 * the installed backend and a path under HOME, so their test swaps both.
 */
#include "platform/power.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fsx.h"
#include "core/kv_file.h"
#include "fakes/fake_power.h"
#include "platform/linux/linux_power.h"
#include "support/bad_files.h"
#include "support/temp_dir.h"

namespace {

using vl::power::CpuLimit;
using vl::test::FakePower;

// A failed ASSERT_TRUE returns from this helper only, which is also why it must be void; the
// calling test goes on with the failure recorded.
void writeIni(const std::string& path, const std::string& body) {
  ASSERT_TRUE(vl::fsx::writeAll(path, "# vl-throttle 1\n" + body));
}

std::string readText(const std::string& path) {
  std::string s;
  // The return value is ignored. The case without a system bus relies on a log that was never
  // written reading as empty text.
  vl::fsx::readAll(path, s);
  return s;
}

TEST(PowerCap, LowersToAtMost70AsUnsigned) {
  // Compared as unsigned, -1 is a huge number and becomes 70; a signed comparison would let it
  // through as -1. Values up to 70 are left as they are.
  const std::pair<int, int> cases[] = {{100, 70}, {70, 70}, {69, 69}, {0, 0}, {50, 50}, {-1, 70}, {250, 70}};
  for (const auto& [in, out] : cases) EXPECT_EQ(vl::power::lowerCap(in), out) << in;
}

TEST(ThrottleRestore, NothingToRestore) {
  vl::test::TempDir dir;
  const std::string ini = dir.file("throttle.ini");
  FakePower fake;
  // No file at all.
  EXPECT_TRUE(vl::throttleRestore(fake, ini));
  // Without a saved scheme the backend is not even asked for its current limit.
  EXPECT_EQ(fake.reads, 0);
  EXPECT_FALSE(vl::fsx::exists(ini));
  // A file without a scheme stays where it is.
  writeIni(ini, "ac=50\ndc=50\n");
  EXPECT_TRUE(vl::throttleRestore(fake, ini));
  EXPECT_EQ(fake.reads, 0);
  EXPECT_TRUE(fake.writes.empty());
  EXPECT_TRUE(vl::fsx::exists(ini));
}

TEST(ThrottleRestore, PutsBackOnlyTheCapsStillAtTheLoweredValue) {
  struct Case {
    const char* name;
    std::string file;
    CpuLimit current;
    CpuLimit restored;
  };
  // Each cap is judged by itself: the saved value comes back only if the current one equals what
  // lowering the saved one would give. In the first row 100 lowers to 70, which is current, so 100
  // returns; 50 lowers to 50 and stays. In the second, 40 is not 50, so the 40 is kept. In the
  // last, 55 is not 70 and stays, and the scheme written is the current one.
  const Case cases[] = {
      {"both still lowered", "scheme=plan\nac=100\ndc=50\n", {"plan", 70, 50}, {"plan", 100, 50}},
      {"battery cap changed by someone else", "scheme=plan\nac=100\ndc=50\n", {"plan", 70, 40}, {"plan", 100, 40}},
      {"out-of-range saved value reads as 100", "scheme=plan\nac=250\ndc=90\n", {"plan", 70, 70}, {"plan", 100, 90}},
      {"non-number reads as 100", "scheme=plan\nac=fast\ndc=80\n", {"plan", 70, 70}, {"plan", 100, 80}},
      {"missing caps read as 100", "scheme=\n", {"other", 70, 55}, {"other", 100, 55}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vl::test::TempDir dir;
    const std::string ini = dir.file("throttle.ini");
    writeIni(ini, c.file);
    FakePower fake;
    fake.current = c.current;
    EXPECT_TRUE(vl::throttleRestore(fake, ini));
    ASSERT_EQ(fake.writes.size(), 1u);
    EXPECT_EQ(fake.writes[0].scheme, c.restored.scheme);
    EXPECT_EQ(fake.writes[0].ac, c.restored.ac);
    EXPECT_EQ(fake.writes[0].dc, c.restored.dc);
    EXPECT_FALSE(vl::fsx::exists(ini));
  }
}

TEST(ThrottleRestore, FailedWriteKeepsTheFileAndBlocksANewLowering) {
  vl::test::TempDir dir;
  const std::string ini = dir.file("throttle.ini");
  writeIni(ini, "scheme=plan\nac=100\ndc=100\n");
  FakePower fake;
  fake.current = {"plan", 70, 70};
  fake.writeOk = false;
  EXPECT_FALSE(vl::throttleRestore(fake, ini));
  EXPECT_TRUE(vl::fsx::exists(ini));

  // Cleared so that the count below belongs to throttleStart alone.
  fake.writes.clear();
  EXPECT_FALSE(vl::throttleStart(fake, ini));
  ASSERT_EQ(fake.writes.size(), 1u);  // only the restore was tried again
  EXPECT_EQ(fake.writes[0].ac, 100);
  // Had the start saved again, the file would now hold the lowered 70 and the original 100 would
  // be lost.
  EXPECT_NE(readText(ini).find("ac=100"), std::string::npos);
}

TEST(ThrottleRestore, UnreadableLimitKeepsTheSavedOneWhileThrottlingIsPossible) {
  vl::test::TempDir dir;
  const std::string ini = dir.file("throttle.ini");
  writeIni(ini, "scheme=plan\nac=100\ndc=100\n");
  FakePower fake;
  // Without the current caps there is nothing to compare the saved ones with, so no write is
  // tried, and the file stays for a later restore.
  fake.readOk = false;
  EXPECT_FALSE(vl::throttleRestore(fake, ini));
  EXPECT_TRUE(vl::fsx::exists(ini));
  EXPECT_TRUE(fake.writes.empty());
}

TEST(ThrottleRestore, WithoutThrottlingAStaleFileIsDroppedAndNothingIsLowered) {
  vl::test::TempDir dir;
  const std::string ini = dir.file("throttle.ini");
  writeIni(ini, "scheme=plan\nac=100\ndc=100\n");
  FakePower fake;
  // When the backend cannot throttle, restoring means just deleting the file and counts as
  // success. The failing read does not matter here, unlike in the test above.
  fake.throttleOk = false;
  fake.readOk = false;
  EXPECT_TRUE(vl::throttleRestore(fake, ini));
  EXPECT_FALSE(vl::fsx::exists(ini));

  EXPECT_FALSE(vl::throttleStart(fake, ini));
  EXPECT_FALSE(vl::fsx::exists(ini));
  EXPECT_TRUE(fake.writes.empty());
}

TEST(ThrottleStart, SavesTheLimitThenLowersIt) {
  vl::test::TempDir dir;
  // The folders sub/data do not exist yet, so the start has to create them.
  const std::string ini = dir.file("sub/data/throttle.ini");
  FakePower fake;
  // The odd value is saved exactly as read, but as an unsigned number it lowers to 70.
  fake.current = {"balanced", 100, -5};
  ASSERT_TRUE(vl::throttleStart(fake, ini));
  ASSERT_EQ(fake.writes.size(), 1u);
  EXPECT_EQ(fake.writes[0].scheme, "balanced");
  EXPECT_EQ(fake.writes[0].ac, 70);
  EXPECT_EQ(fake.writes[0].dc, 70);
  EXPECT_EQ(readText(ini), "# vl-throttle 1\nscheme=balanced\nac=100\ndc=-5\n");

  // The restore puts the saved mains cap back; -5 was out of range and
  // reads as 100.
  fake.writes.clear();
  EXPECT_TRUE(vl::throttleRestore(fake, ini));
  ASSERT_EQ(fake.writes.size(), 1u);
  EXPECT_EQ(fake.writes[0].ac, 100);
  EXPECT_EQ(fake.writes[0].dc, 100);
  EXPECT_FALSE(vl::fsx::exists(ini));
}

TEST(ThrottleStart, FailuresLeaveNothingLowered) {
  {
    SCOPED_TRACE("limit cannot be read");
    vl::test::TempDir dir;
    FakePower fake;
    fake.readOk = false;
    EXPECT_FALSE(vl::throttleStart(fake, dir.file("throttle.ini")));
    EXPECT_FALSE(vl::fsx::exists(dir.file("throttle.ini")));
    EXPECT_TRUE(fake.writes.empty());
  }
  {
    SCOPED_TRACE("file cannot be saved");
    vl::test::TempDir dir;
    // A plain file where a folder is needed makes the save fail. The limit must then stay
    // untouched, since a lowered one without a record could not be put back.
    ASSERT_TRUE(vl::fsx::writeAll(dir.file("blocker"), "x"));
    FakePower fake;
    EXPECT_FALSE(vl::throttleStart(fake, dir.file("blocker/throttle.ini")));
    EXPECT_TRUE(fake.writes.empty());
  }
  {
    SCOPED_TRACE("lowering refused: the restore runs and puts the limit back");
    vl::test::TempDir dir;
    const std::string ini = dir.file("throttle.ini");
    FakePower fake;
    fake.current = {"plan", 100, 100};
    fake.writeOk = false;
    EXPECT_FALSE(vl::throttleStart(fake, ini));
    // The fake records a write even when it refuses it, so both the attempt at 70 and the
    // restore's 100 show up.
    ASSERT_EQ(fake.writes.size(), 2u);
    EXPECT_EQ(fake.writes[0].ac, 70);
    EXPECT_EQ(fake.writes[1].ac, 100);
    EXPECT_TRUE(vl::fsx::exists(ini));  // that restore failed too, so it is kept
  }
}

// A saved limit that cannot be read is kept, and nothing is lowered on top
// of what it may hold; the restore is never left waiting on it.
TEST(ThrottleStart, UnreadableSavedFileIsNotReplaced) {
  for (const vl::test::UnreadableCase& c : vl::test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    vl::test::TempDir dir;
    const std::string ini = dir.file("throttle.ini");
    std::string skip;
    // False means this kind of file cannot be set up here; the reason must then be given, and the
    // loop goes on with the next kind.
    if (!vl::test::placeUnreadable(c.kind, ini, "# vl-throttle 1\nscheme=plan\nac=100\ndc=100\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    // Compared again after both calls, to show that neither of them removed the file or put
    // another kind in its place.
    const std::string before = vl::test::kindAt(ini);
    FakePower fake;
    fake.current = {"plan", 70, 70};
    // Restoring reports success although nothing was restored, while the start below refuses; the
    // two answers differ on purpose for the same file.
    EXPECT_TRUE(vl::throttleRestore(fake, ini));
    EXPECT_FALSE(vl::throttleStart(fake, ini));
    EXPECT_TRUE(fake.writes.empty());
    EXPECT_EQ(vl::test::kindAt(ini), before);
    vl::test::restoreAccess(ini);
  }
}

// A saved limit in a file with a line that cannot be read still restores;
// until it does, its fresh copy keeps it.
TEST(ThrottleRestore, BadLineSetsTheFileAsideButKeepsTheSavedLimit) {
  vl::test::TempDir dir;
  const std::string ini = dir.file("throttle.ini");
  // The hex escape ends at the g, which is no hex digit, so the bad line begins with a byte of
  // value 1.
  writeIni(ini, "scheme=plan\nac=100\ndc=100\n\x01garbage\n");
  FakePower fake;
  fake.current = {"plan", 70, 70};
  fake.writeOk = false;
  EXPECT_FALSE(vl::throttleRestore(fake, ini));
  EXPECT_TRUE(vl::fsx::exists(ini + ".bad"));
  // The fresh copy holds the readable lines only. It is what the second restore works from, once
  // writing succeeds.
  EXPECT_EQ(readText(ini), "# vl-throttle 1\nscheme=plan\nac=100\ndc=100\n");
  fake.writeOk = true;
  EXPECT_TRUE(vl::throttleRestore(fake, ini));
  ASSERT_FALSE(fake.writes.empty());
  EXPECT_EQ(fake.writes.back().ac, 100);
  EXPECT_FALSE(vl::fsx::exists(ini));
}

TEST(PowerFreeFunctions, GoThroughTheInstalledBackendAndTheDataFolder) {
  vl::test::TempDir dir;
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(dir.path()));
  auto fake = std::make_shared<FakePower>();
  // The earlier backend is kept so that it can be installed again at the end; the local pointer
  // shares the fake and lets the test look into it.
  auto previous = vl::power::setBackend(fake);

  EXPECT_EQ(vl::throttleFilePath(), dir.path() + "/Library/Application Support/Quorvell/velmora/throttle.ini");
  EXPECT_TRUE(vl::power::canSleep());
  EXPECT_TRUE(vl::power::sleepNow());
  EXPECT_EQ(fake->sleeps, 1);
  EXPECT_FALSE(vl::power::canHibernate());
  EXPECT_FALSE(vl::power::hibernateSupported());
  EXPECT_FALSE(vl::power::setHibernateEnabled(true));
  EXPECT_FALSE(vl::power::hibernateNow());
  // The attempt is counted although the fake answers false, which shows that the call reached the
  // backend.
  EXPECT_EQ(fake->hibernates, 1);
  EXPECT_TRUE(vl::power::canThrottle());
  CpuLimit l;
  EXPECT_TRUE(vl::power::readCpuLimit(l));
  EXPECT_EQ(l.scheme, "plan");
  // The overload without arguments has to pick the installed backend and throttleFilePath() by
  // itself.
  EXPECT_TRUE(vl::throttleStart());
  EXPECT_TRUE(vl::fsx::exists(vl::throttleFilePath()));
  EXPECT_EQ(fake->current.ac, 70);
  EXPECT_TRUE(vl::throttleRestore());
  EXPECT_EQ(fake->current.ac, 100);
  EXPECT_FALSE(vl::fsx::exists(vl::throttleFilePath()));

  // The checks above are EXPECT, not ASSERT, so a failing one still gets here and later tests do
  // not inherit the fake or the temporary HOME.
  vl::power::setBackend(previous);
  qputenv("HOME", oldHome);
}

// ---- Linux backend, driven by fake bus tools --------------------------

struct BusFixture {
  vl::test::TempDir dir;
  vl::power::LinuxPower::Options options;
  std::string log;

  // Both tools start out as paths that do not exist. A test turns one on by replacing its path in
  // options, and must do so before it builds LinuxPower from them.
  BusFixture(bool withBus, const char* answer) {
    // QCoreApplication keeps references to argc and argv for as long as it lives, so they are
    // static. One instance serves all fixtures, as a process may have only one.
    static int argc = 1;
    static char name[] = "vl-test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    options.root = dir.path();
    options.busctl = dir.file("no-busctl");
    options.gdbus = dir.file("no-gdbus");
    if (withBus) {
      // An empty plain file at the socket's path below options.root is enough to pass for a system
      // bus, because the scripts do the answering.
      vl::fsx::makeDirs(dir.file("run/dbus"));
      vl::fsx::writeAll(dir.file("run/dbus/system_bus_socket"), "");
    }
    log = dir.file("bus.log");
    // Child processes inherit the environment, which is how the log path and the answer reach the
    // fake tools.
    qputenv("VL_FAKE_BUS_LOG", QByteArray::fromStdString(log));
    qputenv("VL_FAKE_BUS_ANSWER", answer);
  }
  ~BusFixture() {
    qunsetenv("VL_FAKE_BUS_LOG");
    qunsetenv("VL_FAKE_BUS_ANSWER");
  }
};

// VL_FIXTURES must be a string literal, since it is joined to the rest at compile time.
const std::string kBusctl = VL_FIXTURES "/tools/fake_busctl.sh";
const std::string kGdbus = VL_FIXTURES "/tools/fake_gdbus.sh";

TEST(LinuxPower, SleepAsksLogindAndSuspendsOnlyOnYes) {
  struct Case {
    const char* name;
    bool bus;
    bool useBusctl;
    bool useGdbus;
    const char* answer;
    bool slept;
    const char* suspendLine;  // null: Suspend must not be called
  };
  const Case cases[] = {
      {"busctl yes", true, true, false, "yes",
       true, "--system call org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager Suspend b false"},
      {"busctl no", true, true, false, "no", false, nullptr},
      {"busctl challenge", true, true, false, "challenge", false, nullptr},
      {"gdbus yes", true, false, true, "yes", true,
       "call --system --dest org.freedesktop.login1 --object-path /org/freedesktop/login1 "
       "--method org.freedesktop.login1.Manager.Suspend false"},
      {"gdbus na", true, false, true, "na", false, nullptr},
      {"no system bus", false, true, true, "yes", false, nullptr},
      {"no tool", true, false, false, "yes", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BusFixture f(c.bus, c.answer);
    if (c.useBusctl) f.options.busctl = kBusctl;
    if (c.useGdbus) f.options.gdbus = kGdbus;
    vl::power::LinuxPower p(f.options);
    // Being able to sleep depends on the bus and a tool, not on the answer: in the row "busctl no"
    // canSleep() is true and sleepNow() false.
    EXPECT_EQ(p.canSleep(), c.bus && (c.useBusctl || c.useGdbus));
    EXPECT_EQ(p.sleepNow(), c.slept);
    const std::string log = readText(f.log);
    if (c.suspendLine) {
      EXPECT_NE(log.find("CanSuspend"), std::string::npos);
      EXPECT_NE(log.find(std::string(c.suspendLine) + "\n"), std::string::npos) << log;
    } else {
      // One pattern for each tool's way of writing the call. Neither matches the CanSuspend
      // question, which may well be in the log.
      EXPECT_EQ(log.find("Suspend b"), std::string::npos) << log;
      EXPECT_EQ(log.find("Manager.Suspend "), std::string::npos) << log;
      if (!c.bus) {
        EXPECT_TRUE(log.empty());
      }
    }
  }
}

TEST(LinuxPower, HibernationAndCpuLimitsAreNotAvailable) {
  BusFixture f(true, "yes");
  vl::power::LinuxPower p(f.options);
  EXPECT_FALSE(p.canHibernate());
  EXPECT_FALSE(p.hibernateSupported());
  EXPECT_FALSE(p.setHibernateEnabled(true));
  EXPECT_FALSE(p.hibernateNow());
  EXPECT_FALSE(p.canThrottle());
  // Recognisable values, to show that a failed read leaves the caller's limit unchanged.
  CpuLimit l{"keep", 42, 43};
  EXPECT_FALSE(p.readCpuLimit(l));
  EXPECT_EQ(l.scheme, "keep");
  EXPECT_EQ(l.ac, 42);
  EXPECT_FALSE(p.writeCpuLimit(l));

  // So a stale saved limit is dropped and nothing is ever lowered.
  const std::string ini = f.dir.file("throttle.ini");
  writeIni(ini, "scheme=plan\nac=100\ndc=100\n");
  EXPECT_TRUE(vl::throttleRestore(p, ini));
  EXPECT_FALSE(vl::fsx::exists(ini));
  EXPECT_FALSE(vl::throttleStart(p, ini));
  EXPECT_FALSE(vl::fsx::exists(ini));
}

}  // namespace
