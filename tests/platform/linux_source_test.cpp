/*
 * Runs LinuxSystemSource on folder trees that stand in for the root of a Linux system and checks
 * what it reads from sysfs and procfs, either directly or through the Snapshot a SystemReader
 * builds from it. Fixed trees serve the tests that only read; tests that change files work on a
 * ScratchTree. Where timing matters, a ManualClock is passed in, so the 60 second scan interval is
 * crossed by hand and not by waiting. Where the cost of a read matters, an OpenLog must exist
 * before the call under test and is emptied just ahead of it. One test leaves the trees and reads
 * a live child process under "/".
 */
#include "platform/linux/linux_system_source.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/fsx.h"
#include "engine/end_processes.h"
#include "platform/system_reader.h"
#include "support/sleep_child.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

// Only joins strings and checks nothing, so a name without a folder gives a path where reads fail.
std::string tree(const char* name) { return std::string(VL_FIXTURES) + "/sysroot/" + name; }

namespace fs = std::filesystem;

// A writable tree in a temp folder, put together from parts of the fixture
// trees (symlinks kept), and removed again at the end.
struct ScratchTree {
  fs::path root;
  // The folder is wiped before use because a run that was killed never reached the destructor. The
  // name is used as given: two live trees of one name in the same temp folder would delete each
  // other's files, so tests that share a name must not run at the same time.
  explicit ScratchTree(const std::string& name) : root(fs::path(::testing::TempDir()) / name) {
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~ScratchTree() { fs::remove_all(root); }
  // A copy would hold the same path, and the first of the two to be destroyed would remove the
  // tree under the other.
  ScratchTree(const ScratchTree&) = delete;
  ScratchTree& operator=(const ScratchTree&) = delete;

  // Copies rel (starting with '/') of fixture tree `from` to the same place here.
  void add(const char* from, const std::string& rel) {
    // The leading '/' has to go: joining root with an absolute path such as "/sys/class" gives
    // "/sys/class" itself, and the copy would aim at the real system.
    const fs::path to = root / rel.substr(1);
    // fs::copy makes the last folder of the target but not its missing parents, as when
    // "/proc/100/stat" is added to an empty tree.
    fs::create_directories(to.parent_path());
    // Links are copied as links; followed instead, an fd link to a device would make the copy
    // reach for the device. Folders that are already there are merged, but a file that already
    // exists makes the copy throw, as no overwrite option is given.
    fs::copy(tree(from) + rel, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
  // Plain joining, so rel must start with '/'; the path need not exist yet, which lets tests name
  // files they are about to write.
  std::string at(const std::string& rel) const { return root.string() + rel; }
};

// The injectable monotonic clock of the source, set by hand.
struct ManualClock {
  // Moves only through advanceSec, so the real time a test takes never brings a scan nearer.
  std::uint64_t ns = 1'000'000'000;
  // The returned function points back at this object, so the clock must outlive the source that
  // holds it. The tests declare the clock first, which destroys it last.
  std::function<std::uint64_t()> fn() {
    return [this] { return ns; };
  }
  void advanceSec(std::uint64_t s) { ns += s * 1'000'000'000ull; }
};

// Every file and folder opened below a tree, seen through inotify, so a test
// can tell how much a read touches without the source's help.
class OpenLog {
 public:
  // IN_NONBLOCK is what ends the loop in take(): with no events left, read fails at once where it
  // would otherwise wait for the next open.
  explicit OpenLog(const std::string& root) : root_(root), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Without inotify the log stays empty, which would look like a read that opened nothing. Tests
    // therefore check ok() before they trust a count.
    if (fd_ < 0) return;
    watch(root);
    // A watch covers one folder and not what lies below it, so each folder gets its own. Folders
    // made later are not seen, hence the tree must be complete before the log is built. Linked
    // folders are skipped because a watch follows the link to its target, which may lie outside
    // the tree.
    for (const auto& e : fs::recursive_directory_iterator(root))
      if (e.is_directory() && !e.is_symlink()) watch(e.path().string());
    take();  // the walk above opened the folders itself
  }
  ~OpenLog() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenLog(const OpenLog&) = delete;
  OpenLog& operator=(const OpenLog&) = delete;
  bool ok() const { return fd_ >= 0; }

  // The opens since the last call, as paths below the root; a folder that
  // was listed shows as its own path.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    // One read fills the buffer with several events back to back; the alignment is needed because
    // the bytes are used in place as inotify_event.
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        // Events vary in size: len counts the name with its NUL padding. "online" is padded to 16
        // bytes, so with the 16 byte header the next event starts 32 bytes on.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        // Built from the C string, so the padding does not end up in the name. An event on the
        // watched folder itself has no name.
        const std::string name = e->len > 0 ? std::string(e->name) : std::string();
        // A watched folder's own open is also reported, by name, to its parent.
        if ((e->mask & IN_ISDIR) && !name.empty()) continue;
        const std::string& dir = dirs_[e->wd];
        // With the log rooted at power_supply, an open of AC/online gives "/AC/online", a listing
        // of AC gives "/AC", and a listing of the root gives "", the entry that tests count as a
        // scan.
        out.push_back(dir.substr(root_.size()) + (name.empty() ? "" : "/" + name));
      }
    }
    return out;
  }

 private:
  void watch(const std::string& dir) {
    // IN_OPEN reports opens alone: a stat or the reading of a link leaves no entry.
    const int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
    if (wd >= 0) dirs_[wd] = dir;
  }
  std::string root_;
  int fd_;
  // An event carries only its watch number and a bare file name; this map gives the folder back.
  std::map<int, std::string> dirs_;
};

TEST(LinuxBattery, SuppliesOfEachKind) {
  const std::optional<double> none;
  struct Case {
    const char* tree;
    std::size_t batteries;
    // What the reader should make of the batteries together. The percentage is now against full,
    // not against design: 36 of 48 Wh is 75, while 36 of 60 would be 60. The rate is negative
    // while draining, so 1 A at 12 V out of the battery is -12. An empty optional demands that the
    // reading is missing, not that it is zero.
    std::optional<double> designWh, fullWh, nowWh, percent, rateW;
    std::optional<bool> charging, onAc;
    std::optional<std::int32_t> cycles;
    std::optional<double> tempC;
  } cases[] = {
      // Charge in µAh at 12 V, draining 1 A.
      {"charge_battery", 1, 60.0, 48.0, 36.0, 75.0, -12.0, false, false, 42, 30.1},
      // Energy in µWh, charging at 11.4 W; a mouse's battery sorts first and is skipped.
      {"energy_battery", 1, 60.0, 48.0, 36.0, 75.0, 11.4, true, true, 7, none},
      // A full 24 Wh battery in charge units and a draining 48 Wh one in
      // energy units at its own 11 V read as one: 28.8 of 72 Wh.
      {"two_batteries", 2, 76.0, 72.0, 28.8, 40.0, -5.5, false, false, 250, 31.0},
      // The USB-C source says nothing of power; mains does.
      {"usb_without_online", 1, none, 48.0, 36.0, 75.0, 12.0, true, true, std::nullopt, none},
      // The charger is in but the battery drains: the real draw shows.
      {"discharging_on_mains", 1, none, 60.0, 30.0, 50.0, -9.0, false, true, std::nullopt, none},
      {"mouse_only", 0, none, none, none, none, none, std::nullopt, std::nullopt, std::nullopt, none},
      {"no_battery", 0, none, none, none, none, none, std::nullopt, std::nullopt, std::nullopt, none},
      {"missing_tree", 0, none, none, none, none, none, std::nullopt, std::nullopt, std::nullopt, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree);
    LinuxSystemSource src(tree(c.tree));
    ASSERT_EQ(src.batteries().size(), c.batteries);
    // The reader owns a source of its own, so its snapshot does not profit from paths the direct
    // call above has already found.
    SystemReader reader(std::make_unique<LinuxSystemSource>(tree(c.tree)));
    const Snapshot s = reader.read();
    EXPECT_EQ(s.battery.present, c.batteries > 0);
    const Battery& b = s.battery;
    // The ASSERT leaves only this lambda, so one wrong reading does not hide the checks that
    // follow; it also keeps a missing value from being dereferenced.
    const auto near = [](const Reading<double>& r, std::optional<double> want, const char* what) {
      ASSERT_EQ(r.has(), want.has_value()) << what;
      if (want) {
        EXPECT_NEAR(*r.value, *want, 1e-9) << what;
      }
    };
    near(b.designWh, c.designWh, "design");
    near(b.fullWh, c.fullWh, "full");
    near(b.nowWh, c.nowWh, "now");
    near(b.percent, c.percent, "percent");
    near(b.rateW, c.rateW, "rate");
    near(b.tempC, c.tempC, "temp");
    // These compare optional with optional, so a value that should be missing fails as clearly as
    // a wrong one.
    EXPECT_EQ(b.charging.value, c.charging);
    EXPECT_EQ(b.onAc.value, c.onAc);
    EXPECT_EQ(b.cycles.value, c.cycles);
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
  // Built without a clock of its own making, so the changes below come long before a minute has
  // passed and must be noticed without the regular scan.
  LinuxSystemSource src(root);
  EXPECT_EQ(src.batteries().at(0).externalConnected, false);
  // The cached paths see the change without a rescan.
  ASSERT_TRUE(fsx::writeAll(ps + "/AC/online", "1\n"));
  EXPECT_EQ(src.batteries().at(0).externalConnected, true);
  EXPECT_EQ(src.batteries().at(0).isCharging, false);
  // A battery that went away is noticed, and one that came back found again.
  ASSERT_TRUE(fsx::removeFile(ps + "/BAT0/type") && fsx::removeFile(ps + "/BAT0/status"));
  // The folder BAT0 is still there but empty: a battery counts by what its files answer, not by
  // its folder.
  EXPECT_TRUE(src.batteries().empty());
  ASSERT_TRUE(fsx::writeAll(ps + "/BAT0/type", "Battery\n"));
  // Found on the very next call. A source that had a battery and lost it looks again at once,
  // unlike one that never found any, which waits for the interval.
  EXPECT_EQ(src.batteries().size(), 1u);
  for (const char* f : {"/BAT0/type", "/AC/type", "/AC/online"}) fsx::removeFile(ps + f);
  for (const char* d : {"/BAT0", "/AC"}) fsx::removeDir(ps + d);
}

TEST(LinuxBattery, ASupplyWithoutOnlineIsLeftOutAndForcesNoRescan) {
  ScratchTree t("vl_usb_tree");
  t.add("usb_without_online", "/sys");
  const std::string ps = t.at("/sys/class/power_supply");
  OpenLog opens(ps);
  ASSERT_TRUE(opens.ok()) << std::strerror(errno);
  ManualClock clock;
  SystemReader reader(std::make_unique<LinuxSystemSource>(t.root.string(), clock.fn()));
  reader.parts = kPartsLight;
  // The log is rooted at power_supply itself, so an empty path means that the folder was listed,
  // which is how a scan shows.
  const auto listings = [](const std::vector<std::string>& v) { return std::count(v.begin(), v.end(), ""); };

  EXPECT_EQ(reader.read().battery.onAc.value, true);
  EXPECT_EQ(listings(opens.take()), 2) << "batteries and supplies each scanned once";

  // Further reads within the minute touch only the files they read.
  for (int i = 0; i < 3; ++i) {
    // Three steps of 2 s end 6 s after the first scan, well within the interval.
    clock.advanceSec(2);
    EXPECT_EQ(reader.read().battery.onAc.value, true);
    const std::vector<std::string> seen = opens.take();
    EXPECT_EQ(listings(seen), 0);
    EXPECT_LE(seen.size(), 10u) << ::testing::PrintToString(seen);
    // The supply without an online file must not be tried again on each read; its folder name
    // starts with "ucsi".
    for (const std::string& f : seen) EXPECT_EQ(f.find("/ucsi"), std::string::npos) << f;
  }
  // The mains supply alone tells the state, either way.
  ASSERT_TRUE(fsx::writeAll(ps + "/AC/online", "0\n"));
  // Drops the open caused by the test's own write, so that the next count holds only what the
  // reader did.
  opens.take();
  EXPECT_EQ(reader.read().battery.onAc.value, false);
  EXPECT_EQ(listings(opens.take()), 0);

  clock.advanceSec(60);
  EXPECT_EQ(reader.read().battery.onAc.value, false);
  EXPECT_EQ(listings(opens.take()), 2) << "the next scan comes on the minute";
}

TEST(LinuxRescan, WhatWasNotFoundIsLookedForAgainOnlyAfterTheInterval) {
  const std::string ps = "/sys/class/power_supply";
  struct Part {
    const char* from;
    std::string rel;
  };
  // Each case starts from base, where found must be false, then adds later, which makes it true
  // once a scan has run. A source that already has one battery has to wait just like one that has
  // nothing.
  struct Case {
    const char* what;
    std::vector<Part> base;
    Part later;
    bool (*found)(LinuxSystemSource&);
  } cases[] = {
      {"battery", {{"no_battery", ps + "/AC"}}, {"charge_battery", ps + "/BAT0"},
       [](LinuxSystemSource& s) { return !s.batteries().empty(); }},
      {"second battery", {{"two_batteries", ps + "/BAT0"}}, {"two_batteries", ps + "/BAT1"},
       [](LinuxSystemSource& s) { return s.batteries().size() == 2; }},
      {"external supply", {{"charge_battery", ps + "/BAT0"}}, {"charge_battery", ps + "/AC"},
       [](LinuxSystemSource& s) { return s.batteries().at(0).externalConnected.has_value(); }},
      {"cpu sensor", {{"charge_battery", ps + "/BAT0"}}, {"coretemp", "/sys/class/hwmon"},
       [](LinuxSystemSource& s) { return s.cpuTemperature().has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree t("vl_rescan_tree");
    for (const Part& p : c.base) t.add(p.from, p.rel);
    ManualClock clock;
    LinuxSystemSource src(t.root.string(), clock.fn());
    // This call is also what runs the first scan and starts the interval. Without it the source
    // would scan for the first time after the part was added and find it at once.
    EXPECT_FALSE(c.found(src));
    t.add(c.later.from, c.later.rel);
    clock.advanceSec(59);
    EXPECT_FALSE(c.found(src)) << "within the interval nothing is scanned";
    // 59 + 1 makes exactly 60 s, so the interval counts as over when it is reached, not only when
    // it is passed.
    clock.advanceSec(1);
    EXPECT_TRUE(c.found(src)) << "picked up by the scan after the interval";
  }
}

TEST(LinuxTemperature, AFailingSensorIsDroppedAloneAndFoundAgainLater) {
  ScratchTree t("vl_temp_tree");
  t.add("coretemp", "/sys/class");
  // The hotter of the two packages at 61.5 °C, so losing it shows as a drop to the other one's 55.
  const std::string pkg1 = t.at("/sys/class/hwmon/hwmon1/temp3_input");
  ManualClock clock;
  LinuxSystemSource src(t.root.string(), clock.fn());
  EXPECT_EQ(src.cpuTemperature(), 61.5);
  ASSERT_TRUE(fsx::removeFile(pkg1));
  EXPECT_EQ(src.cpuTemperature(), 55.0) << "the other package still answers";
  // The file is readable again under its old path, yet the source has dropped that path and learns
  // of it only by a scan. As long as another sensor answers, that scan waits for the interval.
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
  // Only the input files go; the chip and zone folders stay. The first call after this fails on
  // its cached paths, the second is the one immediate search, and from then on the interval holds.
  for (const std::string& f : inputs) ASSERT_TRUE(fsx::removeFile(t.at(f)));
  EXPECT_EQ(src.cpuTemperature(), std::nullopt);
  EXPECT_EQ(src.cpuTemperature(), std::nullopt) << "looked once more at once";
  // One readable input would be enough for an answer, so the empty result a second later shows
  // that no search took place.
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
    // Compared without tolerance: the expected values are exact in binary, and an empty optional
    // must match an empty one.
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
  // Both are sums of several fields of the cpu line: 300 + 10 + 20 + 5 = 335 for system and 8000 +
  // 100 = 8100 for idle.
  EXPECT_EQ(t->system, 300u + 10 + 20 + 5);
  EXPECT_EQ(t->idle, 8000u + 100);
  // Not the same number as the static logicalCores below: this tree gives 2 here and 4 there, so
  // one cannot replace the other.
  EXPECT_EQ(src.logicalCpus(), 2);

  // The kernel writes "kB" in meminfo but means 1024 bytes.
  EXPECT_EQ(src.installedMemory(), 16000000ull * 1024);
  SystemReader reader(std::make_unique<LinuxSystemSource>(tree("procs")));
  reader.parts = kPartsLight;
  const Snapshot s = reader.read();
  EXPECT_EQ(*s.load.ramTotal.value, 16000000ull * 1024);
  EXPECT_EQ(*s.load.ramUsed.value, 10000000ull * 1024) << "MemTotal - MemAvailable";
  // The size belongs to the real volume that holds the fixtures and differs by machine, so only
  // its presence can be checked.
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
  // Zero stands for unknown here, while the calls around it answer with an empty optional or an
  // empty list.
  EXPECT_EQ(src.installedMemory(), 0u);
  EXPECT_FALSE(src.vmPages());
  EXPECT_FALSE(src.systemDisk());
  EXPECT_TRUE(src.listPids().empty());
  EXPECT_TRUE(src.gpuTimeNs(src.listPids()).empty());
  SystemReader reader(std::make_unique<LinuxSystemSource>(tree("missing_tree")));
  const StaticInfo info = reader.staticInfo();
  // Absence takes three forms in the static facts: the CPU name carries a reason, the system name
  // falls back to "Linux", and the model is an empty string.
  EXPECT_EQ(info.cpuName.missingReason, missing::QueryFailed);
  EXPECT_EQ(info.os, "Linux");
  EXPECT_EQ(info.model, "");
}

TEST(LinuxProcs, StatStatusAndIoOfEachProcess) {
  LinuxSystemSource src(tree("procs"));
  std::vector<std::int32_t> pids = src.listPids();
  // The pids come in no promised order, as a folder listing is not sorted.
  std::sort(pids.begin(), pids.end());
  EXPECT_THAT(pids, ::testing::ElementsAre(100, 200, 300, 400)) << "only numeric entries";

  const auto editor = src.processUsage(100);
  ASSERT_TRUE(editor);
  EXPECT_EQ(editor->name, "editor");
  // 300 clock ticks turned into time: at the usual 100 ticks a second one tick is 10,000,000 ns,
  // so this is 3 s. The tick rate is asked for because it depends on the system.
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

  // A process without memory of its own is still a valid answer with a footprint of 0, not a
  // failed one.
  const auto kthread = src.processUsage(300);
  ASSERT_TRUE(kthread);
  EXPECT_EQ(kthread->footprint, 0u);
  EXPECT_EQ(kthread->name, "kworker/0:1-events");

  // The pid is in the list above and still gives no usage, so callers must expect an empty answer
  // for a pid they were just given.
  EXPECT_FALSE(src.processUsage(400)) << "a cut-short stat line";
  EXPECT_FALSE(src.processUsage(999)) << "no such process";
}

// The kernel keeps 15 bytes of a name: such a name is made whole from the
// base name of argv[0] when that starts with it, and only such a name costs
// the read of cmdline. Control characters become blanks.
TEST(LinuxProcs, NamesAreWholeAndOnOneLine) {
  using namespace std::string_literals;
  // The two lengths, 5015 and 4015 bytes, lie on either side of what is read of cmdline. A name
  // that fills the read without a NUL may be cut, so the kernel's 15 bytes are kept; one that
  // merely lacks the NUL but ends within the read is taken as whole.
  const std::string longArgv0 = "velmora-checks-" + std::string(5000, 'x');
  const std::string fitsArgv0 = "velmora-checks-" + std::string(4000, 'x');
  struct Case {
    const char* what;
    std::string kernelName;
    std::optional<std::string> cmdline;  // none: no cmdline file
    // Each control character becomes one blank, also the two byte C1 control, while the other two
    // byte letter stays. Blanks at the end are not trimmed: the trailing delete leaves one.
    std::string name;
    // False also where there is no cmdline file, because an open that fails leaves no event.
    bool readsCmdline;
  } cases[] = {
      {"a long name", "velmora-checks-", "/usr/libexec/velmora-checks-a-long-process-name\0--verbose\0"s,
       "velmora-checks-a-long-process-name", true},
      {"another program with the same first 15 bytes", "velmora-checks-", "velmora-checks-other-app\0"s,
       "velmora-checks-other-app", true},
      {"renamed: argv[0] is another program", "renamed-worker1", "/usr/bin/python3\0/opt/renamed-worker1-x\0"s,
       "renamed-worker1", true},
      {"a name of exactly 15 bytes", "exactly15bytes!", "/bin/exactly15bytes!\0"s, "exactly15bytes!", true},
      {"a kernel thread or zombie: empty cmdline", "velmora-checks-", ""s, "velmora-checks-", true},
      {"no cmdline", "velmora-checks-", std::nullopt, "velmora-checks-", false},
      {"argv[0] ends in a slash", "velmora-checks-", "/opt/velmora-checks-abc/\0"s, "velmora-checks-", true},
      {"argv[0] longer than what is read", "velmora-checks-", longArgv0, "velmora-checks-", true},
      {"a long argv[0] that ends within the read", "velmora-checks-", fitsArgv0 + "\0-x\0"s, fitsArgv0, true},
      {"argv[0] without NULs (a rewritten title)", "velmora-checks-", "velmora-checks-a-long-name"s,
       "velmora-checks-a-long-name", true},
      {"a shorter name is never looked up", "editor", "/usr/bin/velmora-checks-editor\0"s, "editor", false},
      {"a line feed", "two\nlines", std::nullopt, "two lines", false},
      {"tab, escape and delete", "a\tb\x1b[0m\x7f", std::nullopt, "a b [0m ", false},
      {"a C1 control in UTF-8, other text kept", "caf\xc3\xa9\xc2\x85x", std::nullopt, "caf\xc3\xa9 x", false},
      {"control characters in argv[0]", "velmora-checks-", "/bin/velmora-checks-\nfake row\0"s,
       "velmora-checks- fake row", true},
  };
  ScratchTree t("proc_names");
  // Both loops raise the pid before use, so the cases get 101, 102 and so on, and must be walked
  // in the same order to match their folders.
  std::int32_t pid = 100;
  for (const Case& c : cases) {
    ++pid;
    const std::string dir = "/proc/" + std::to_string(pid);
    fs::create_directories(t.at(dir));
    // The name goes in unescaped, line feeds included, as the source has to find its end by the
    // last ')'. The numbers after it give 7 and 3 ticks of CPU time and the start time 500.
    ASSERT_TRUE(fsx::writeAll(t.at(dir + "/stat"), std::to_string(pid) + " (" + c.kernelName +
                                                       ") S 1 1 1 0 -1 0 0 0 0 0 7 3 0 0 20 0 1 0 500 0 0 0\n"));
    ASSERT_TRUE(fsx::writeAll(t.at(dir + "/status"), "RssAnon:\t4 kB\n"));
    if (c.cmdline) {
      ASSERT_TRUE(fsx::writeAll(t.at(dir + "/cmdline"), *c.cmdline));
    }
  }
  LinuxSystemSource src(t.root.string());
  // Comes after the folders are made, since only those that exist now are watched.
  OpenLog opens(t.root.string());
  ASSERT_TRUE(opens.ok());
  ASSERT_EQ(src.listPids().size(), std::size(cases));
  pid = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++pid;
    // Throws away what listPids or the case before has opened.
    opens.take();
    const auto u = src.processUsage(pid);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->name, c.name);
    const std::vector<std::string> read = opens.take();
    // An exact count, so reading the file twice for one process fails too.
    EXPECT_EQ(std::count(read.begin(), read.end(), "/proc/" + std::to_string(pid) + "/cmdline"),
              c.readsCmdline ? 1 : 0);
  }
}

// The sampler's name of a live process and the end action's re-check of it
// are read the same way, so they agree, also where the kernel cut the name.
TEST(LinuxProcs, TheSamplerAndTheEndCheckNameALiveProcessAlike) {
  test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // also for a child dropped to nobody
  // The kernel names a process after the last part of the path it was started by, not after the
  // link's target, so the link gives sleep a name longer than the 15 bytes kept.
  const std::string link = dir.file("velmora-checks-a-long-process-name");
  ASSERT_EQ(::symlink("/bin/sleep", link.c_str()), 0);
  test::SleepChild child(link.c_str(), link.c_str());
  ASSERT_TRUE(child.alive());
  const auto pid = static_cast<std::int32_t>(child.pid());
  LinuxSystemSource src("/");
  const auto u = src.processUsage(pid);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->name, "velmora-checks-a-long-process-name");
  // The second way to the name, used when a process is to be ended. If the two differed, one and
  // the same process would look like two different ones.
  const std::unique_ptr<ProcHandle> h = systemProcessTable().open(pid);
  ASSERT_TRUE(h);
  const std::optional<ProcIdentity> id = h->identity();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->name, u->name);
}

TEST(LinuxProcs, StatmGivesTheStatusFootprintWhenNothingIsInSwap) {
  // 2048 anonymous pages, as status (in kB) and statm (in pages) tell them.
  const std::uint64_t page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::string status = "Name:\tcalc\nRssAnon:\t" + std::to_string(2048 * page / 1024) +
                             " kB\nVmSwap:\t0 kB\n";
  // Resident minus shared is 3000 - 952 = 2048 pages, the same as status says. Both ways give one
  // footprint, so only the open log can tell which was taken.
  const char* const goodStatm = "9000 3000 952 10 0 500 0\n";
  const char* const noSwap = "SwapTotal:       0 kB\nSwapFree:        0 kB\n";
  struct Case {
    const char* what;
    // statm does not count pages in swap, so it may replace status only when the swap in use is
    // known to be zero: 1000 - 900 = 100 kB in use rules it out, and so do missing lines.
    const char* meminfoSwap;
    const char* statm;  // nullptr: no statm file
    // False for an unusable statm as well. With 3000 resident and 3001 shared pages, an unsigned
    // subtraction would wrap to a huge footprint, so status has to answer.
    bool readsStatm;
  } cases[] = {
      {"no swap device", noSwap, goodStatm, true},
      {"swap unused", "SwapTotal:    1000 kB\nSwapFree:     1000 kB\n", goodStatm, true},
      {"swap in use", "SwapTotal:    1000 kB\nSwapFree:      900 kB\n", goodStatm, false},
      {"swap not told", "", goodStatm, false},
      {"no statm", noSwap, nullptr, false},
      {"statm garbled", noSwap, "9000 x\n", false},
      {"more shared than resident", noSwap, "9000 3000 3001 10 0 500 0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree t("statm_paths");
    t.add("procs", "/proc/100/stat");
    fs::create_directories(t.at("/proc/100"));
    ASSERT_TRUE(fsx::writeAll(t.at("/proc/meminfo"),
                              std::string("MemTotal: 16000000 kB\nMemAvailable: 6000000 kB\n") + c.meminfoSwap));
    ASSERT_TRUE(fsx::writeAll(t.at("/proc/100/status"), status));
    if (c.statm) {
      ASSERT_TRUE(fsx::writeAll(t.at("/proc/100/statm"), c.statm));
    }
    LinuxSystemSource src(t.root.string());
    OpenLog opens(t.root.string());
    ASSERT_TRUE(opens.ok());
    ASSERT_THAT(src.listPids(), ::testing::ElementsAre(100));
    opens.take();
    const auto u = src.processUsage(100);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->footprint, 2048 * page);
    const std::vector<std::string> read = opens.take();
    // Counts status alone: a garbled statm may have been opened first, and the result is still one
    // read of status.
    EXPECT_EQ(std::count(read.begin(), read.end(), "/proc/100/status"), c.readsStatm ? 0 : 1);
  }
}

TEST(LinuxProcs, ReaderListsProcessesWithHiddenIoAndMarksThePassIncomplete) {
  SystemReader reader(std::make_unique<LinuxSystemSource>(tree("procs")));
  const Snapshot s = reader.read();
  // Three of the four listed pids: 400 has the cut-short stat line and yields no sample.
  ASSERT_EQ(s.processes.size(), 3u);
  EXPECT_EQ(s.incomplete & kPartProcesses, kPartProcesses);
  for (const ProcSample& p : s.processes) {
    // A share of CPU time needs two readings, so the first pass reports 0.
    EXPECT_EQ(p.cpuPercent, 0.0);
    EXPECT_NE(p.startTime, 0u) << p.name;
  }
}

TEST(LinuxProcs, GpuTimeFromDrmFdinfo) {
  LinuxSystemSource src(tree("procs"));
  const auto gpu = src.gpuTimeNs(src.listPids());
  // Present with 0 and absent are different answers: 100 has a DRM client whose time starts
  // counting now, 200 has none that could be read.
  ASSERT_EQ(gpu.count(100), 1u);
  EXPECT_EQ(gpu.at(100), 0u) << "a client seen for the first time brings no time of its past";
  EXPECT_EQ(gpu.count(200), 0u) << "no fd folder";
  EXPECT_TRUE(LinuxSystemSource(tree("charge_battery")).gpuTimeNs({100}).empty()) << "no /dev/dri";
  EXPECT_TRUE(src.gpuTimeNs({200, 300}).empty()) << "only the pids it is given";
}

// The engines text must consist of whole lines, as it is appended unchanged. The client id is what
// tells that two fds belong to one client.
std::string fdinfo(std::uint64_t client, const std::string& engines) {
  return "pos:\t0\nflags:\t02100002\ndrm-client-id:\t" + std::to_string(client) + "\n" + engines;
}

std::string engine(const char* name, std::uint64_t ns) {
  return std::string("drm-engine-") + name + ":\t" + std::to_string(ns) + " ns\n";
}

// The pointer leads into the snapshot and lasts no longer than it; nullptr means the pid is not
// listed, so callers check before they use it.
const ProcSample* procOf(const Snapshot& s, std::int32_t pid) {
  for (const ProcSample& p : s.processes)
    if (p.pid == pid) return &p;
  return nullptr;
}

TEST(LinuxProcs, GpuShareIsTheBusiestEngineOfEachClientCountedOnce) {
  // Client 7 sits on fds 3 and 4 with render at 1 s and video at 0.5 s;
  // client 8, on fd 5, has a render group of two engines. One second passes.
  struct Case {
    const char* what;
    // The growth is compared, not the totals: in the second case render goes from 1.0 to 1.3 s and
    // video from 0.5 to 1.4 s, so video's 0.9 s counts and gives 90, where the difference of the
    // highest totals would give 40. Client 8's 1.2 s over two engines is 0.6 s, or 60. Together
    // with client 7's 80 that makes 140, capped at 100.
    std::uint64_t render7, video7, render8;  // ns added
    double want;
  } cases[] = {
      {"the busiest engine, the shared client once", 800'000'000, 600'000'000, 0, 80.0},
      {"busiest over the interval, not in all", 300'000'000, 900'000'000, 0, 90.0},
      {"a group's time spread over its engines", 0, 0, 1'200'000'000, 60.0},
      {"clients add up, capped at 100", 800'000'000, 0, 1'200'000'000, 100.0},
      {"no growth", 0, 0, 0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchTree t("vl_drm_tree");
    t.add("drm_shared", "/proc");
    t.add("drm_shared", "/dev");
    ManualClock clock;
    SystemReader reader(std::make_unique<LinuxSystemSource>(t.root.string(), clock.fn()));
    // Sets the baseline. Client 7 already has 1 s of render time, which must not show as load.
    const Snapshot first = reader.read();
    ASSERT_NE(procOf(first, 500), nullptr);
    EXPECT_EQ(procOf(first, 500)->gpuPercent, 0.0);

    const std::string client7 =
        fdinfo(7, engine("render", 1'000'000'000 + c.render7) + engine("copy", 0) +
                      engine("video", 500'000'000 + c.video7));
    // Both fds get the same text because they share one client; added up per fd, the first case
    // would reach the cap and not 80.
    for (const char* fd : {"3", "4"}) ASSERT_TRUE(fsx::writeAll(t.at("/proc/500/fdinfo/") + fd, client7));
    ASSERT_TRUE(fsx::writeAll(t.at("/proc/500/fdinfo/5"),
                              fdinfo(8, engine("render", c.render8) + "drm-engine-capacity-render:\t2\n")));
    clock.advanceSec(1);
    const Snapshot s = reader.read();
    ASSERT_NE(procOf(s, 500), nullptr);
    EXPECT_NEAR(procOf(s, 500)->gpuPercent, c.want, 1e-9);
  }
}

TEST(LinuxProcs, GpuTimeReadsRememberedDrmFdsAndWalksAllFdsOncePerInterval) {
  ScratchTree t("vl_gpu_tree");
  t.add("procs", "/proc");
  t.add("procs", "/dev");
  ManualClock clock;
  LinuxSystemSource src(t.root.string(), clock.fn());
  // Taken once and passed to the calls below, so what changes between them is the fds and not the
  // list of processes.
  const std::vector<std::int32_t> pids = src.listPids();
  EXPECT_EQ(src.gpuTimeNs(pids).at(100), 0u);

  // pid 200 opens a DRM client: found by the next walk of every fd only.
  const std::string p200 = t.at("/proc/200");
  ASSERT_TRUE(fsx::makeDirs(p200 + "/fd") && fsx::makeDirs(p200 + "/fdinfo"));
  // The link's target is what marks the fd as a DRM one. The link itself can be made whether or
  // not the machine has such a device.
  fs::create_symlink("/dev/dri/renderD128", p200 + "/fd/3");
  ASSERT_TRUE(fsx::writeAll(p200 + "/fdinfo/3", fdinfo(9, engine("render", 500))));
  // A remembered fd is read afresh on every call.
  ASSERT_TRUE(fsx::writeAll(t.at("/proc/100/fdinfo/7"), fdinfo(4, engine("copy", 3000))));
  clock.advanceSec(59);
  auto gpu = src.gpuTimeNs(pids);
  EXPECT_EQ(gpu.at(100), 2'000u) << "client 4's copy engine grew from 1000 ns";
  EXPECT_EQ(gpu.count(200), 0u) << "other processes' fds are not walked yet";
  clock.advanceSec(1);
  gpu = src.gpuTimeNs(pids);
  // The 500 ns it had when found are the baseline, so the later 1500 count as 1000.
  EXPECT_EQ(gpu.at(200), 0u) << "found, and its time counts from now";
  ASSERT_TRUE(fsx::writeAll(p200 + "/fdinfo/3", fdinfo(9, engine("render", 1500))));
  clock.advanceSec(1);
  EXPECT_EQ(src.gpuTimeNs(pids).at(200), 1'000u);

  // A remembered fd that was closed, or reused for another file, drops out
  // at once; the process keeps the time it had, so nothing steps back.
  fs::remove(t.at("/proc/100/fd/7"));
  ASSERT_TRUE(fsx::writeAll(t.at("/proc/100/fdinfo/7"), fdinfo(4, engine("copy", 90000))));
  fs::remove(p200 + "/fd/3");
  fs::create_symlink("/dev/null", p200 + "/fd/3");
  ASSERT_TRUE(fsx::writeAll(p200 + "/fdinfo/3", fdinfo(9, engine("render", 90000))));
  clock.advanceSec(1);
  gpu = src.gpuTimeNs(pids);
  EXPECT_EQ(gpu.at(100), 2'000u);
  EXPECT_EQ(gpu.at(200), 1'000u);
  EXPECT_TRUE(src.gpuTimeNs({300}).empty()) << "a pid gone from the list is forgotten";
}

TEST(LinuxLoad, InstalledMemoryFromTheOnlineMemoryBlocks) {
  // Twelve online blocks of 2 GiB and an offline one; MemTotal is short of 24 GiB.
  const std::uint64_t installed = 24ull << 30;
  LinuxSystemSource src(tree("memory_blocks"));
  EXPECT_EQ(src.installedMemory(), installed);
  SystemReader reader(std::make_unique<LinuxSystemSource>(tree("memory_blocks")));
  reader.parts = kPartsLight;
  const Snapshot s = reader.read();
  EXPECT_EQ(*s.load.ramTotal.value, installed);
  // Used memory still starts from MemTotal. Taken from the installed size, the 512 MiB missing
  // from MemTotal would show as used.
  EXPECT_EQ(*s.load.ramUsed.value, (24641536ull - 16000000ull) * 1024) << "MemTotal - MemAvailable";
  EXPECT_EQ(*reader.staticInfo().ramBytes.value, installed);
}

}  // namespace
}  // namespace vl
