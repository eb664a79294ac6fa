#include "platform/linux/linux_system_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/fsx.h"
#include "platform/system_reader.h"

namespace vl {
namespace {

std::string tree(const char* name) { return std::string(VL_FIXTURES) + "/sysroot/" + name; }

TEST(LinuxBattery, SuppliesOfEachKind) {
  struct Case {
    const char* tree;
    bool found;
    std::optional<double> designWh, fullWh, nowWh, rateW;
    std::optional<bool> charging, onAc;
    std::optional<std::int32_t> cycles;
    std::optional<double> tempC;
  } cases[] = {
      // Charge in µAh at 12 V, draining 1 A.
      {"charge_battery", true, 60.0, 48.0, 36.0, -12.0, false, false, 42, 30.1},
      // Energy in µWh, charging at 11.4 W; a mouse's battery sorts first and is skipped.
      {"energy_battery", true, 60.0, 48.0, 36.0, 11.4, true, true, 7, std::nullopt},
      {"mouse_only", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"no_battery", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"missing_tree", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    LinuxSystemSource src(tree(c.tree));
    const std::optional<BatteryProps> props = src.battery();
    ASSERT_EQ(props.has_value(), c.found);
    SystemReader reader(std::make_unique<LinuxSystemSource>(tree(c.tree)));
    const Snapshot s = reader.read();
    EXPECT_EQ(s.battery.present, c.found);
    const Battery& b = s.battery;
    const auto near = [](const Reading<double>& r, std::optional<double> want, const char* what) {
      ASSERT_EQ(r.has(), want.has_value()) << what;
      if (want) {
        EXPECT_NEAR(*r.value, *want, 1e-9) << what;
      }
    };
    near(b.designWh, c.designWh, "design");
    near(b.fullWh, c.fullWh, "full");
    near(b.nowWh, c.nowWh, "now");
    near(b.rateW, c.rateW, "rate");
    near(b.tempC, c.tempC, "temp");
    EXPECT_EQ(b.charging.value, c.charging);
    EXPECT_EQ(b.onAc.value, c.onAc);
    EXPECT_EQ(b.cycles.value, c.cycles);
    if (c.found) {
      EXPECT_NEAR(*b.percent.value, 75.0, 1e-9);
    }
    EXPECT_FALSE(b.adapterW.has()) << "Linux reports no adapter rating";
    EXPECT_TRUE(checkSnapshot(s).empty());
  }
}

TEST(LinuxBattery, AcStateFollowsTheMainsSupply) {
  const std::string root = ::testing::TempDir() + "vl_ac_tree";
  const std::string ps = root + "/sys/class/power_supply";
  ASSERT_TRUE(fsx::makeDirs(ps + "/BAT0") && fsx::makeDirs(ps + "/AC"));
  ASSERT_TRUE(fsx::writeAll(ps + "/BAT0/type", "Battery\n"));
  ASSERT_TRUE(fsx::writeAll(ps + "/BAT0/status", "Not charging\n"));
  ASSERT_TRUE(fsx::writeAll(ps + "/AC/type", "Mains\n"));
  ASSERT_TRUE(fsx::writeAll(ps + "/AC/online", "0\n"));
  LinuxSystemSource src(root);
  EXPECT_EQ(src.battery()->externalConnected, false);
  // The cached paths see the change without a rescan.
  ASSERT_TRUE(fsx::writeAll(ps + "/AC/online", "1\n"));
  EXPECT_EQ(src.battery()->externalConnected, true);
  EXPECT_EQ(src.battery()->isCharging, false);
  // A battery that went away is noticed, and one that came back found again.
  ASSERT_TRUE(fsx::removeFile(ps + "/BAT0/type") && fsx::removeFile(ps + "/BAT0/status"));
  EXPECT_FALSE(src.battery().has_value());
  ASSERT_TRUE(fsx::writeAll(ps + "/BAT0/type", "Battery\n"));
  EXPECT_TRUE(src.battery().has_value());
  for (const char* f : {"/BAT0/type", "/AC/type", "/AC/online"}) fsx::removeFile(ps + f);
  for (const char* d : {"/BAT0", "/AC"}) fsx::removeDir(ps + d);
}

TEST(LinuxTemperature, CpuSensorsByKind) {
  struct Case {
    const char* tree;
    std::optional<double> want;
  } cases[] = {
      {"coretemp", 61.5},       // the hotter package; cores and acpitz do not count
      {"k10temp", 60.125},      // Tdie before Tctl; zenpower's Tctl is lower
      {"zone_fallback", 47.0},  // 131 °C is past the bound: the package zone instead
      {"charge_battery", std::nullopt},
  };
  for (const Case& c : cases) {
    LinuxSystemSource src(tree(c.tree));
    EXPECT_EQ(src.cpuTemperature(), c.want) << c.tree;
    EXPECT_EQ(src.cpuTemperature(), c.want) << c.tree << " (cached paths)";
  }
}

TEST(LinuxLoad, CpuTicksMemoryAndStaticFacts) {
  LinuxSystemSource src(tree("procs"));
  const std::optional<CpuTicks> t = src.cpuTicks();
  ASSERT_TRUE(t);
  EXPECT_EQ(t->user, 1000u);
  EXPECT_EQ(t->nice, 50u);
  EXPECT_EQ(t->system, 300u + 10 + 20 + 5);
  EXPECT_EQ(t->idle, 8000u + 100);
  EXPECT_EQ(src.logicalCpus(), 2);

  EXPECT_EQ(src.installedMemory(), 16000000ull * 1024);
  SystemReader reader(std::make_unique<LinuxSystemSource>(tree("procs")));
  reader.parts = kPartsLight;
  const Snapshot s = reader.read();
  EXPECT_EQ(*s.load.ramTotal.value, 16000000ull * 1024);
  EXPECT_EQ(*s.load.ramUsed.value, 10000000ull * 1024) << "MemTotal - MemAvailable";
  EXPECT_TRUE(s.load.diskTotal.has()) << "statvfs of the tree's own volume";
  EXPECT_FALSE(s.thermal.osLevel.has());

  const StaticInfo info = reader.staticInfo();
  EXPECT_EQ(*info.cpuName.value, "Test(R) Core(TM) i7 CPU @ 2.80GHz");
  EXPECT_EQ(*info.logicalCores.value, 4);
  EXPECT_EQ(*info.physicalCores.value, 2);
  EXPECT_EQ(*info.ramBytes.value, 16000000ull * 1024);
  EXPECT_EQ(info.os, "Debian GNU/Linux");
  EXPECT_EQ(info.osVersion, "12");
  EXPECT_EQ(info.model, "ThinkPad X1 Test");
  EXPECT_FALSE(info.arch.empty());
}

TEST(LinuxLoad, MissingFilesGiveEmptyAnswers) {
  LinuxSystemSource src(tree("missing_tree"));
  EXPECT_FALSE(src.cpuTicks());
  EXPECT_EQ(src.installedMemory(), 0u);
  EXPECT_FALSE(src.vmPages());
  EXPECT_FALSE(src.systemDisk());
  EXPECT_TRUE(src.listPids().empty());
  EXPECT_TRUE(src.gpuTimeNs().empty());
  SystemReader reader(std::make_unique<LinuxSystemSource>(tree("missing_tree")));
  const StaticInfo info = reader.staticInfo();
  EXPECT_EQ(info.cpuName.missingReason, missing::QueryFailed);
  EXPECT_EQ(info.os, "Linux");
  EXPECT_EQ(info.model, "");
}

TEST(LinuxProcs, StatStatusAndIoOfEachProcess) {
  LinuxSystemSource src(tree("procs"));
  std::vector<std::int32_t> pids = src.listPids();
  std::sort(pids.begin(), pids.end());
  EXPECT_THAT(pids, ::testing::ElementsAre(100, 200, 300, 400)) << "only numeric entries";

  const auto editor = src.processUsage(100);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->name, "editor");
  EXPECT_EQ(editor->cpuNs, 300u * (1'000'000'000u / static_cast<unsigned>(sysconf(_SC_CLK_TCK))));
  EXPECT_EQ(editor->startTime, 12345u);
  EXPECT_EQ(editor->footprint, 4100u * 1024) << "RssAnon + VmSwap";
  EXPECT_TRUE(editor->ioKnown);
  EXPECT_EQ(editor->diskRead, 4096u);
  EXPECT_EQ(editor->diskWritten, 8192u);

  // The name ends at the last ')', whatever it holds.
  const auto odd = src.processUsage(200);
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->name, "a) (b c");
  EXPECT_EQ(odd->startTime, 67890u);
  EXPECT_EQ(odd->footprint, 1024u);
  EXPECT_FALSE(odd->ioKnown) << "no io file";

  const auto kthread = src.processUsage(300);
  ASSERT_TRUE(kthread);
  EXPECT_EQ(kthread->footprint, 0u);
  EXPECT_EQ(kthread->name, "kworker/0:1-events");

  EXPECT_FALSE(src.processUsage(400)) << "a cut-short stat line";
  EXPECT_FALSE(src.processUsage(999)) << "no such process";
}

TEST(LinuxProcs, ReaderListsProcessesWithHiddenIoAndMarksThePassIncomplete) {
  SystemReader reader(std::make_unique<LinuxSystemSource>(tree("procs")));
  const Snapshot s = reader.read();
  ASSERT_EQ(s.processes.size(), 3u);
  EXPECT_EQ(s.incomplete & kPartProcesses, kPartProcesses);
  for (const ProcSample& p : s.processes) {
    EXPECT_EQ(p.cpuPercent, 0.0);
    EXPECT_NE(p.startTime, 0u) << p.name;
  }
}

TEST(LinuxProcs, GpuTimeFromDrmFdinfo) {
  LinuxSystemSource src(tree("procs"));
  const auto gpu = src.gpuTimeNs();
  // Two fds of client 3 count once; the capacity line is no time.
  ASSERT_EQ(gpu.count(100), 1u);
  EXPECT_EQ(gpu.at(100), 1'500'000u + 250'000u + 1'000u);
  EXPECT_EQ(gpu.count(200), 0u) << "no fd folder";
  EXPECT_TRUE(LinuxSystemSource(tree("charge_battery")).gpuTimeNs().empty()) << "no /dev/dri";
}

}  // namespace
}  // namespace vl
