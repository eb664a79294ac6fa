// The sampling thread driven through its dependencies: the scripted reader,
// a hand-set clock, a real writer on a temporary folder and recording sinks.
// The loop waits at most a second of real time, and tests wake it at once
// with a command it ignores after moving the clock.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/alert_store.h"
#include "core/battery_history.h"
#include "core/fsx.h"
#include "core/machine_state.h"
#include "engine/engine.h"
#include "engine/sample_interval.h"
#include "engine/sampler.h"
#include "fakes/fake_http.h"
#include "support/bad_files.h"
#include "support/sampler_rig.h"

namespace vl {
namespace {

using namespace std::chrono_literals;
using test::kWait;
using test::SamplerRig;

// Moves the clock, wakes the thread and waits for the n-th view.
std::shared_ptr<const View> stepTo(SamplerRig& rig, Sampler& s, std::int64_t ms, std::size_t n) {
  rig.clock->advanceMs(ms);
  test::poke(s);
  if (!rig.views->waitFor(n)) return nullptr;
  return rig.views->at(n - 1);
}

TEST(SamplerSchedule, FirstSampleFullThenLightUntilFullPeriodLessSlack) {
  SamplerRig rig;
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  // Shown at the medium level: every 2 s, the process list from 5.8 s on.
  for (std::size_t n = 2; n <= 5; ++n) ASSERT_TRUE(stepTo(rig, s, 2000, n));
  EXPECT_EQ(rig.script->partsSeen(),
            (std::vector<std::uint8_t>{kPartsFull, kPartsLight, kPartsLight, kPartsFull, kPartsLight}));
  EXPECT_EQ(s.currentIntervalMs(), 2000);
  EXPECT_TRUE(s.stop(kWait));
}

TEST(SamplerSchedule, VisibilityCommands) {
  SamplerRig rig;
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));

  // Already visible: still a full sample at once, without moving the clock.
  Command show;
  show.kind = Command::SetVisible;
  show.flag = true;
  s.post(show);
  ASSERT_TRUE(rig.views->waitFor(2));
  EXPECT_EQ(rig.script->partsSeen().back(), kPartsFull);

  // Hiding never samples; two republishes in later turns prove the turn of
  // the hide command went by without a read.
  Command hide;
  hide.kind = Command::SetVisible;
  hide.flag = false;
  s.post(hide);
  Command seen;
  seen.kind = Command::MarkAlertsSeen;
  s.post(seen);
  ASSERT_TRUE(rig.views->waitFor(3));
  s.post(seen);
  ASSERT_TRUE(rig.views->waitFor(4));
  EXPECT_EQ(rig.script->reads(), 2);
  EXPECT_EQ(s.currentIntervalMs(), 30000);

  // Resample asks for a full one at once.
  Command again;
  again.kind = Command::Resample;
  s.post(again);
  ASSERT_TRUE(rig.views->waitFor(5));
  EXPECT_EQ(rig.script->reads(), 3);
  EXPECT_EQ(rig.script->partsSeen().back(), kPartsFull);
  EXPECT_TRUE(s.stop(kWait));
}

TEST(SamplerSchedule, IntervalOverrideMakesEverySampleFull) {
  SamplerRig rig;
  Sampler::Deps d = rig.deps();
  d.visibleIntervalMs = 500;
  Sampler s(d, rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  for (std::size_t n = 2; n <= 4; ++n) ASSERT_TRUE(stepTo(rig, s, 500, n));
  for (std::uint8_t p : rig.script->partsSeen()) EXPECT_EQ(p, kPartsFull);
  EXPECT_EQ(s.currentIntervalMs(), 500);
  EXPECT_TRUE(s.stop(kWait));
}

TEST(SamplerFailures, ThirdFailureInARowHaltsAndEndsTheThread) {
  SamplerRig rig;
  rig.script->pushThrow();
  rig.script->pushThrow();
  rig.script->pushSnapshot(test::snapshotAt(rig.clock->nowUnix()));
  for (int i = 0; i < 3; ++i) rig.script->pushThrow();
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  // A failed read publishes nothing to wait for, and the clock may move
  // before the thread has taken its time after the read; so keep moving it
  // until the next read happened.
  for (int i = 1; i <= 6 && !s.ended(); ++i) {
    for (int tries = 0; tries < 200 && rig.script->reads() < i && !s.ended(); ++tries) {
      rig.clock->advanceMs(2000);
      test::poke(s);
      rig.script->waitForReads(i, 50ms);
    }
  }
  ASSERT_TRUE(s.waitEnded(kWait));
  EXPECT_EQ(rig.script->reads(), 6);
  // One view only, from the good read, counting the two failures before it.
  ASSERT_EQ(rig.views->count(), 1u);
  EXPECT_EQ(rig.views->last()->stats.failedSamples, 2);
  EXPECT_FALSE(rig.views->last()->stats.halted);
  EXPECT_TRUE(rig.logger->has("sampler", "halted"));
  // The end is signalled after the reader is gone.
  EXPECT_TRUE(rig.script->destroyed());
  EXPECT_TRUE(s.stop(kWait));
}

TEST(SamplerFailures, SlowReadCountsOnlyAboveTwoSeconds) {
  struct Case {
    std::int64_t readMs;
    std::int32_t slow;
  };
  for (const Case& c : {Case{2000, 0}, Case{2001, 1}}) {
    SCOPED_TRACE(c.readMs);
    SamplerRig rig;
    rig.script->close();
    Sampler s(rig.deps(), rig.viewSink());
    s.start(Config());
    ASSERT_TRUE(rig.script->waitUntilBlocked());
    rig.clock->advanceMs(c.readMs);
    rig.script->open();
    ASSERT_TRUE(rig.views->waitFor(1));
    EXPECT_EQ(rig.views->last()->stats.slowSamples, c.slow);
    EXPECT_EQ(rig.views->last()->stats.lastSampleAtMs, rig.clock->steadyMs());
    EXPECT_TRUE(s.stop(kWait));
  }
}

TEST(SamplerStop, ReadBlockingPastTheTimeoutIsAbandonedSafely) {
  auto rig = std::make_unique<SamplerRig>();
  std::shared_ptr<test::ReaderScript> script = rig->script;
  std::shared_ptr<test::ViewLog> views = rig->views;
  std::weak_ptr<Writer> writerSeen = rig->writer;
  auto s = std::make_unique<Sampler>(rig->deps(), rig->viewSink());
  s->start(Config());
  ASSERT_TRUE(views->waitFor(1));

  script->close();
  rig->clock->advanceMs(2000);
  test::poke(*s);
  ASSERT_TRUE(script->waitUntilBlocked());
  EXPECT_FALSE(s->stop(50ms));

  // Everything the test held goes away while the read is still blocked;
  // the thread keeps its own shares of the writer and the clock.
  s.reset();
  rig->writer.reset();
  rig->clock.reset();
  EXPECT_FALSE(writerSeen.expired());
  script->open();
  for (int i = 0; i < 100 && !writerSeen.expired(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(writerSeen.expired());
  EXPECT_TRUE(script->destroyed());
  EXPECT_EQ(views->count(), 1u);  // nothing published after the read
}

TEST(SamplerStop, AbandonedDuringStartUpQueuesNoWrites) {
  SamplerRig rig;
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> gate = release->get_future().share();
  auto entered = std::make_shared<std::atomic<bool>>(false);
  Sampler::Deps d = rig.deps();
  auto script = rig.script;
  d.readerFactory = [gate, entered, script]() -> std::unique_ptr<Reader> {
    entered->store(true);
    gate.wait();
    return std::make_unique<test::ScriptedReader>(script);
  };
  Sampler s(d, rig.viewSink());
  s.start(Config());
  while (!entered->load()) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(s.stop(20ms));
  release->set_value();
  ASSERT_TRUE(s.waitEnded(kWait));
  ASSERT_TRUE(test::syncWriter(*rig.writer));
  EXPECT_FALSE(fsx::exists(rig.machinePath()));
  EXPECT_FALSE(fsx::exists(rig.alertsPath()));
  EXPECT_EQ(rig.views->count(), 0u);
}

TEST(SamplerCommands, MarkAlertsSeenRepublishesTheLastSample) {
  SamplerRig rig;
  {
    AlertStore store;
    store.path = rig.alertsPath();
    store.load();
    ASSERT_NE(store.open(rig.clock->nowUnix() - 100, AlertKind::CpuHot, Severity::Check, "cpu=91.0"), 0u);
  }
  Snapshot first = test::batterySnapshot(rig.clock->nowUnix(), 80, true);
  rig.script->pushSnapshot(first);
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  std::shared_ptr<const View> before = rig.views->at(0);
  ASSERT_EQ(before->activeAlerts.size(), 1u);
  EXPECT_FALSE(before->activeAlerts[0].seen);

  Command seen;
  seen.kind = Command::MarkAlertsSeen;
  s.post(seen);
  ASSERT_TRUE(rig.views->waitFor(2));
  std::shared_ptr<const View> after = rig.views->at(1);
  EXPECT_EQ(after->seq, before->seq + 1);
  EXPECT_EQ(after->snapshot.battery.percent.value, before->snapshot.battery.percent.value);
  EXPECT_EQ(after->verdict.sentence, before->verdict.sentence);
  EXPECT_EQ(after->verdict.level, before->verdict.level);
  ASSERT_EQ(after->activeAlerts.size(), 1u);
  EXPECT_TRUE(after->activeAlerts[0].seen);
  EXPECT_EQ(rig.script->reads(), 1);

  EXPECT_TRUE(s.stop(kWait));
}

// The minute step, driven turn by turn without a reader (so no sample writes
// anything): the engine's timer effects save the state with the heartbeat of
// the moment, and the companion status is pushed, exactly 60 s after start.
TEST(SamplerTimer, MinuteStepSavesTheHeartbeatAndPushesTheStatus) {
  SamplerRig rig;
  Sampler::Deps d = rig.deps();
  d.readerFactory = []() -> std::unique_ptr<Reader> { throw std::runtime_error("no reader"); };
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, d, rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  ASSERT_TRUE(rig.writer->drain(kWait));
  const std::int64_t startBeat = shared->run.beat;
  EXPECT_FALSE(fsx::exists(rig.hubFile()));
  auto beatOnDisk = [&] {
    KvFile kv(kMachineKvName, kMachineVersion);
    kv.load(rig.machinePath());
    return runFrom(kv).beat;
  };

  rig.clock->advanceMs(59999);
  ASSERT_TRUE(loop.turn());
  const std::int32_t before = rig.writer->writes();
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(rig.writer->writes(), before);  // nothing due yet
  EXPECT_EQ(beatOnDisk(), startBeat);

  rig.clock->advanceMs(1);
  ASSERT_TRUE(loop.turn());
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(rig.writer->writes(), before + 2);  // the state save and the status task
  EXPECT_EQ(shared->run.beat, rig.clock->nowUnix());
  EXPECT_GT(shared->run.beat, startBeat);
  EXPECT_EQ(beatOnDisk(), rig.clock->nowUnix());
  EXPECT_TRUE(fsx::exists(rig.hubFile()));

  // The next step is a minute after this one, not after the start.
  rig.clock->advanceMs(59999);
  ASSERT_TRUE(loop.turn());
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(rig.writer->writes(), before + 2);
  rig.clock->advanceMs(1);
  ASSERT_TRUE(loop.turn());
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(beatOnDisk(), rig.clock->nowUnix());
}

// A day's point meets a damaged history whose fresh copy cannot be written:
// the task reports the failure, each minute step tries again (the view
// names the file once three attempts failed in a row), and once the way is
// clear the rows and the day are written, with no further attempt after.
TEST(SamplerTimer, HistoryRowsAFailedWriteLeftAreRetriedEachMinute) {
  SamplerRig rig;
  Sampler::Deps d = rig.deps();
  d.readerFactory = []() -> std::unique_ptr<Reader> { throw std::runtime_error("no reader"); };
  const std::string header = "# vl-pin 2\n# ngay,day_wh,thiet_ke_wh,chu_ky,uoc_tinh\n";
  const std::string good = header + "2023-11-13,50.00,58.000,119,0\n";
  ASSERT_TRUE(fsx::writeAll(rig.historyPath(), good + "rubbish\n"));
  // A folder named like the temporary file makes the atomic write fail.
  const std::string block = rig.historyPath() + ".tmp";
  ASSERT_TRUE(fsx::makeDirs(block + "/x"));
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, d, rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  ASSERT_TRUE(rig.writer->drain(kWait));

  Effects fx;
  DayPoint p;
  p.date = "2023-11-14";
  p.fullWh = 50;
  p.designWh = 58;
  p.cycles = 120;
  p.estimated = 0;
  fx.day = p;
  loop.applyEffects(fx);
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_FALSE(fsx::exists(rig.historyPath()));
  EXPECT_EQ(rig.writer->healthOf(rig.historyPath()).consecutiveFails, 1);

  for (int minute = 1; minute <= 2; ++minute) {
    rig.clock->advanceMs(60000);
    ASSERT_TRUE(loop.turn());
    ASSERT_TRUE(rig.writer->drain(kWait));
  }
  EXPECT_EQ(rig.writer->healthOf(rig.historyPath()).consecutiveFails, 3);
  loop.publishView(test::snapshotAt(rig.clock->nowUnix()), nullptr);
  ASSERT_NE(rig.views->last(), nullptr);
  EXPECT_EQ(rig.views->last()->failingFiles, std::vector<std::string>{"pin.csv"});

  ASSERT_TRUE(fsx::removeDir(block + "/x"));
  ASSERT_TRUE(fsx::removeDir(block));
  rig.clock->advanceMs(60000);
  ASSERT_TRUE(loop.turn());
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(test::readFile(rig.historyPath()), good + "2023-11-14,50.00,58.000,120,0\n");
  EXPECT_EQ(rig.writer->healthOf(rig.historyPath()).consecutiveFails, 0);

  const std::int32_t before = rig.writer->writes();
  rig.clock->advanceMs(60000);
  ASSERT_TRUE(loop.turn());
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(rig.writer->writes(), before + 2);  // the state save and the status task only
  loop.publishView(test::snapshotAt(rig.clock->nowUnix()), nullptr);
  EXPECT_TRUE(rig.views->last()->failingFiles.empty());
}

// While hidden, the process list comes with a sample once the hidden
// full-sample period less 200 ms (59.8 s at the medium level) has passed
// since the last full one; the shown period (5.8 s) no longer counts.
TEST(SamplerSchedule, HiddenFullSamplePeriod) {
  struct Case {
    std::int64_t afterMs;  // since the last full sample
    std::uint8_t parts;
  } cases[] = {{2000, kPartsLight}, {30000, kPartsLight}, {59799, kPartsLight}, {59800, kPartsFull}};
  for (const Case& c : cases) {
    SamplerRig rig;
    auto shared = std::make_shared<Sampler::Shared>();
    SampleLoop loop(shared, rig.deps(), rig.viewSink(), Config());
    ASSERT_TRUE(loop.startUp());
    ASSERT_TRUE(loop.turn());  // the first sample, full
    ASSERT_EQ(rig.script->partsSeen(), (std::vector<std::uint8_t>{kPartsFull}));
    Command hide;
    hide.kind = Command::SetVisible;
    hide.flag = false;
    shared->mailbox.post(hide);
    rig.clock->advanceMs(c.afterMs);
    ASSERT_TRUE(loop.turn());
    EXPECT_EQ(rig.script->partsSeen(), (std::vector<std::uint8_t>{kPartsFull, c.parts})) << c.afterMs;
  }
}

// CalibrationStart is handled and dropped: no view, no change, no write.
TEST(SamplerCommands, CalibrationStartChangesAndPublishesNothing) {
  SamplerRig rig;
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, rig.deps(), rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  ASSERT_TRUE(loop.turn());
  ASSERT_EQ(rig.views->count(), 1u);
  ASSERT_TRUE(rig.writer->drain(kWait));
  const std::int32_t writes = rig.writer->writes();
  const std::shared_ptr<const View> latest = shared->latest;

  Command start;
  start.kind = Command::CalibrationStart;
  shared->mailbox.post(start);
  ASSERT_TRUE(loop.turn());
  EXPECT_EQ(shared->mailbox.size(), 0u);  // it was taken and handled
  EXPECT_EQ(rig.views->count(), 1u);
  EXPECT_EQ(shared->latest, latest);
  EXPECT_EQ(loop.engine()->calibration().step, calstep::Idle);
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(rig.writer->writes(), writes);
}

TEST(SamplerCommands, ApplyConfigChangesTheInterval) {
  SamplerRig rig;
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  Command apply;
  apply.kind = Command::ApplyConfig;
  apply.config.sampleLevel = "eco";
  s.post(apply);
  // A config change republishes, so the view shows it was handled.
  ASSERT_TRUE(rig.views->waitFor(2));
  EXPECT_EQ(s.currentIntervalMs(), intervalInForceMs(apply.config, true, 0, 0, nullptr));
  EXPECT_NE(s.currentIntervalMs(), 2000);
  EXPECT_TRUE(s.stop(kWait));
}

TEST(SamplerState, MachineStateSavedAtStartAndCleanExitMarked) {
  SamplerRig rig;
  rig.clock->setBoot(1699990000);
  Sampler s(rig.deps(), rig.viewSink());
  // Before the thread restored the state, the mark does nothing.
  s.markCleanExit();
  ASSERT_TRUE(test::syncWriter(*rig.writer));
  EXPECT_FALSE(fsx::exists(rig.machinePath()));

  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  ASSERT_TRUE(test::syncWriter(*rig.writer));
  KvFile kv(kMachineKvName, kMachineVersion);
  ASSERT_TRUE(kv.load(rig.machinePath()).ok());
  RunInfo run = runFrom(kv);
  EXPECT_TRUE(run.present);
  EXPECT_FALSE(run.clean);
  EXPECT_EQ(run.start, rig.clock->nowUnix());
  EXPECT_EQ(run.boot, 1699990000);
  // The alert file gets its header when missing.
  EXPECT_EQ(test::readFile(rig.alertsPath()), alertFileHeader());

  rig.clock->advanceMs(5000);
  s.markCleanExit();
  ASSERT_TRUE(test::syncWriter(*rig.writer));
  ASSERT_TRUE(kv.load(rig.machinePath()).ok());
  run = runFrom(kv);
  EXPECT_TRUE(run.clean);
  EXPECT_EQ(run.beat, rig.clock->nowUnix());
  EXPECT_TRUE(s.stop(kWait));
}

// What cannot be read is kept and never written this run; the reason is
// logged and the views say so.
TEST(SamplerState, UnreadableMachineFileIsKeptAndReported) {
  for (const test::UnreadableCase& c : test::unreadableCases()) {
    SCOPED_TRACE(c.name);
    SamplerRig rig;
    std::string skip;
    if (!test::placeUnreadable(c.kind, rig.machinePath(), "# vl-may 1\nrun.clean=1\n", skip)) {
      ASSERT_FALSE(skip.empty());
      std::printf("skipped: %s\n", skip.c_str());
      continue;
    }
    const std::string before = test::kindAt(rig.machinePath());
    Sampler s(rig.deps(), rig.viewSink());
    s.start(Config());
    ASSERT_TRUE(rig.views->waitFor(1));
    EXPECT_TRUE(s.latest()->machineFileUnreadable);
    EXPECT_FALSE(s.latest()->machineFileKeptDamaged);
    EXPECT_FALSE(s.latest()->alertFileUnreadable);
    s.markCleanExit();
    EXPECT_TRUE(s.stop(kWait));
    ASSERT_TRUE(rig.writer->drain(kWait));
    EXPECT_EQ(test::kindAt(rig.machinePath()), before);
    EXPECT_FALSE(fsx::exists(rig.machinePath() + ".bad"));
    EXPECT_TRUE(rig.logger->has("may.ini", "not written this run"));
    test::restoreAccess(rig.machinePath());
  }
}

// Damaged files whose copy cannot be moved aside (a full folder stands
// where it goes) are kept, and the views tell them from unreadable ones.
TEST(SamplerState, DamagedFilesThatCannotBeSetAsideAreKeptAndToldApart) {
  SamplerRig rig;
  const std::string machine = "# vl-may 1\nbat.drift=1\nno equals sign\n";
  const std::string alerts = "no line feed at all";
  ASSERT_TRUE(fsx::writeAll(rig.machinePath(), machine));
  ASSERT_TRUE(fsx::writeAll(rig.alertsPath(), alerts));
  ASSERT_TRUE(fsx::makeDirs(rig.machinePath() + ".bad/full"));
  ASSERT_TRUE(fsx::makeDirs(rig.alertsPath() + ".bad/full"));
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  EXPECT_TRUE(s.latest()->machineFileUnreadable);
  EXPECT_TRUE(s.latest()->machineFileKeptDamaged);
  EXPECT_TRUE(s.latest()->alertFileUnreadable);
  EXPECT_TRUE(s.latest()->alertFileKeptDamaged);
  EXPECT_TRUE(s.latest()->drift);  // what could be read still counts
  EXPECT_TRUE(s.stop(kWait));
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(test::readFile(rig.machinePath()), machine);
  EXPECT_EQ(test::readFile(rig.alertsPath()), alerts);
}

// Over the size limit: set aside whole, and this run's record is saved in a
// fresh file, so nothing stops saving.
TEST(SamplerState, OversizedMachineFileIsSetAsideAndSavingResumes) {
  SamplerRig rig;
  std::string big = "# vl-may 1\n";
  while (big.size() <= KvFile::kMaxBytes) big += "pad=xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n";
  ASSERT_TRUE(fsx::writeAll(rig.machinePath(), big));
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  EXPECT_FALSE(s.latest()->machineFileUnreadable);
  s.markCleanExit();
  EXPECT_TRUE(s.stop(kWait));
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_TRUE(test::readFile(rig.machinePath() + ".bad") == big);
  KvFile kv(kMachineKvName, kMachineVersion);
  ASSERT_TRUE(kv.load(rig.machinePath()).ok());
  EXPECT_TRUE(runFrom(kv).clean);
  EXPECT_FALSE(kv.has("pad"));
  EXPECT_TRUE(rig.logger->has("may.ini", "set aside"));
}

// The alert history likewise: kept when unreadable (and no line added),
// set aside when too large (and a fresh file begins with its header).
TEST(SamplerState, AlertFileUnreadableOrOversized) {
  {
    SamplerRig rig;
    ASSERT_EQ(::mkfifo(rig.alertsPath().c_str(), 0600), 0);
    Sampler s(rig.deps(), rig.viewSink());
    s.start(Config());
    ASSERT_TRUE(rig.views->waitFor(1));
    EXPECT_TRUE(s.latest()->alertFileUnreadable);
    EXPECT_TRUE(s.stop(kWait));
    ASSERT_TRUE(rig.writer->drain(kWait));
    EXPECT_EQ(test::kindAt(rig.alertsPath()), "fifo");
    EXPECT_TRUE(rig.logger->has("canh-bao.csv", "not written this run"));
  }
  {
    SamplerRig rig;
    ASSERT_TRUE(fsx::writeAll(rig.alertsPath(), alertFileHeader()));
    ASSERT_EQ(::truncate(rig.alertsPath().c_str(), static_cast<off_t>(kAlertFileMaxBytes) + 1), 0);
    Sampler s(rig.deps(), rig.viewSink());
    s.start(Config());
    ASSERT_TRUE(rig.views->waitFor(1));
    EXPECT_FALSE(s.latest()->alertFileUnreadable);
    EXPECT_TRUE(s.stop(kWait));
    ASSERT_TRUE(rig.writer->drain(kWait));
    EXPECT_EQ(test::readFile(rig.alertsPath()), alertFileHeader());
    EXPECT_EQ(fsx::fileSize(rig.alertsPath() + ".bad"), static_cast<std::int64_t>(kAlertFileMaxBytes) + 1);
  }
}

TEST(SamplerNoReader, ServesCommandsAndWaitsAFullSecond) {
  SamplerRig rig;
  Sampler::Deps d = rig.deps();
  d.readerFactory = []() -> std::unique_ptr<Reader> { throw std::runtime_error("no reader"); };
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, d, rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  EXPECT_FALSE(loop.hasReader());
  EXPECT_EQ(loop.waitTime(), 1000ms);

  // Commands are still served; without a sample nothing is published.
  Command seen;
  seen.kind = Command::MarkAlertsSeen;
  shared->mailbox.post(seen);
  EXPECT_TRUE(loop.turn());
  EXPECT_EQ(rig.views->count(), 0u);
  EXPECT_EQ(shared->latest, nullptr);
}

TEST(SamplerNoReader, StaticInfoFailureGivesDefaults) {
  SamplerRig rig;
  rig.script->setStaticInfoThrows(true);
  Sampler s(rig.deps(), rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  ASSERT_NE(rig.views->last()->staticInfo, nullptr);
  EXPECT_FALSE(rig.views->last()->staticInfo->cpuName.has());
  EXPECT_TRUE(s.stop(kWait));
}

TEST(SamplerUpdates, AutomaticCheckSkippedOnLowBatteryManualNot) {
  SamplerRig rig;
  auto http = std::make_shared<test::FakeHttp>();
  Sampler::Deps d = rig.deps();
  d.http = http;
  d.checkUpdates = true;
  rig.script->setFallback(test::batterySnapshot(rig.clock->nowUnix(), 15, false));
  Sampler s(d, rig.viewSink());
  s.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));

  // A day and two minutes later the first automatic check is due; two timer
  // steps go by on 15 % battery power without it.
  for (int i = 0; i < 3; ++i) {
    rig.clock->advanceMs(i == 0 ? 86400000 : 61000);
    const std::size_t n = rig.views->count() + 1;
    test::poke(s);
    ASSERT_TRUE(rig.views->waitFor(n));
  }
  EXPECT_TRUE(http->calls().empty());

  Command now;
  now.kind = Command::CheckUpdateNow;
  std::size_t n = rig.views->count() + 1;
  s.post(now);
  ASSERT_TRUE(rig.views->waitFor(n));
  EXPECT_EQ(http->calls().size(), 1u);

  // The failed manual check put the next automatic one an hour off. On
  // external power it runs at the first timer step after that which follows
  // a sample showing the adapter.
  rig.script->setFallback(test::batterySnapshot(rig.clock->nowUnix(), 15, true));
  rig.clock->advanceMs(3661000);
  n = rig.views->count() + 1;
  test::poke(s);
  ASSERT_TRUE(rig.views->waitFor(n));
  EXPECT_EQ(http->calls().size(), 1u);
  rig.clock->advanceMs(61000);
  n = rig.views->count() + 1;
  test::poke(s);
  ASSERT_TRUE(rig.views->waitFor(n));
  EXPECT_EQ(http->calls().size(), 2u);
  EXPECT_TRUE(s.stop(kWait));
}

}  // namespace
}  // namespace vl
