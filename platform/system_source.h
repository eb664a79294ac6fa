#pragma once
// The machine's raw facts as the system reader needs them, one operation per
// platform query. The reader's arithmetic (conversions, bounds, rates) lives
// in platform/system_reader.cpp and sees the operating system only through
// this interface; each platform fills it from its own sources, and tests from
// a fake. Every operation can fail: an empty optional (or an empty list) is a
// failed query, and the readings that depend on it stay empty.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vl {

// Properties of one battery's gauge in the units the reader converts:
// capacities in mAh, voltage in mV, currents in mA, temperature in hundredths
// of a degree Celsius. A property the gauge does not report stays empty.
struct BatteryProps {
  std::optional<bool> installed;           // absent: counts as installed
  std::optional<double> voltageMv;
  std::optional<double> designMah;
  std::optional<double> rawMaxMah;         // full-charge capacity as measured
  std::optional<double> nominalMaxMah;     // full-charge capacity, the fallback
  std::optional<double> rawCurrentMah;     // remaining charge
  std::optional<std::int64_t> cycleCount;
  std::optional<std::int64_t> temperatureCenti;
  std::optional<bool> externalConnected;
  std::optional<bool> isCharging;
  // The gauge itself says the battery drains, which also happens with the
  // charger in (a weak charger under load); empty where it does not say.
  std::optional<bool> isDischarging;
  std::optional<std::int64_t> instantAmperageMa;  // signed, keeps its sign on AC
  std::optional<std::int64_t> amperageMa;         // signed, averaged
  std::optional<std::int64_t> adapterWatts;       // the adapter's rating
};

// Cumulative CPU ticks of the whole machine since boot.
struct CpuTicks {
  std::uint64_t user = 0;
  std::uint64_t system = 0;
  std::uint64_t idle = 0;
  std::uint64_t nice = 0;
};

// Page counts of the virtual-memory statistics; bytes = count × page size.
struct VmPages {
  std::uint64_t wired = 0;
  std::uint64_t internal = 0;
  std::uint64_t purgeable = 0;
  std::uint64_t compressor = 0;
};

struct DiskSpace {
  std::uint64_t blockSize = 0;
  std::uint64_t totalBlocks = 0;
  std::uint64_t availableBlocks = 0;  // free to unprivileged users
};

// One process's counters since it started.
struct ProcUsage {
  std::string name;
  std::uint64_t cpuNs = 0;        // user plus system CPU time
  std::uint64_t footprint = 0;    // physical memory footprint in bytes
  std::uint64_t diskRead = 0;     // bytes
  std::uint64_t diskWritten = 0;  // bytes
  bool ioKnown = true;            // false: the disk counters could not be read
  std::uint64_t startTime = 0;    // in the platform's own unit; 0 = unknown
};

// Facts read once per run.
struct StaticFacts {
  std::optional<std::string> cpuBrand;
  std::optional<std::int64_t> physicalCpus;
  std::optional<std::int64_t> logicalCpus;
  std::optional<std::uint64_t> memBytes;
  std::string osName;
  std::string osVersion;
  std::string arch;
  std::string model;
};

// The bound every CPU temperature must meet to count as a reading.
inline bool plausibleCpuTemp(double celsius) { return celsius > 0 && celsius <= 130; }

class SystemSource {
 public:
  virtual ~SystemSource() = default;

  // Every battery of the machine itself (not those of its peripherals), each
  // in its own units; empty when there is none or none can be read. External
  // power is a fact of the machine, so each entry carries the same one.
  virtual std::vector<BatteryProps> batteries() = 0;
  // The system's thermal-pressure state; empty where the system has none.
  virtual std::optional<std::uint64_t> thermalPressure() = 0;
  // Best CPU temperature in °C among the platform's CPU sensors; empty when
  // no sensor gives a plausible value.
  virtual std::optional<double> cpuTemperature() = 0;
  virtual std::optional<CpuTicks> cpuTicks() = 0;
  // Installed memory in bytes; 0 when unknown.
  virtual std::uint64_t installedMemory() = 0;
  // Bytes per page of vmPages(); 0 when unknown.
  virtual std::uint64_t pageSize() = 0;
  virtual std::optional<VmPages> vmPages() = 0;
  virtual std::optional<DiskSpace> systemDisk() = 0;

  // Pids of all processes; empty when the list cannot be had.
  virtual std::vector<std::int32_t> listPids() = 0;
  // Empty when the process's usage cannot be read (gone, or not allowed).
  virtual std::optional<ProcUsage> processUsage(std::int32_t pid) = 0;
  // Accumulated GPU time per pid in nanoseconds, for the pids of the list
  // just read by listPids() (so the process table is walked once per pass);
  // pids without any are absent.
  virtual std::map<std::int32_t, std::uint64_t> gpuTimeNs(const std::vector<std::int32_t>& pids) = 0;
  // A monotonic clock in nanoseconds.
  virtual std::uint64_t monotonicNs() = 0;
  // Logical CPUs; 0 when unknown.
  virtual std::int32_t logicalCpus() = 0;

  virtual StaticFacts staticFacts() = 0;
};

}  // namespace vl
