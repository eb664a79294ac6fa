#pragma once
// A vl::SystemSource whose answers a test sets directly. Each operation
// returns the field of the same name; processes not in `procs` (or mapped to
// an empty optional) cannot be read. Counts of calls show what was asked.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "platform/system_source.h"

namespace vl {
namespace test {

class FakeSystemSource final : public SystemSource {
 public:
  std::vector<BatteryProps> batteryProps;  // one entry per battery
  std::optional<std::uint64_t> pressure;
  std::optional<double> cpuTemp;
  std::optional<CpuTicks> ticks;
  std::uint64_t installed = 0;
  std::uint64_t page = 0;
  std::optional<VmPages> vm;
  std::optional<DiskSpace> disk;
  std::vector<std::int32_t> pids;
  std::map<std::int32_t, std::optional<ProcUsage>> procs;
  std::map<std::int32_t, std::uint64_t> gpu;
  std::uint64_t nowNs = 0;
  std::int32_t cpus = 0;
  StaticFacts facts;

  int pidListCalls = 0;
  int usageCalls = 0;
  int gpuCalls = 0;
  std::vector<std::int32_t> gpuPids;  // the list the last gpuTimeNs() was given

  // Adds pid to the list with the given counters.
  void setProc(std::int32_t pid, const ProcUsage& u);

  std::vector<BatteryProps> batteries() override { return batteryProps; }
  std::optional<std::uint64_t> thermalPressure() override { return pressure; }
  std::optional<double> cpuTemperature() override { return cpuTemp; }
  std::optional<CpuTicks> cpuTicks() override { return ticks; }
  std::uint64_t installedMemory() override { return installed; }
  std::uint64_t pageSize() override { return page; }
  std::optional<VmPages> vmPages() override { return vm; }
  std::optional<DiskSpace> systemDisk() override { return disk; }
  std::vector<std::int32_t> listPids() override;
  std::optional<ProcUsage> processUsage(std::int32_t pid) override;
  std::map<std::int32_t, std::uint64_t> gpuTimeNs(const std::vector<std::int32_t>& pids) override;
  std::uint64_t monotonicNs() override { return nowNs; }
  std::int32_t logicalCpus() override { return cpus; }
  StaticFacts staticFacts() override { return facts; }
};

}  // namespace test
}  // namespace vl
