/*
 * Checks how settings from an older key store move into two KvFile objects, one for configuration
 * and one for machine state. migrateFromLegacy is tested first, in memory: it maps keys, converts
 * values, lets present values win and sets a marker in the machine object. migrateLegacyAtStartup
 * is then tested on real folders, where it loads both files, migrates and saves. The order of the
 * saves matters: the marker lives in the machine file and must not reach the disk when the
 * configuration could not be written.
 */
#include "core/migration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "core/config.h"
#include "core/fsx.h"
#include "core/kv_file.h"
#include "core/machine_state.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using Keys = std::map<std::string, std::string>;
using vl::KvFile;

// Builds an empty object with the real name and version, so the headers expected below match the
// program's own.
KvFile cfg() { return KvFile(vl::kConfigKvName, vl::kConfigVersion); }
KvFile mach() { return KvFile(vl::kMachineKvName, vl::kMachineVersion); }

using vl::test::slurp;

// Names without a mapping, such as windowGeometry, are dropped silently. The unsupported language
// fr becomes auto, the blanks around the date are trimmed, and the marker is written last.
TEST(Migration, MapsEveryKey) {
  const Keys keys = {
      {"lang", "fr"},
      {"theme", "2"},
      {"notify", "true"},
      {"cleanExit", "false"},
      {"lastPercent", "77.5"},
      {"lastOnAc", "1"},
      {"pluggedSince", "1709700000"},
      {"drift", "0"},
      {"histDay", " 2024-03-07 "},
      {"cal/step", "2"},
      {"cal/stepStart", "1709800000"},
      {"cal/fullSince", "-1"},
      {"cal/fullWhBefore", "50.5"},
      {"cal/fullWhAfter", "49"},
      {"cal/lastDone", "1700000000"},
      {"cal/abortReason", "Ngắt sạc ở bước 4"},
      {"windowGeometry", "@ByteArray(...)"},
      {"unknown", "x"},
  };
  KvFile c = cfg();
  KvFile m = mach();
  ASSERT_TRUE(vl::migrateFromLegacy(keys, c, m));
  // Settings keys go in ascending order, so cal/... lands before cleanExit.
  EXPECT_EQ(c.serialize(), "# vl-cau-hinh 1\nlang=auto\nnotify.enabled=1\ntheme=dark\n");
  EXPECT_EQ(m.serialize(),
            "# vl-may 1\n"
            "cal.abort_reason=3\n"
            "cal.full_since=-1\n"
            "cal.full_wh_after=49\n"
            "cal.full_wh_before=50.5\n"
            "cal.last_done=1700000000\n"
            "cal.step=2\n"
            "cal.step_start=1709800000\n"
            "run.clean=0\n"
            "bat.drift=0\n"
            "bat.hist_day=2024-03-07\n"
            "bat.last_on_ac=1\n"
            "bat.last_percent=77.5\n"
            "bat.plugged_since=1709700000\n"
            "mig.qsettings=1\n");
}

// Each row migrates a single key into fresh objects, so no row depends on another. An unknown
// language or theme becomes auto, while an unreadable boolean writes nothing. The abort reason is
// stored as a number found from its text: the last row holds a piece of the reason that gives 3
// and a piece of the one that gives 2, and 3 wins.
TEST(Migration, ValueConversionsByTable) {
  struct C {
    const char* key;
    const char* value;
    // True when the key belongs in the configuration, false when it belongs in the machine state.
    bool config;
    const char* target;
    const char* expect;  // null: nothing written
  };
  const C cases[] = {
      {"lang", "vi", true, "lang", "vi"},
      {"lang", "en", true, "lang", "en"},
      {"lang", "EN", true, "lang", "auto"},
      {"lang", "", true, "lang", "auto"},
      {"theme", "1", true, "theme", "light"},
      {"theme", "2", true, "theme", "dark"},
      {"theme", "0", true, "theme", "auto"},
      {"theme", "dark", true, "theme", "auto"},
      {"notify", "false", true, "notify.enabled", "0"},
      {"notify", "0", true, "notify.enabled", "0"},
      {"notify", "1", true, "notify.enabled", "1"},
      {"notify", "yes", true, "notify.enabled", nullptr},
      {"notify", "TRUE", true, "notify.enabled", nullptr},
      {"cleanExit", "true", false, "run.clean", "1"},
      {"drift", "2", false, "bat.drift", nullptr},
      {"lastPercent", "150", false, "bat.last_percent", "150"},  // ranges apply on reading
      {"histDay", "a\nb", false, "bat.hist_day", "a b"},
      {"cal/abortReason", "Đã sạc trước khi nghỉ xong", false, "cal.abort_reason", "2"},
      {"cal/abortReason", "Người dùng hủy", false, "cal.abort_reason", "1"},
      {"cal/abortReason", "", false, "cal.abort_reason", "0"},
      {"cal/abortReason", "bước 4 c khi ngh", false, "cal.abort_reason", "3"},
  };
  for (const C& k : cases) {
    KvFile c = cfg();
    KvFile m = mach();
    ASSERT_TRUE(vl::migrateFromLegacy({{k.key, k.value}}, c, m)) << k.key;
    const KvFile& target = k.config ? c : m;
    if (k.expect == nullptr) {
      EXPECT_FALSE(target.has(k.target)) << k.key << "=" << k.value;
    } else {
      // The odd fallback makes a missing key show up as a mismatch instead of passing for some
      // stored value.
      EXPECT_EQ(target.get(k.target, "<none>"), k.expect) << k.key << "=" << k.value;
    }
    // The marker is set even when the row's value was not usable, so a bad value does not cause
    // another run.
    EXPECT_EQ(m.get(vl::kMigrationKey, ""), "1");
  }
}

// A key already in the new files is kept, and only the gaps are filled: theme is taken over, while
// lang and run.clean stay.
TEST(Migration, PresentValuesWin) {
  KvFile c = cfg();
  KvFile m = mach();
  ASSERT_TRUE(c.parse("# vl-cau-hinh 1\nlang=vi\n").ok());
  ASSERT_TRUE(m.parse("# vl-may 1\nrun.clean=1\n").ok());
  ASSERT_TRUE(vl::migrateFromLegacy({{"lang", "en"}, {"theme", "1"}, {"cleanExit", "false"}}, c, m));
  EXPECT_EQ(c.get("lang", ""), "vi");
  EXPECT_EQ(c.get("theme", ""), "light");
  EXPECT_EQ(m.get("run.clean", ""), "1");
}

TEST(Migration, MarkerAndEmptyStore) {
  struct C {
    const char* machine;
    Keys keys;
    // The expected return value: whether the migration went ahead.
    bool runs;
  };
  const C cases[] = {
      {"# vl-may 1\nmig.qsettings=1\n", {{"lang", "en"}}, false},
      {"# vl-may 1\nmig.qsettings=5\n", {{"lang", "en"}}, true},  // a bad marker reads 0
      {"# vl-may 1\nmig.qsettings=0\n", {{"lang", "en"}}, true},
      {"# vl-may 1\n", {}, false},
      {"# vl-may 1\n", {{"nothingKnown", "1"}}, true},  // the marker is still set
  };
  for (const C& k : cases) {
    KvFile c = cfg();
    KvFile m = mach();
    ASSERT_TRUE(m.parse(k.machine).ok());
    // Kept to prove that a migration which does not run leaves the machine object untouched,
    // marker included.
    const std::string before = m.serialize();
    EXPECT_EQ(vl::migrateFromLegacy(k.keys, c, m), k.runs) << k.machine;
    if (k.runs) {
      EXPECT_EQ(m.get(vl::kMigrationKey, ""), "1") << k.machine;
    } else {
      EXPECT_EQ(m.serialize(), before) << k.machine;
      EXPECT_TRUE(c.entries().empty()) << k.machine;
    }
  }
}

// Gives each test a fresh folder and the two file paths in it. The folder must be declared first,
// because members are initialised in order and the paths are built from it.
struct AtStartup : ::testing::Test {
  vl::test::TempDir dir;
  std::string cfgPath = dir.file("cau-hinh.ini");
  std::string machPath = dir.file("may.ini");
};

TEST_F(AtStartup, WritesBothFilesOnceOnly) {
  const Keys keys = {{"lang", "en"}, {"cleanExit", "true"}};
  ASSERT_TRUE(vl::migrateLegacyAtStartup(dir.path(), keys));
  EXPECT_EQ(slurp(cfgPath), "# vl-cau-hinh 1\nlang=en\n");
  EXPECT_EQ(slurp(machPath), "# vl-may 1\nrun.clean=1\nmig.qsettings=1\n");
  for (const std::string& p : {cfgPath, machPath}) {
    // Both files must be readable and writable by their owner alone.
    struct stat st {};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
  }
  // A second start with the same store changes nothing.
  EXPECT_FALSE(vl::migrateLegacyAtStartup(dir.path(), {{"lang", "vi"}}));
  EXPECT_EQ(slurp(cfgPath), "# vl-cau-hinh 1\nlang=en\n");
}

TEST_F(AtStartup, CreatesTheDataFolder) {
  const std::string folder = dir.file("a/b");
  // Neither level of the folder exists yet, so both must be created before the first save.
  ASSERT_TRUE(vl::migrateLegacyAtStartup(folder, {{"theme", "1"}}));
  EXPECT_EQ(slurp(folder + "/cau-hinh.ini"), "# vl-cau-hinh 1\ntheme=light\n");
}

TEST_F(AtStartup, EmptyStoreWritesNothing) {
  // With no old keys there is nothing to mark as done, so neither file appears.
  EXPECT_FALSE(vl::migrateLegacyAtStartup(dir.path(), {}));
  EXPECT_FALSE(vl::fsx::exists(cfgPath));
  EXPECT_FALSE(vl::fsx::exists(machPath));
}

TEST_F(AtStartup, KeepsExistingLinesOfBothFiles) {
  ASSERT_TRUE(vl::fsx::writeAll(machPath, "# vl-may 1\n# kept\nrun.start=5\nbat.drift=1\n"));
  // The old drift would become 0, but the line already in the file wins. The new percent and the
  // marker go after the existing lines, and the comment stays.
  ASSERT_TRUE(vl::migrateLegacyAtStartup(dir.path(), {{"drift", "false"}, {"lastPercent", "3"}}));
  EXPECT_EQ(slurp(machPath),
            "# vl-may 1\n# kept\nrun.start=5\nbat.drift=1\nbat.last_percent=3\nmig.qsettings=1\n");
}

TEST_F(AtStartup, UnreadableFileStopsEverything) {
  // A folder in place of the machine file cannot be read.
  ASSERT_TRUE(vl::fsx::makeDirs(machPath));
  EXPECT_FALSE(vl::migrateLegacyAtStartup(dir.path(), {{"lang", "en"}}));
  // The configuration could have been written, but it is not: without the machine file there is no
  // way to tell whether the migration was already done.
  EXPECT_FALSE(vl::fsx::exists(cfgPath));
}

// A file whose content is the problem is kept beside a fresh one, and the
// migration goes on; with nothing to migrate the fresh file is still written.
TEST_F(AtStartup, BadFilesAreSetAsideAndWrittenFresh) {
  // The padding alone is as long as the limit, so the header and the comment sign push the text
  // over it.
  const std::string big = "# vl-cau-hinh 1\n# " + std::string(KvFile::kMaxBytes, 'x') + "\n";
  ASSERT_TRUE(vl::fsx::writeAll(cfgPath, big));
  ASSERT_TRUE(vl::migrateLegacyAtStartup(dir.path(), {{"lang", "en"}}));
  EXPECT_EQ(slurp(cfgPath + ".bad"), big);
  EXPECT_EQ(slurp(cfgPath), "# vl-cau-hinh 1\nlang=en\n");
  EXPECT_EQ(slurp(machPath), "# vl-may 1\nmig.qsettings=1\n");

  const std::string garbage = "\x01\x02 not a setting\nrun.start=7\n";
  ASSERT_TRUE(vl::fsx::writeAll(machPath, garbage));
  // The result is false because the store is empty, yet the machine file is still rewritten with
  // its one usable line. It carries no marker, as no migration ran.
  EXPECT_FALSE(vl::migrateLegacyAtStartup(dir.path(), {}));
  EXPECT_EQ(slurp(machPath + ".bad"), garbage);
  EXPECT_EQ(slurp(machPath), "# vl-may 1\nrun.start=7\n");
}

TEST_F(AtStartup, NewerMachineFileIsNotWrittenAndMigrationRepeats) {
  const std::string newer = "# vl-may 2\nfuture=1\n";
  ASSERT_TRUE(vl::fsx::writeAll(machPath, newer));
  // The save of the newer file is refused, so the marker never lands and the result is false. The
  // next start will try again.
  EXPECT_FALSE(vl::migrateLegacyAtStartup(dir.path(), {{"lang", "en"}}));
  EXPECT_EQ(slurp(machPath), newer);
}

// A machine file set aside on load is never left missing, whatever save
// fails after it: the next start would otherwise lose its drift mark,
// calibration progress and notification counters.
TEST_F(AtStartup, SetAsideMachineFileIsNeverLeftMissing) {
  // Two good lines and one bad: enough to have the file set aside while still leaving values worth
  // keeping.
  const std::string damaged = "# vl-may 1\nbat.drift=1\ncal.step=3\nno equals sign\n";
  struct Case {
    const char* name;
    const char* blocked;  // the file whose atomic write fails
    // Null means that the damaged text itself must be back in place.
    const char* machine;  // what "may.ini" holds after the start
    bool setAside;        // "may.ini.bad" holds the damaged file
  };
  const Case cases[] = {
      // Without the marker, the migration runs again on the next start.
      {"the configuration save fails", "cau-hinh.ini", "# vl-may 1\nbat.drift=1\ncal.step=3\n", true},
      // The damaged file goes back where it was, for the next load.
      {"the fresh copy cannot be written", "may.ini", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vl::test::TempDir d;
    const std::string machine = d.file("may.ini");
    ASSERT_TRUE(vl::fsx::writeAll(machine, damaged));
    // A folder named like the temporary file makes the atomic write fail.
    ASSERT_TRUE(vl::fsx::makeDirs(d.file(std::string(c.blocked) + ".tmp/x")));
    // Both cases report failure, whichever of the two files was blocked.
    EXPECT_FALSE(vl::migrateLegacyAtStartup(d.path(), {{"lang", "en"}}));
    EXPECT_EQ(slurp(machine), c.machine ? c.machine : damaged);
    // In the second case the copy aside must be gone, since it was moved back and not duplicated.
    EXPECT_EQ(vl::fsx::exists(machine + ".bad"), c.setAside);
    if (c.setAside) {
      EXPECT_EQ(slurp(machine + ".bad"), damaged);
    }
  }
}

TEST_F(AtStartup, FailedConfigSaveSkipsTheMachineFile) {
  // A folder named like the temporary file makes the atomic write fail.
  ASSERT_TRUE(vl::fsx::makeDirs(cfgPath + ".tmp/x"));
  EXPECT_FALSE(vl::migrateLegacyAtStartup(dir.path(), {{"lang", "en"}}));
  // The configuration is saved first. Had the machine file been written regardless, its marker
  // would stop later starts and the old language setting would be lost.
  EXPECT_FALSE(vl::fsx::exists(machPath));
}

}  // namespace
