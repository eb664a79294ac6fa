#include "platform/linux/linux_system_source.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/fsx.h"
#include "platform/system_reader.h"

namespace vl {
namespace {

std::string tree(const char* name) { return std::string(VL_FIXTURES) + "/sysroot/" + name; }

namespace fs = std::filesystem;

// A writable tree in a temp folder, put together from parts of the fixture
// trees (symlinks kept), and removed again at the end.
struct ScratchTree {
  fs::path root;
  explicit ScratchTree(const std::string& name) : root(fs::path(::testing::TempDir()) / name) {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~ScratchTree() { fs::remove_all(root); }
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  // Copies rel (starting with '/') of fixture tree `from` to the same place here.
  void add(const char* from, const std::string& rel) {
    const fs::path to = root / rel.substr(1);
    fs::create_directories(to.parent_path());
    fs::copy(tree(from) + rel, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  std::string at(const std::string& rel) const { return root.string() + rel; }
};

// The injectable monotonic clock of the source, set by hand.
struct ManualClock {
  std::uint64_t ns = 1'000'000'000;
  std::function<std::uint64_t()> fn() {
    return [this] { return ns; };
  }
  void advanceSec(std::uint64_t s) { ns += s * 1'000'000'000ull; }
};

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

TEST(LinuxRescan, WhatWasNotFoundIsLookedForAgainOnlyAfterTheInterval) {
  const std::string ps = "/sys/class/power_supply";
  struct Part {
    const char* from;
    std::string rel;
  };
  struct Case {
    const char* what;
    std::vector<Part> base;
    Part later;
    bool (*found)(LinuxSystemSource&);
  } cases[] = {
      {"battery", {{"no_battery", ps + "/AC"}}, {"charge_battery", ps + "/BAT0"},
       [](LinuxSystemSource& s) { return s.battery().has_value(); }},
      {"external supply", {{"charge_battery", ps + "/BAT0"}}, {"charge_battery", ps + "/AC"},
       [](LinuxSystemSource& s) { return s.battery()->externalConnected.has_value(); }},
      {"cpu sensor", {{"charge_battery", ps + "/BAT0"}}, {"coretemp", "/sys/class/hwmon"},
       [](LinuxSystemSource& s) { return s.cpuTemperature().has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree t("vl_rescan_tree");
    for (const Part& p : c.base) t.add(p.from, p.rel);
    ManualClock clock;
    LinuxSystemSource src(t.root.string(), clock.fn());
    EXPECT_FALSE(c.found(src));
    t.add(c.later.from, c.later.rel);
    clock.advanceSec(59);
    EXPECT_FALSE(c.found(src)) << "within the interval nothing is scanned";
    clock.advanceSec(1);
    EXPECT_TRUE(c.found(src)) << "picked up by the scan after the interval";
  }
}

TEST(LinuxTemperature, AFailingSensorIsDroppedAloneAndFoundAgainLater) {
  ScratchTree t("vl_temp_tree");
  t.add("coretemp", "/sys/class");
  const std::string pkg1 = t.at("/sys/class/hwmon/hwmon1/temp3_input");
  ManualClock clock;
  LinuxSystemSource src(t.root.string(), clock.fn());
  EXPECT_EQ(src.cpuTemperature(), 61.5);
  ASSERT_TRUE(fsx::removeFile(pkg1));
  EXPECT_EQ(src.cpuTemperature(), 55.0) << "the other package still answers";
  ASSERT_TRUE(fsx::writeAll(pkg1, "61500\n"));
  clock.advanceSec(1);
  EXPECT_EQ(src.cpuTemperature(), 55.0) << "no rescan on the next sample";
  clock.advanceSec(59);
  EXPECT_EQ(src.cpuTemperature(), 61.5) << "the recovered sensor is back after the interval";
}

TEST(LinuxTemperature, SensorsThatAllStopAnsweringAreLookedForAtOnceThenHeld) {
  ScratchTree t("vl_temp_tree");
  t.add("coretemp", "/sys/class");
  ManualClock clock;
  LinuxSystemSource src(t.root.string(), clock.fn());
  EXPECT_EQ(src.cpuTemperature(), 61.5);
  // A driver reload renumbers the chip and the zone: every cached path fails.
  fs::rename(t.at("/sys/class/hwmon/hwmon1"), t.at("/sys/class/hwmon/hwmon7"));
  fs::rename(t.at("/sys/class/thermal/thermal_zone0"), t.at("/sys/class/thermal/thermal_zone4"));
  EXPECT_EQ(src.cpuTemperature(), std::nullopt);
  EXPECT_EQ(src.cpuTemperature(), 61.5) << "the next call found the new paths";

  // Inputs that are found but never answer are not searched on every sample.
  const std::string inputs[] = {"/sys/class/hwmon/hwmon7/temp1_input", "/sys/class/hwmon/hwmon7/temp3_input",
                                "/sys/class/thermal/thermal_zone4/temp"};
  for (const std::string& f : inputs) ASSERT_TRUE(fsx::removeFile(t.at(f)));
  EXPECT_EQ(src.cpuTemperature(), std::nullopt);
  EXPECT_EQ(src.cpuTemperature(), std::nullopt) << "looked once more at once";
  ASSERT_TRUE(fsx::writeAll(t.at(inputs[1]), "61500\n"));
  clock.advanceSec(1);
  EXPECT_EQ(src.cpuTemperature(), std::nullopt) << "then held for the interval";
  clock.advanceSec(59);
  EXPECT_EQ(src.cpuTemperature(), 61.5);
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
  EXPECT_TRUE(src.gpuTimeNs(src.listPids()).empty());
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
  const auto gpu = src.gpuTimeNs(src.listPids());
  // Two fds of client 3 count once; the capacity line is no time.
  ASSERT_EQ(gpu.count(100), 1u);
  EXPECT_EQ(gpu.at(100), 1'500'000u + 250'000u + 1'000u);
  EXPECT_EQ(gpu.count(200), 0u) << "no fd folder";
  EXPECT_TRUE(LinuxSystemSource(tree("charge_battery")).gpuTimeNs({100}).empty()) << "no /dev/dri";
  EXPECT_TRUE(src.gpuTimeNs({200, 300}).empty()) << "only the pids it is given";
}

TEST(LinuxProcs, GpuTimeReadsRememberedDrmFdsAndWalksAllFdsOncePerInterval) {
  ScratchTree t("vl_gpu_tree");
  t.add("procs", "/proc");
  t.add("procs", "/dev");
  ManualClock clock;
  LinuxSystemSource src(t.root.string(), clock.fn());
  const std::vector<std::int32_t> pids = src.listPids();
  const std::uint64_t first = 1'500'000u + 250'000u + 1'000u;
  EXPECT_EQ(src.gpuTimeNs(pids).at(100), first);

  // pid 200 opens a DRM client: found by the next walk of every fd only.
  const std::string p200 = t.at("/proc/200");
  ASSERT_TRUE(fsx::makeDirs(p200 + "/fd") && fsx::makeDirs(p200 + "/fdinfo"));
  fs::create_symlink("/dev/dri/renderD128", p200 + "/fd/3");
  ASSERT_TRUE(fsx::writeAll(p200 + "/fdinfo/3", "drm-client-id:\t9\ndrm-engine-render:\t500 ns\n"));
  // A remembered fd is read afresh on every call.
  ASSERT_TRUE(fsx::writeAll(t.at("/proc/100/fdinfo/7"), "drm-client-id:\t4\ndrm-engine-copy:\t3000 ns\n"));
  clock.advanceSec(59);
  auto gpu = src.gpuTimeNs(pids);
  EXPECT_EQ(gpu.at(100), first + 2'000u);
  EXPECT_EQ(gpu.count(200), 0u) << "other processes' fds are not walked yet";
  clock.advanceSec(1);
  gpu = src.gpuTimeNs(pids);
  EXPECT_EQ(gpu.at(200), 500u);

  // A remembered fd that was closed, or reused for another file, drops out at once.
  fs::remove(t.at("/proc/100/fd/7"));
  fs::remove(p200 + "/fd/3");
  fs::create_symlink("/dev/null", p200 + "/fd/3");
  clock.advanceSec(1);
  gpu = src.gpuTimeNs(pids);
  EXPECT_EQ(gpu.at(100), first - 1'000u);
  EXPECT_EQ(gpu.count(200), 0u);
  EXPECT_TRUE(src.gpuTimeNs({300}).empty()) << "a pid gone from the list is forgotten";
}

}  // namespace
}  // namespace vl
