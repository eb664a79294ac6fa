#pragma once
// vl::SystemSource over Linux's /proc and /sys. Every path is taken below a
// root folder: "/" for the running machine, a fixture tree in tests.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system_source.h"

namespace vl {

class LinuxSystemSource final : public SystemSource {
 public:
  explicit LinuxSystemSource(std::string root = "/");

  std::optional<BatteryProps> battery() override;
  std::optional<std::uint64_t> thermalPressure() override;
  std::optional<double> cpuTemperature() override;
  std::optional<CpuTicks> cpuTicks() override;
  std::uint64_t installedMemory() override;
  std::uint64_t pageSize() override;
  std::optional<VmPages> vmPages() override;
  std::optional<DiskSpace> systemDisk() override;
  std::vector<std::int32_t> listPids() override;
  std::optional<ProcUsage> processUsage(std::int32_t pid) override;
  std::map<std::int32_t, std::uint64_t> gpuTimeNs() override;
  std::uint64_t monotonicNs() override;
  std::int32_t logicalCpus() override;
  StaticFacts staticFacts() override;

  // root + rel, where rel starts with '/'.
  std::string path(const std::string& rel) const;

 private:
  bool findBattery();
  void findExternalSupplies();
  bool findTempInputs();
  bool readMeminfo(std::uint64_t& totalKb, std::uint64_t& availKb);

  std::string root_;  // without a trailing '/'
  // Paths found by a scan and kept until a read through them fails.
  std::string batteryDir_;                   // empty: none found
  std::vector<std::string> externalOnline_;  // "online" files of Mains and USB supplies
  std::vector<std::string> tempInputs_;      // hwmon CPU package or die inputs
  std::vector<std::string> zoneInputs_;      // x86_pkg_temp thermal zones, the fallback
  std::uint64_t memTotalKb_ = 0;  // installed memory does not change while running
  std::int32_t logicalCpus_ = 0;
  std::int64_t clockTicks_ = 100;  // sysconf(_SC_CLK_TCK)
  std::string buf_;                // reused read buffer
};

}  // namespace vl
