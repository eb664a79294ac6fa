// Effects application and view building, driven step by step on the test
// thread through the sampling thread's own state, with a real writer on a
// temporary folder. The order on disk is read back from inotify events.

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/alert_store.h"
#include "core/battery_history.h"
#include "core/fsx.h"
#include "core/machine_state.h"
#include "engine/engine.h"
#include "engine/sampler.h"
#include "support/sampler_rig.h"

namespace vl {
namespace {

using test::kWait;
using test::SamplerRig;

// Names of files in one folder as they were finished (closed after writing
// or renamed into place), first occurrence of each, ".tmp" files left out.
class WriteOrder {
 public:
  // The kernel reports only what happens after the watch is added, so construct this once the
  // set-up writes have drained. IN_NONBLOCK lets names() return when nothing is pending.
  explicit WriteOrder(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~WriteOrder() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // Names pile up in seen_, so a later call also returns the earlier ones. Call it after the
  // writer has drained, because it takes what is pending and does not wait for more.
  std::vector<std::string> names() {
    // Events are read in place through a cast, so the buffer needs the alignment of inotify_event.
    alignas(inotify_event) char buf[8192];
    for (;;) {
      const ssize_t n = read(fd_, buf, sizeof buf);
      // On a non-blocking descriptor an empty queue makes read return -1, which is the normal way
      // out of the loop.
      if (n <= 0) break;
      for (ssize_t off = 0; off < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
        // The name field is padded with NUL bytes up to len, so it is taken as a C string. An
        // event without a name has len 0.
        std::string name = ev->len ? std::string(ev->name) : std::string();
        // The size check keeps the subtraction from wrapping on short names.
        const bool tmp = name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
        if (!name.empty() && !tmp && std::find(seen_.begin(), seen_.end(), name) == seen_.end())
          seen_.push_back(name);
        // Records vary in length: the fixed header plus len bytes, padding included.
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    return seen_;
  }

 private:
  int fd_ = -1;
  std::vector<std::string> seen_;
};

// The rig with the companion status in the same folder as the other files,
// so one watch sees every write.
Sampler::Deps flatDeps(const SamplerRig& rig) {
  Sampler::Deps d = rig.deps();
  d.hubDir = rig.dir.path();
  return d;
}

AlertEvent openEvent(std::uint32_t id, std::int64_t t) {
  AlertEvent e;
  e.type = AlertEvent::kOpen;
  e.t = t;
  e.id = id;
  e.kind = AlertKind::CpuHot;
  e.severity = Severity::Check;
  e.evidence = "cpu=91.0";
  return e;
}

// One set of effects with something for each output the tests look at: two alert lines, one
// battery history row, the companion status, the machine state and one notification.
Effects fullEffects(std::int64_t now) {
  Effects fx;
  fx.events = {openEvent(1, now), openEvent(2, now)};
  DayPoint p;
  p.date = "2023-11-14";
  p.fullWh = 50;
  p.designWh = 58;
  p.cycles = 120;
  p.estimated = 0;
  fx.day = p;
  fx.hubDirty = true;
  fx.stateDirty = true;
  fx.stateUrgent = true;
  NotifyRequest n;
  n.kind = AlertKind::CpuHot;
  n.severity = 1;
  n.evidence = "cpu=91.0";
  fx.notifyRequests = {n};
  return fx;
}

// Counts newlines, so a last line without one is not counted.
std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(ApplyEffects, FilesWrittenInFixedOrderAndNotificationsAfterQueueing) {
  SamplerRig rig;
  auto shared = std::make_shared<Sampler::Shared>();
  Sampler::Deps d = flatDeps(rig);
  // The sink looks at the disk: nothing of these effects may have run yet,
  // since a task ahead of them holds the writer.
  auto gate = std::make_shared<std::promise<void>>();
  // A shared_future can be copied, which the job's stored lambda needs.
  std::shared_future<void> open = gate->get_future().share();
  std::string alertsPath = rig.alertsPath();
  // 99 matches no count the test could expect, so a sink that is never called fails the check
  // below.
  auto linesAtNotify = std::make_shared<std::size_t>(99);
  d.notifySink = [alertsPath, linesAtNotify](const NotifyRequest&) {
    *linesAtNotify = lineCount(test::readFile(alertsPath));
  };
  SampleLoop loop(shared, d, rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  // Start-up's own files must be finished before the watch begins, or they would appear in the
  // recorded order.
  ASSERT_TRUE(rig.writer->drain(kWait));

  WriteOrder order(rig.dir.path());
  ASSERT_TRUE(order.ok());
  // This task occupies the writer thread until the gate opens, so the file jobs from applyEffects
  // stay queued behind it.
  Writer::Job hold;
  hold.kind = Writer::Job::RunTask;
  hold.path = "(hold)";
  hold.run = [open] {
    open.wait();
    return true;
  };
  rig.writer->submit(hold);
  loop.applyEffects(fullEffects(rig.clock->nowUnix()));
  // Read while the writer is still held: the sink must have been called before applyEffects
  // returned, with both alert lines still waiting.
  EXPECT_EQ(*linesAtNotify, 2u);  // header lines only
  gate->set_value();
  ASSERT_TRUE(rig.writer->drain(kWait));

  // Two alert lines give one name here, since repeats are dropped.
  EXPECT_EQ(order.names(), (std::vector<std::string>{"canh-bao.csv", "pin.csv", "velmora.json", "may.ini"}));
  const std::string alerts = test::readFile(rig.alertsPath());
  // Two header lines plus two events.
  EXPECT_EQ(lineCount(alerts), 4u);
  EXPECT_NE(alerts.find(alertEventLine(openEvent(2, rig.clock->nowUnix()))), std::string::npos);
  EXPECT_NE(test::readFile(rig.historyPath()).find("2023-11-14,50.00"), std::string::npos);
  EXPECT_TRUE(fsx::exists(rig.dir.file("velmora.json")));
  EXPECT_EQ(rig.writer->health().totalFails, 0);
}

TEST(ApplyEffects, NewerAlertFileGetsNoLinesButTheRestIsWritten) {
  SamplerRig rig;
  const std::string newer = "# vl-canh-bao 2\n# t,sk,id,loai,cap,bang_chung\n";
  // Placed before startUp, which decides whether the alert file may be appended to.
  ASSERT_TRUE(fsx::writeAll(rig.alertsPath(), newer));
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, flatDeps(rig), rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  EXPECT_FALSE(loop.alertsWritable());
  loop.applyEffects(fullEffects(rig.clock->nowUnix()));
  ASSERT_TRUE(rig.writer->drain(kWait));
  // The file must stay byte for byte as it was; only the alert lines are skipped, not the other
  // outputs.
  EXPECT_EQ(test::readFile(rig.alertsPath()), newer);
  EXPECT_TRUE(fsx::exists(rig.historyPath()));
  EXPECT_TRUE(fsx::exists(rig.dir.file("velmora.json")));
  EXPECT_TRUE(fsx::exists(rig.machinePath()));
}

TEST(ApplyEffects, StateSavesWithinAMinuteAreHeldBackKeepingTheNewest) {
  SamplerRig rig;
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, rig.deps(), rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  // syncWriter is used instead of drain wherever a held-back write must stay held, because drain
  // would release it.
  ASSERT_TRUE(test::syncWriter(*rig.writer));
  rig.clock->advanceMs(61000);  // the start-up save is more than a minute old

  Effects save;
  save.stateDirty = true;
  loop.applyEffects(save);
  ASSERT_TRUE(test::syncWriter(*rig.writer));
  // The clock has not moved since the save, so this is the beat the file should carry.
  const std::int64_t firstBeat = rig.clock->nowUnix();
  KvFile kv(kMachineKvName, kMachineVersion);
  ASSERT_TRUE(kv.load(rig.machinePath()).ok());
  EXPECT_EQ(runFrom(kv).beat, firstBeat);

  // These saves come 10 s and 20 s after the one just written, both inside its minute.
  rig.clock->advanceMs(10000);
  loop.applyEffects(save);
  rig.clock->advanceMs(10000);
  loop.applyEffects(save);
  ASSERT_TRUE(test::syncWriter(*rig.writer));
  ASSERT_TRUE(kv.load(rig.machinePath()).ok());
  EXPECT_EQ(runFrom(kv).beat, firstBeat);  // held back

  ASSERT_TRUE(rig.writer->drain(kWait));  // releases the held write
  ASSERT_TRUE(kv.load(rig.machinePath()).ok());
  // The clock has stood still since the second held save, so its beat equals now. Had the first
  // one been kept, the beat would be 10 s older.
  EXPECT_EQ(runFrom(kv).beat, rig.clock->nowUnix());
}

TEST(PublishView, SequenceStaticFactsAndEngineFields) {
  SamplerRig rig;
  StaticInfo info;
  info.model = "Test Book";
  rig.script->setStaticInfo(info);
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, rig.deps(), rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());

  Snapshot s = test::batterySnapshot(rig.clock->nowUnix(), 70, true);
  Effects fx;
  fx.verdict.sentence = "Máy ổn.";
  // The same inputs are published twice, so a change of sequence number comes from publishing
  // itself.
  loop.publishView(s, &fx);
  loop.publishView(s, &fx);

  ASSERT_EQ(rig.views->count(), 2u);
  std::shared_ptr<const View> first = rig.views->at(0);
  std::shared_ptr<const View> second = rig.views->at(1);
  EXPECT_EQ(first->seq, 1);
  EXPECT_EQ(second->seq, 2);
  ASSERT_NE(first->staticInfo, nullptr);
  EXPECT_TRUE(first->staticInfo->hasBattery);
  EXPECT_EQ(first->staticInfo->model, "Test Book");
  // This compares pointers, not contents: both views must share the same object.
  EXPECT_EQ(first->staticInfo, second->staticInfo);  // one copy per run
  EXPECT_EQ(first->verdict.sentence, "Máy ổn.");
  EXPECT_EQ(first->producedAtMs, rig.clock->steadyMs());
  // Also a pointer comparison: the shared state holds the very view that was handed to the sink
  // last.
  EXPECT_EQ(shared->latest, second);
}

TEST(PublishView, AppListsComeFromTheEngineAndTopFiveIsItsHead) {
  SamplerRig rig;
  Snapshot s = test::snapshotAt(rig.clock->nowUnix());
  s.parts = kPartsFull;
  // Eight processes with rising load, 10 to 17 percent, are more than the short list can hold.
  for (int i = 0; i < 8; ++i) {
    ProcSample p;
    p.pid = 5000 + i;
    p.name = "app" + std::to_string(i);
    p.cpuPercent = 10 + i;
    p.memBytes = 100000000;
    s.processes.push_back(p);
  }
  rig.script->pushSnapshot(s, true);
  Sampler sampler(rig.deps(), rig.viewSink());
  sampler.start(Config());
  ASSERT_TRUE(rig.views->waitFor(1));
  // Stopping the thread first means no further view can arrive while the last one is examined.
  EXPECT_TRUE(sampler.stop(kWait));
  std::shared_ptr<const View> v = rig.views->last();
  // An empty list would let the comparison loop below pass without checking anything.
  ASSERT_FALSE(v->topApps.empty());
  ASSERT_EQ(v->top5.size(), std::min<std::size_t>(5, v->topApps.size()));
  for (std::size_t i = 0; i < v->top5.size(); ++i) EXPECT_EQ(v->top5[i].name, v->topApps[i].name);
}

TEST(PublishView, WithoutAnEngineListsStayEmptyAndEffectsAreNotApplied) {
  SamplerRig rig;
  Sampler::Deps d = rig.deps();
  // With persist off the loop has no engine, and the same full effects as above must leave no
  // trace.
  d.persist = false;
  auto shared = std::make_shared<Sampler::Shared>();
  SampleLoop loop(shared, d, rig.viewSink(), Config());
  ASSERT_TRUE(loop.startUp());
  EXPECT_EQ(loop.engine(), nullptr);
  loop.applyEffects(fullEffects(rig.clock->nowUnix()));
  // Draining first makes sure a job queued by mistake would already show up in the count.
  ASSERT_TRUE(rig.writer->drain(kWait));
  EXPECT_EQ(rig.writer->writes(), 0);
  EXPECT_TRUE(rig.notes->all().empty());

  // A full loop turn takes the sample and publishes it without effects.
  ASSERT_TRUE(loop.turn());
  ASSERT_EQ(rig.views->count(), 1u);
  std::shared_ptr<const View> v = rig.views->last();
  // Still 1, so the applyEffects call above did not publish a view.
  EXPECT_EQ(v->seq, 1);
  EXPECT_TRUE(v->topApps.empty());
  EXPECT_TRUE(v->activeAlerts.empty());
  EXPECT_TRUE(v->recentAlerts.empty());
  EXPECT_TRUE(v->verdict.sentence.empty());
  EXPECT_EQ(v->calibration.fullSince, -1);
  EXPECT_FALSE(fsx::exists(rig.machinePath()));
}

}  // namespace
}  // namespace vl
