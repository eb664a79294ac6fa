/*
 * Checks how engine state and the run record pass between memory, key-value text and one shared
 * file. The conversion tests parse a short text or a fixture into a KvFile, read it with stateFrom
 * and runFrom, and write it back with stateTo and runTo. The store tests drive a StateStore in a
 * temporary folder: load comes first, then setRun, update, tick or flush, and the outcome is
 * judged by writes(), the bytes on disk and the recorded log lines. Time stands still unless a
 * test moves ManualClock::now, which decides when a held-back save falls due.
 */
#include "core/machine_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/fsx.h"
#include "core/kv_file.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace {

using vl::EngineState;
using vl::KvFile;
using vl::RunInfo;
using vl::StateStore;
using vl::UpdateOutcome;

// Has the 64 characters a stored digest must have; StoredOfferIsValidated shows 63 and 65 being
// turned down.
const std::string kSha(64, 'a');

// Both readings come from the same field, so moving now by one second moves steadyMs by 1000.
// Setting now backwards therefore also turns the steady reading back, which a real steady clock
// would not do.
class ManualClock : public vl::Clock {
 public:
  std::int64_t now = 1709800000;
  std::int64_t nowUnix() const override { return now; }
  std::int64_t steadyMs() const override { return now * 1000; }
};

class RecordingLogger : public vl::Logger {
 public:
  struct Rec {
    std::int64_t time;
    vl::LogLevel level;
    vl::ErrCode code;
    std::string component;
    std::string detail;
  };
  std::vector<Rec> recs;
  // Copies the texts so a record stays valid after the caller's line is gone. A null component
  // becomes an empty string, because building a std::string from a null pointer is undefined.
  void log(const vl::LogLine& l) override {
    recs.push_back({l.time, l.level, l.code, l.component ? l.component : "", l.detail});
  }
};

KvFile machine() { return KvFile(vl::kMachineKvName, vl::kMachineVersion); }

// Uses EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
// compile in a function that returns one. A failed parse is reported, yet the test goes on with
// whatever the file object holds.
KvFile parsed(const std::string& text) {
  KvFile f = machine();
  EXPECT_TRUE(f.parse(text).ok());
  return f;
}

KvFile fixture(const std::string& name) {
  KvFile f = machine();
  EXPECT_TRUE(f.parse(vl::test::fixture("state/" + name)).ok()) << name;
  return f;
}

using vl::test::slurp;

// Absent keys give defaults and are not counted as bad values. A missing run record reads as clean
// but not present, so callers must look at present before they read anything into clean.
TEST(MachineState, EmptyFileReadsDefaults) {
  KvFile f = parsed("");
  const EngineState s = vl::stateFrom(f);
  const RunInfo r = vl::runFrom(f);
  EXPECT_EQ(s.lastPercent, -1);
  EXPECT_TRUE(s.lastOnAc);
  EXPECT_EQ(s.pluggedSince, 0);
  EXPECT_FALSE(s.drift);
  EXPECT_EQ(s.cal.step, 0);
  EXPECT_EQ(s.cal.fullSince, -1);
  EXPECT_EQ(s.update.lastResult, UpdateOutcome::NeverChecked);
  EXPECT_TRUE(r.clean);
  EXPECT_FALSE(r.present);
  EXPECT_EQ(r.start, 0);
  EXPECT_EQ(f.badValues(), 0);
}

// Pins the whole text: header, key order, number format and the keys left at their defaults. A
// renamed or moved key fails here even if reading and writing still agree with each other.
TEST(MachineState, FreshFileIsByteExact) {
  vl::test::TempDir dir;
  ManualClock clock;
  const std::string path = dir.file("may.ini");
  StateStore store(path, clock, nullptr);
  ASSERT_TRUE(store.load().ok());
  RunInfo run;
  run.start = 1709800000;
  run.beat = 1709800000;
  run.boot = 1709790000;
  run.clean = false;
  run.present = true;
  ASSERT_TRUE(store.setRun(run));
  EngineState s;
  s.lastPercent = 81.5;
  s.histDay = "2024-03-07";
  s.cal.step = 1;
  // 49.875 and 81.5 have exact binary forms, so the expected digits do not depend on rounding.
  s.cal.whBefore = 49.875;
  // An entry takes one line, so the line break must come out as a space: "line one line two".
  s.update.notes = "line one\nline two";
  ASSERT_TRUE(store.update(s));  // a new calibration step saves at once
  EXPECT_EQ(store.writes(), 2);
  EXPECT_EQ(slurp(path),
            "# vl-may 1\n"
            "run.pid=0\n"
            "run.start=1709800000\n"
            "run.beat=1709800000\n"
            "run.boot=1709790000\n"
            "run.clean=0\n"
            "bat.last_percent=81.5\n"
            "bat.last_on_ac=1\n"
            "bat.plugged_since=0\n"
            "bat.drift=0\n"
            "bat.hist_day=2024-03-07\n"
            "cal.step=1\n"
            "cal.step_start=0\n"
            "cal.full_since=-1\n"
            "cal.full_wh_before=49.875\n"
            "cal.full_wh_after=0\n"
            "cal.last_done=0\n"
            "cal.abort_reason=0\n"
            "cal.reached_low=0\n"
            "alert.last_notify=0\n"
            "alert.day=\n"
            "alert.day_count=0\n"
            "upd.last_check=0\n"
            "upd.last_attempt=0\n"
            "upd.last_result=0\n"
            "upd.seen_version=\n"
            "upd.next_at=0\n"
            "upd.failures=0\n"
            "upd.latest_version=\n"
            "upd.url=\n"
            "upd.sha256=\n"
            "upd.notes=line one line two\n"
            "upd.notes_en=\n"
            "upd.history=\n");
  // The mask strips the file type bits from st_mode and leaves the permissions, here read and
  // write for the owner only.
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(MachineState, DoublesIgnoreTheUserLocale) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string its pointer refers to.
  const std::string saved = old ? old : "C";
  // When setlocale fails it leaves the locale as it was, so skipping here needs no restore.
  if (std::setlocale(LC_ALL, "vi_VN.UTF-8") == nullptr) GTEST_SKIP() << "no vi_VN locale";
  KvFile f = machine();
  EngineState s;
  s.lastPercent = 61.5;
  vl::stateTo(s, f);
  // Parsed while the Vietnamese locale is still active, so reading is covered as well as writing.
  // That locale has a decimal comma, and locale-bound formatting would give 61,5.
  KvFile back = parsed(f.serialize());
  const EngineState r = vl::stateFrom(back);
  // Restored ahead of the checks, so the global locale does not leak into later tests whatever the
  // checks find.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(f.get("bat.last_percent", ""), "61.5");
  EXPECT_EQ(r.lastPercent, 61.5);
}

TEST(MachineState, GoodFixtureReadsEveryField) {
  // Both files must give the same values, so a carriage return at a line end may not become part
  // of a value such as histDay or the 64-character digest.
  for (const char* name : {"good.ini", "crlf.ini"}) {
    KvFile f = fixture(name);
    const EngineState s = vl::stateFrom(f);
    const RunInfo r = vl::runFrom(f);
    EXPECT_EQ(f.badLines(), 0) << name;
    EXPECT_EQ(f.badValues(), 0) << name;
    EXPECT_EQ(s.lastPercent, 81.5) << name;
    EXPECT_FALSE(s.lastOnAc);
    EXPECT_TRUE(s.drift);
    EXPECT_EQ(s.histDay, "2024-03-07") << name;
    EXPECT_EQ(s.cal.step, 2);
    EXPECT_EQ(s.cal.stepStart, 1709800000);
    EXPECT_EQ(s.cal.fullSince, 1709790500);
    // 49.8 has no exact binary form. Equality holds only if the parser rounds to the same double
    // as the compiler does for this literal.
    EXPECT_EQ(s.cal.whBefore, 49.8);
    EXPECT_EQ(s.cal.lastDone, 1700000000);
    EXPECT_EQ(s.cal.abortReason, 1);
    EXPECT_EQ(s.lastNotify, 1709804000);
    EXPECT_EQ(s.day, "2024-03-07");
    EXPECT_EQ(s.dayCount, 3);
    EXPECT_EQ(s.update.lastResult, UpdateOutcome::Available);
    EXPECT_EQ(s.update.latestVersion, "0.2.0");
    EXPECT_EQ(s.update.sha256.size(), 64u) << name;
    // The literal is split after \xAD because a hex escape takes in all hex digits that follow,
    // and the letter a is one of them.
    EXPECT_EQ(s.update.notes, "S\xE1\xBB\xAD" "a l\xE1\xBB\x97i \xC4\x91o pin");
    EXPECT_EQ(s.update.history, "1709600000,3,;1709700000,2,0.2.0") << name;
    EXPECT_EQ(s.update.nextAt, 1710300000);
    EXPECT_TRUE(r.present);
    EXPECT_FALSE(r.clean);
    EXPECT_EQ(r.start, 1709802000);
    EXPECT_EQ(r.beat, 1709805600);
    EXPECT_EQ(r.boot, 1709790000);
  }
}

// Values are read from the file object and put back into the same object, so equal text shows that
// no value changes form and no key is added, lost or moved.
TEST(MachineState, GoodFixtureRewritesUnchanged) {
  KvFile f = fixture("good.ini");
  vl::runTo(vl::runFrom(f), f);
  vl::stateTo(vl::stateFrom(f), f);
  EXPECT_EQ(f.serialize(), vl::test::fixture("state/good.ini"));
  // The CRLF copy is written back with line feeds only.
  KvFile c = fixture("crlf.ini");
  vl::stateTo(vl::stateFrom(c), c);
  EXPECT_EQ(c.serialize(), f.serialize());
}

// Bad lines do not fail the parse: fixture() expects success although two are counted, and the
// remaining values are still usable.
TEST(MachineState, DuplicatedKeysTakeTheLastValue) {
  KvFile f = fixture("duplicated.ini");
  EXPECT_EQ(f.badLines(), 2);
  EXPECT_EQ(vl::stateFrom(f).lastPercent, 55.25);
  EXPECT_EQ(vl::stateFrom(f).cal.step, 3);
  EXPECT_FALSE(vl::runFrom(f).clean);
}

// A rejected value leaves its field at the default instead of failing the read. The run record
// still counts as present, although its start reads 0 and clean reads true.
TEST(MachineState, OutOfRangeFallsBackAndCounts) {
  KvFile f = fixture("out_of_range.ini");
  const EngineState s = vl::stateFrom(f);
  const RunInfo r = vl::runFrom(f);
  EXPECT_EQ(s.lastPercent, -1);
  EXPECT_TRUE(s.lastOnAc);
  EXPECT_EQ(s.pluggedSince, 0);
  EXPECT_FALSE(s.drift);
  EXPECT_EQ(s.cal.step, 0);
  EXPECT_EQ(s.cal.stepStart, 0);
  EXPECT_EQ(s.cal.fullSince, -1);
  EXPECT_EQ(s.cal.whBefore, 0);
  EXPECT_EQ(s.cal.whAfter, 0);
  EXPECT_EQ(s.cal.lastDone, 0);
  EXPECT_EQ(s.cal.abortReason, 0);
  EXPECT_FALSE(s.cal.reachedLow);
  EXPECT_EQ(s.lastNotify, 0);
  EXPECT_EQ(s.dayCount, 0);
  EXPECT_EQ(s.update.lastResult, UpdateOutcome::NeverChecked);
  EXPECT_EQ(s.update.failures, 0);
  EXPECT_TRUE(r.present);
  EXPECT_EQ(r.pid, 0);
  EXPECT_EQ(r.start, 0);
  EXPECT_TRUE(r.clean);
  // Checked after both readers have run on the same file object. Nineteen equals the number of
  // fields compared above, leaving out present.
  EXPECT_EQ(f.badValues(), 19);
}

// A row sets one key, and the other columns must stay at their defaults, so a value read into the
// wrong field would show. For example 100 is accepted, while 100.01 falls back to -1. The large
// full_since value is 2 to the power 53, up to which a double can hold each whole number exactly.
TEST(MachineState, RangeEdgesByTable) {
  struct C {
    const char* line;
    double percent;
    int step;
    std::int64_t fullSince;
    int result;
  };
  const C cases[] = {
      {"bat.last_percent=100", 100, 0, -1, 0},
      {"bat.last_percent=-1", -1, 0, -1, 0},
      {"bat.last_percent=100.01", -1, 0, -1, 0},
      {"cal.step=6", -1, 6, -1, 0},
      {"cal.step=-1", -1, 0, -1, 0},
      {"cal.full_since=9007199254740992", -1, 0, 9007199254740992LL, 0},
      {"cal.full_since=-1", -1, 0, -1, 0},
      {"upd.last_result=5", -1, 0, -1, 5},
      {"upd.last_result=4", -1, 0, -1, 4},
  };
  for (const C& c : cases) {
    KvFile f = parsed(std::string(c.line) + "\n");
    const EngineState s = vl::stateFrom(f);
    EXPECT_EQ(s.lastPercent, c.percent) << c.line;
    EXPECT_EQ(s.cal.step, c.step) << c.line;
    EXPECT_EQ(s.cal.fullSince, c.fullSince) << c.line;
    EXPECT_EQ(static_cast<int>(s.update.lastResult), c.result) << c.line;
  }
}

// Sends an offer through stateTo and stateFrom and looks at what survives. The address must begin
// with the update root including its slash, so a host that merely starts with the right name
// fails: the next character is a dot. A wrong digest length drops the offer just as a wrong
// address does.
TEST(MachineState, StoredOfferIsValidated) {
  struct C {
    const char* name;
    std::string url;
    std::string sha;
    bool kept;
  };
  // Taken from the code under test, so the accepted rows follow a change of the update host.
  const std::string root = vl::updateRootUrl();
  const C cases[] = {
      {"on the update host", root + "pkg/v.dmg", kSha, true},
      {"the root alone", root, kSha, true},
      {"other host", "https://example.org/pkg.dmg", kSha, false},
      {"host as prefix of another", "https://" + std::string(vl::kUpdateHost) + ".evil.test/x", kSha, false},
      {"plain http", "http://" + std::string(vl::kUpdateHost) + "/x", kSha, false},
      {"no slash after host", "https://" + std::string(vl::kUpdateHost), kSha, false},
      {"digest of 63", root + "x", std::string(63, 'a'), false},
      {"digest of 65", root + "x", std::string(65, 'a'), false},
      {"empty", "", "", false},
  };
  for (const C& c : cases) {
    KvFile f = machine();
    EngineState in;
    in.update.lastResult = UpdateOutcome::Available;
    in.update.latestVersion = "0.2.0";
    in.update.url = c.url;
    in.update.sha256 = c.sha;
    in.update.notes = "vi";
    in.update.notesEn = "en";
    in.update.history = "1,2,0.2.0";
    in.update.seenVersion = "0.1.0";
    vl::stateTo(in, f);
    const vl::UpdateState u = vl::stateFrom(f).update;
    // A dropped offer takes its notes and version with it and turns Available into NeverChecked;
    // otherwise the state would announce an update that has no address.
    if (c.kept) {
      EXPECT_EQ(u.url, c.url) << c.name;
      EXPECT_EQ(u.lastResult, UpdateOutcome::Available) << c.name;
      EXPECT_EQ(u.latestVersion, "0.2.0") << c.name;
      EXPECT_EQ(u.notes, "vi") << c.name;
    } else {
      EXPECT_EQ(u.url, "") << c.name;
      EXPECT_EQ(u.sha256, "") << c.name;
      EXPECT_EQ(u.notes, "") << c.name;
      EXPECT_EQ(u.notesEn, "") << c.name;
      EXPECT_EQ(u.lastResult, UpdateOutcome::NeverChecked) << c.name;
      EXPECT_EQ(u.latestVersion, "") << c.name;
    }
    // History and the seen version are not part of the offer, so they survive in both cases.
    EXPECT_EQ(u.history, "1,2,0.2.0") << c.name;
    EXPECT_EQ(u.seenVersion, "0.1.0") << c.name;
  }
}

// Only an Available outcome depends on the offer. UpToDate stays true without an address, so just
// the address is cleared and the version is kept.
TEST(MachineState, BadOfferWithOtherOutcomeKeepsOutcomeAndVersion) {
  KvFile f = parsed("upd.last_result=1\nupd.latest_version=0.1.0\nupd.url=https://x.test/\n");
  const vl::UpdateState u = vl::stateFrom(f).update;
  EXPECT_EQ(u.lastResult, UpdateOutcome::UpToDate);
  EXPECT_EQ(u.latestVersion, "0.1.0");
  EXPECT_EQ(u.url, "");
}

TEST(MachineState, ForeignOfferFixtureIsDropped) {
  KvFile f = fixture("foreign_offer.ini");
  const vl::UpdateState u = vl::stateFrom(f).update;
  EXPECT_EQ(u.lastResult, UpdateOutcome::NeverChecked);
  EXPECT_EQ(u.latestVersion, "");
  EXPECT_EQ(u.url, "");
  EXPECT_EQ(u.notes, "");
  EXPECT_EQ(u.seenVersion, "0.1.0");
  // The history still names the version of the dropped offer, because it records past checks and
  // is kept apart from the offer.
  EXPECT_EQ(u.history, "1709700000,2,9.9.9");
}

TEST(RunRecord, PresenceAndValues) {
  struct C {
    const char* text;
    bool present;
    bool clean;
    std::int64_t start;
    int bad;
  };
  const C cases[] = {
      {"run.clean=0\n", true, false, 0, 0},
      {"run.start=5\n", true, true, 5, 0},
      {"run.beat=5\nrun.pid=3\n", false, true, 0, 0},
      {"run.clean=true\n", true, true, 0, 1},
      {"run.start=-4\nrun.clean=1\n", true, true, 0, 1},
  };
  for (const C& c : cases) {
    KvFile f = parsed(c.text);
    const RunInfo r = vl::runFrom(f);
    EXPECT_EQ(r.present, c.present) << c.text;
    EXPECT_EQ(r.clean, c.clean) << c.text;
    EXPECT_EQ(r.start, c.start) << c.text;
    EXPECT_EQ(f.badValues(), c.bad) << c.text;
  }
  KvFile f = machine();
  RunInfo r;
  r.pid = 42;
  r.start = 1;
  r.beat = 2;
  r.boot = 3;
  r.clean = false;
  vl::runTo(r, f);
  // present has no key of its own: it is worked out on reading and never stored.
  EXPECT_EQ(f.serialize(), "# vl-may 1\nrun.pid=42\nrun.start=1\nrun.beat=2\nrun.boot=3\nrun.clean=0\n");
}

// --- the state store ---

struct StoreFixture : ::testing::Test {
  vl::test::TempDir dir;
  ManualClock clock;
  RecordingLogger logger;
  // Calls dir.file, so dir must stay declared above it: members are initialised in the order of
  // their declaration.
  std::string path = dir.file("may.ini");

  // Stamps start and beat with the clock's time at the call and leaves clean false, as for a run
  // still in progress. pid and boot keep their defaults.
  RunInfo freshRun() {
    RunInfo r;
    r.start = clock.now;
    r.beat = clock.now;
    r.clean = false;
    r.present = true;
    return r;
  }
};

// A true result means that nothing failed, not that something was written, so the steps are told
// apart by writes(). Saves at once: the first run record, a change of drift, of the calibration
// step or of the clean flag. A new percentage or beat only waits.
TEST_F(StoreFixture, SavesOnImportantChangesAndThrottlesTheRest) {
  StateStore store(path, clock, &logger);
  ASSERT_TRUE(store.load().ok());
  EXPECT_FALSE(store.run().present);
  ASSERT_TRUE(store.setRun(freshRun()));  // first run record: saved at once
  EXPECT_EQ(store.writes(), 1);

  EngineState s;
  s.lastPercent = 50;
  ASSERT_TRUE(store.update(s));  // nothing important: held back
  EXPECT_EQ(store.writes(), 1);
  EXPECT_TRUE(store.dirty());

  s.drift = true;
  ASSERT_TRUE(store.update(s));  // drift changed
  EXPECT_EQ(store.writes(), 2);
  s.cal.step = 1;
  ASSERT_TRUE(store.update(s));  // calibration step changed
  EXPECT_EQ(store.writes(), 3);

  RunInfo r = store.run();
  r.beat += 5;
  ASSERT_TRUE(store.setRun(r));  // same clean flag: held back
  EXPECT_EQ(store.writes(), 3);
  r.clean = true;
  ASSERT_TRUE(store.setRun(r));  // clean changed
  EXPECT_EQ(store.writes(), 4);

  // The clock has not moved since the last save, so 59 seconds is one short of the 60-second
  // interval and the next second reaches it.
  clock.now += 59;
  ASSERT_TRUE(store.tick());
  EXPECT_EQ(store.writes(), 4);
  clock.now += 1;
  ASSERT_TRUE(store.tick());
  EXPECT_EQ(store.writes(), 5);
  // tick itself moves the beat to the current time, replacing the value set by hand above.
  EXPECT_EQ(store.run().beat, clock.now);

  // Reads through a separate object, so the check is on the file and not on the store's memory.
  KvFile back = machine();
  ASSERT_TRUE(back.load(path).ok());
  EXPECT_EQ(vl::runFrom(back).beat, clock.now);
  EXPECT_TRUE(vl::stateFrom(back).drift);
  EXPECT_TRUE(logger.recs.empty());
}

// With no run record there is no beat to refresh, so idle calls must not even create the file. The
// changed day count is held back by update and then saved by flush without waiting for the
// interval.
TEST_F(StoreFixture, TickAndFlushWithoutRunSaveOnlyWhenDirty) {
  StateStore store(path, clock, nullptr);
  ASSERT_TRUE(store.load().ok());
  ASSERT_TRUE(store.tick());
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(store.writes(), 0);
  EXPECT_FALSE(vl::fsx::exists(path));
  EngineState s;
  s.dayCount = 2;
  ASSERT_TRUE(store.update(s));
  EXPECT_EQ(store.writes(), 0);
  ASSERT_TRUE(store.flush());
  EXPECT_EQ(store.writes(), 1);
  ASSERT_TRUE(store.flush());  // nothing left to save
  EXPECT_EQ(store.writes(), 1);
}

// The time since the last save comes out as -3600, which is below 60. A plain comparison would
// hold saves back for more than an hour, until the clock had caught up.
TEST_F(StoreFixture, ClockSetBackCountsAsDue) {
  StateStore store(path, clock, nullptr);
  ASSERT_TRUE(store.load().ok());
  ASSERT_TRUE(store.setRun(freshRun()));
  EXPECT_EQ(store.writes(), 1);
  clock.now -= 3600;
  ASSERT_TRUE(store.tick());
  EXPECT_EQ(store.writes(), 2);
}

// Saving in an older format could lose keys this version does not know, so the values are usable
// but setRun, update and flush all report failure.
TEST_F(StoreFixture, NewerFileIsReadButNeverWritten) {
  const std::string original = vl::test::fixture("state/newer.ini");
  ASSERT_TRUE(vl::fsx::writeAll(path, original));
  StateStore store(path, clock, &logger);
  ASSERT_TRUE(store.load().ok());
  EXPECT_EQ(store.state().lastPercent, 81.5);
  EXPECT_TRUE(store.run().present);
  EXPECT_FALSE(store.setRun(freshRun()));
  EngineState s = store.state();
  // Drift is flipped because that change would otherwise be saved at once, which makes the refusal
  // visible.
  s.drift = !s.drift;
  EXPECT_FALSE(store.update(s));
  EXPECT_FALSE(store.flush());
  EXPECT_EQ(slurp(path), original);
  EXPECT_EQ(store.writes(), 0);
  ASSERT_EQ(logger.recs.size(), 1u);  // "read only", logged once
  EXPECT_EQ(logger.recs[0].code, vl::ErrCode::FormatNewer);
  EXPECT_EQ(logger.recs[0].component, "state");
  EXPECT_EQ(logger.recs[0].detail, "read only");
  EXPECT_EQ(logger.recs[0].level, vl::LogLevel::Warn);
}

TEST_F(StoreFixture, OversizedFileIsSetAsideAndSavingResumes) {
  // Too large to load: kept beside, and the state starts from the defaults.
  std::string big = "# vl-may 1\nbat.last_percent=42\n";
  // The padding alone is as long as the limit, so the header and the percentage push the file over
  // it. It is a comment line, which leaves size as the only fault.
  big += "# " + std::string(vl::KvFile::kMaxBytes, 'x') + "\n";
  ASSERT_TRUE(vl::fsx::writeAll(path, big));
  StateStore store(path, clock, &logger);
  ASSERT_TRUE(store.load().ok());
  EXPECT_EQ(store.state().lastPercent, -1);  // defaults in memory
  EXPECT_TRUE(store.setRun(freshRun()));
  EXPECT_EQ(store.writes(), 1);
  // The old content must be kept byte for byte, since the path itself now holds a new file.
  EXPECT_EQ(slurp(path + ".bad"), big);
  EXPECT_TRUE(vl::runFrom(parsed(slurp(path))).present);
}

// Differs from the oversized file: here the read itself fails, so load reports an error, nothing
// is set aside and later saves are refused.
TEST_F(StoreFixture, FolderInPlaceOfTheFileFailsToLoadAndIsKept) {
  ASSERT_TRUE(vl::fsx::makeDirs(path));
  StateStore store(path, clock, &logger);
  EXPECT_FALSE(store.load().ok());
  EXPECT_FALSE(store.setRun(freshRun()));
  EXPECT_TRUE(vl::fsx::exists(path));
  ASSERT_FALSE(logger.recs.empty());
  EXPECT_EQ(logger.recs[0].code, vl::ErrCode::ReadFailed);
}

}  // namespace
