// The runtime end to end: the sampler and the writer wired exactly as the
// service wires them (same dependencies, same files under HOME), with only
// the reader factory replaced by a scripted reader. Scripted hot, disk-full
// and battery sequences, then a clean stop, and the files they leave.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/alert_store.h"
#include "core/battery_history.h"
#include "core/clock.h"
#include "core/fsx.h"
#include "core/kv_file.h"
#include "core/machine_state.h"
#include "engine/hub_channel.h"
#include "engine/sampler.h"
#include "engine/service.h"
#include "fakes/scripted_reader.h"
#include "support/sampler_rig.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

using test::kWait;

Snapshot machine(double cpuC, double diskFreeShare, bool battery, double fullWh) {
  Snapshot s = test::snapshotAt(systemClock().nowUnix());
  s.thermal.cpuC = Reading<double>::of(cpuC, Source::CpuSensor);
  s.load.cpuPercent = Reading<double>::of(20, Source::OsCounters);
  s.load.ramUsed = Reading<std::uint64_t>::of(4000000000ull, Source::OsCounters);
  s.load.ramTotal = Reading<std::uint64_t>::of(16000000000ull, Source::OsCounters);
  s.load.diskTotal = Reading<std::uint64_t>::of(500000000000ull, Source::StorageProperties);
  s.load.diskFree = Reading<std::uint64_t>::of(
      static_cast<std::uint64_t>(500000000000.0 * diskFreeShare), Source::StorageProperties);
  if (battery) {
    s.battery.present = true;
    s.battery.percent = Reading<double>::of(80, Source::BatteryGauge);
    s.battery.onAc = Reading<bool>::of(true, Source::BatteryGauge);
    s.battery.charging = Reading<bool>::of(false, Source::BatteryGauge);
    s.battery.fullWh = Reading<double>::of(fullWh, Source::BatteryGauge);
    s.battery.designWh = Reading<double>::of(58, Source::BatteryGauge);
    s.battery.cycles = Reading<std::int32_t>::of(412, Source::BatteryGauge);
  }
  finalizeSnapshot(s, 0);
  return s;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("HOME");
    oldHome_ = old ? old : "";
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override { setenv("HOME", oldHome_.c_str(), 1); }

  // One run of the runtime as the service builds it.
  struct Run {
    std::shared_ptr<Writer> writer = std::make_shared<Writer>(systemClock());
    std::shared_ptr<test::ReaderScript> script = std::make_shared<test::ReaderScript>();
    std::shared_ptr<test::ViewLog> views = std::make_shared<test::ViewLog>();
    std::shared_ptr<test::NotifyLog> notes = std::make_shared<test::NotifyLog>();
    std::unique_ptr<Sampler> sampler;

    Run() {
      Sampler::Deps deps = serviceDeps(writer, nullptr);
      auto s = script;
      deps.readerFactory = [s]() -> std::unique_ptr<Reader> { return std::make_unique<test::ScriptedReader>(s); };
      auto n = notes;
      deps.notifySink = [n](const NotifyRequest& r) { n->add(r); };
      auto v = views;
      sampler = std::make_unique<Sampler>(deps, [v](std::shared_ptr<const View> view) { v->add(std::move(view)); });
    }
    ~Run() { script->open(); }

    // Queues the snapshot as the next read and has it taken at once.
    std::shared_ptr<const View> feed(const Snapshot& s) {
      script->pushSnapshot(s);
      const std::size_t n = views->count() + 1;
      Command c;
      c.kind = Command::Resample;
      sampler->post(c);
      return views->waitFor(n) ? views->at(n - 1) : nullptr;
    }
    // As at application quit: the clean-exit mark, the sampler's stop, the drain.
    void quit() {
      sampler->markCleanExit();
      EXPECT_TRUE(sampler->stop(std::chrono::milliseconds(1500)));
      EXPECT_TRUE(writer->drain(std::chrono::milliseconds(2000)));
    }
  };

  std::string file(const std::string& name) const { return fsx::join(dataDir(), name); }

  test::TempDir home_;
  std::string oldHome_;
};

TEST_F(EndToEnd, HotDiskFullAndBatteryThenCleanStop) {
  Config config;
  config.lang = "vi";
  {
    Run run;
    run.script->setFallback(machine(55, 0.5, true, 50));
    run.sampler->start(config);
    ASSERT_TRUE(run.views->waitFor(1));

    // Hot: one sample at 96 °C opens a serious alert and asks for a notice.
    std::shared_ptr<const View> hot = run.feed(machine(96, 0.5, true, 50));
    ASSERT_NE(hot, nullptr);
    EXPECT_EQ(hot->verdict.level, Level::Hot);
    ASSERT_FALSE(hot->activeAlerts.empty());
    EXPECT_EQ(hot->activeAlerts[0].kind, AlertKind::CpuHot);
    ASSERT_FALSE(run.notes->all().empty());
    EXPECT_EQ(run.notes->all()[0].kind, AlertKind::CpuHot);
    // Cooling: five samples below the keep mark close it.
    std::shared_ptr<const View> cool;
    for (int i = 0; i < 5; ++i) cool = run.feed(machine(50, 0.5, true, 50));
    ASSERT_NE(cool, nullptr);
    EXPECT_TRUE(cool->activeAlerts.empty());

    // Disk full: 3 % free.
    std::shared_ptr<const View> full = run.feed(machine(50, 0.03, true, 50));
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->activeAlerts.size(), 1u);
    EXPECT_EQ(full->activeAlerts[0].kind, AlertKind::DiskFull);

    // Worn battery: 35 of 58 Wh.
    std::shared_ptr<const View> worn = run.feed(machine(50, 0.03, true, 35));
    ASSERT_NE(worn, nullptr);
    EXPECT_TRUE(worn->staticInfo->hasBattery);
    run.quit();
    EXPECT_EQ(run.writer->health().totalFails, 0);
  }

  // "canh-bao.csv": the header, the hot alert opened and closed, the disk
  // and battery alerts opened.
  AlertStore alerts;
  alerts.path = file("canh-bao.csv");
  alerts.load();
  EXPECT_EQ(alerts.version, 1);
  EXPECT_EQ(alerts.badLines, 0);
  EXPECT_FALSE(alerts.damagedTail);
  bool hotClosed = false, diskOpen = false, wornOpen = false;
  for (const Alert& a : alerts.alerts) {
    if (a.kind == AlertKind::CpuHot && !a.isOpen()) hotClosed = true;
    if (a.kind == AlertKind::DiskFull && a.isOpen()) diskOpen = true;
    if (a.kind == AlertKind::BatteryWorn && a.isOpen()) wornOpen = true;
  }
  EXPECT_TRUE(hotClosed);
  EXPECT_TRUE(diskOpen);
  EXPECT_TRUE(wornOpen);

  // "pin.csv": today's point, the first of the day (50 Wh) winning.
  History history;
  history.path = file("pin.csv");
  const HistoryData days = history.loadData();
  ASSERT_EQ(days.points.size(), 1u);
  EXPECT_EQ(days.points[0].date, systemClock().local(systemClock().nowUnix()).dateIso());
  EXPECT_DOUBLE_EQ(days.points[0].fullWh, 50);
  EXPECT_DOUBLE_EQ(days.points[0].designWh, 58);

  // "may.ini": this run, ended cleanly.
  KvFile may(kMachineKvName, kMachineVersion);
  ASSERT_TRUE(may.load(file("may.ini")).ok());
  const RunInfo ran = runFrom(may);
  EXPECT_TRUE(ran.present);
  EXPECT_TRUE(ran.clean);
  EXPECT_GE(ran.beat, ran.start);
  EXPECT_EQ(stateFrom(may).histDay, days.points[0].date);

  // "trang-thai/velmora.json": one JSON line for the companion.
  const std::string status = test::readFile(statusDir() + "/velmora.json");
  ASSERT_FALSE(status.empty());
  EXPECT_EQ(status.back(), '\n');
  EXPECT_NE(status.find("\"muc\""), std::string::npos);

  // A second run restores the alerts and sees the clean end of the first.
  {
    Run again;
    again.script->setFallback(machine(50, 0.03, true, 35));
    again.sampler->start(config);
    ASSERT_TRUE(again.views->waitFor(1));
    std::shared_ptr<const View> v = again.views->at(0);
    bool hotInRecent = false;
    for (const Alert& a : v->recentAlerts) hotInRecent = hotInRecent || a.kind == AlertKind::CpuHot;
    EXPECT_TRUE(hotInRecent);
    EXPECT_EQ(v->activeAlerts.size(), 2u);
    again.quit();
  }
  AlertStore reloaded;
  reloaded.path = file("canh-bao.csv");
  reloaded.load();
  EXPECT_EQ(reloaded.badLines, 0);
  EXPECT_EQ(reloaded.alerts.size(), alerts.alerts.size());  // no duplicate opens
}

}  // namespace
}  // namespace vl
