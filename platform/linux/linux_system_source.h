#pragma once
// vl::SystemSource over Linux's /proc and /sys. Every path is taken below a
// root folder: "/" for the running machine, a fixture tree in tests.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/system_source.h"

namespace vl {

class LinuxSystemSource final : public SystemSource {
 public:
  // monotonic: the clock in nanoseconds behind monotonicNs() and the rescan
  // intervals; empty for CLOCK_MONOTONIC.
  explicit LinuxSystemSource(std::string root = "/", std::function<std::uint64_t()> monotonic = {});

  // How long a sysfs scan (batteries, external supplies, sensors) and the walk
  // of every process's fds for DRM handles are trusted before they are done
  // again.
  static constexpr std::uint64_t kRescanNs = 60'000'000'000ull;

  std::vector<BatteryProps> batteries() override;
  std::optional<std::uint64_t> thermalPressure() override;
  std::optional<double> cpuTemperature() override;
  std::optional<CpuTicks> cpuTicks() override;
  std::uint64_t installedMemory() override;
  std::uint64_t pageSize() override;
  std::optional<VmPages> vmPages() override;
  std::optional<DiskSpace> systemDisk() override;
  std::vector<std::int32_t> listPids() override;
  std::optional<ProcUsage> processUsage(std::int32_t pid) override;
  std::map<std::int32_t, std::uint64_t> gpuTimeNs(const std::vector<std::int32_t>& pids) override;
  std::uint64_t monotonicNs() override;
  std::int32_t logicalCpus() override;
  StaticFacts staticFacts() override;

  // root + rel, where rel starts with '/'.
  std::string path(const std::string& rel) const;

 private:
  void findBatteries();
  BatteryProps batteryAt(const std::string& dir);
  void findExternalSupplies(std::uint64_t now);
  std::optional<bool> externalPower(std::uint64_t now);
  bool findTempInputs();
  bool readMeminfo(std::uint64_t& totalKb, std::uint64_t& availKb);
  // Online memory blocks × block size; 0 where the kernel lists no blocks.
  std::uint64_t memoryBlocksBytes();
  // Fds of pid that point into /dev/dri, from its fd folder; false when the
  // folder cannot be read.
  bool drmFdsOf(std::int32_t pid, std::vector<std::string>& fds);

  std::string root_;  // without a trailing '/'
  // Paths found by a scan and kept until a read through them fails.
  std::vector<std::string> batteryDirs_;     // the machine's own batteries
  std::vector<std::string> externalOnline_;  // answering "online" files of Mains and USB supplies
  std::vector<std::string> tempInputs_;      // hwmon CPU package or die inputs
  std::vector<std::string> zoneInputs_;      // x86_pkg_temp thermal zones, the fallback
  // Scans are not repeated before these times, so the supplies are not
  // searched on every sample (the sensors only while none answer).
  std::uint64_t batteryScanAt_ = 0;
  std::uint64_t externalScanAt_ = 0;
  std::uint64_t tempScanAt_ = 0;
  bool tempRescanPending_ = false;  // a dropped input may come back at tempScanAt_
  bool tempRetried_ = false;        // the current inputs come from a scan after all failed
  // pid -> its fds known to point into /dev/dri. Only these are read on each
  // sample; every process's fds are walked again at fdWalkAt_.
  std::map<std::int32_t, std::vector<std::string>> drmFds_;
  std::uint64_t fdWalkAt_ = 0;
  bool fdWalked_ = false;
  // pid -> DRM client id -> engine -> busy ns, as last read.
  std::map<std::int32_t, std::map<std::uint64_t, std::map<std::string, std::uint64_t>>> drmEngines_;
  // pid -> the busiest engine's time of each of its clients, added up pass by
  // pass: the GPU time reported for it, growing as long as the process lives.
  std::map<std::int32_t, std::uint64_t> drmBusyNs_;
  std::function<std::uint64_t()> monotonic_;
  std::uint64_t installedBytes_ = 0;  // installed memory does not change while running
  std::int32_t logicalCpus_ = 0;
  std::int64_t clockTicks_ = 100;  // sysconf(_SC_CLK_TCK)
  std::uint64_t pageBytes_ = 4096;  // sysconf(_SC_PAGESIZE), the unit of statm
  // Noted by listPids for its pass: /proc/meminfo showed swap in use to be 0,
  // so no process has any in swap and statm's resident − shared pages are its
  // RssAnon; processUsage then reads the small statm instead of status.
  bool noSwapInUse_ = false;
  std::string buf_;                // reused read buffer
};

}  // namespace vl
