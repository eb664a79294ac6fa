#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vl {

// Where a reading came from.
enum class Source : std::uint8_t {
  NotReported = 0,
  BatteryGauge = 1,
  CpuSensor = 2,
  AcpiZone = 3,
  OsThermalState = 4,
  OsCounters = 5,
  OsPowerStatus = 6,
  SystemInfo = 7,
  StorageProperties = 8,
  Derived = 9,
};

// Why a reading has no value.
namespace missing {
constexpr std::uint8_t Present = 0;       // a value exists
constexpr std::uint8_t NotAvailable = 1;  // finalised and left unfilled by the reader
constexpr std::uint8_t QueryFailed = 5;   // the system query failed
constexpr std::uint8_t NotFilled = 7;     // default; survives only in unfinalised records
}  // namespace missing

// One measured quantity. With a value: missingReason 0 and a source. Without:
// a non-zero missingReason, extra 0 and not estimated.
template <typename T>
struct Reading {
  std::optional<T> value;
  Source source = Source::NotReported;
  bool estimated = false;
  std::uint8_t missingReason = missing::NotFilled;
  std::int16_t extra = 0;

  bool has() const { return value.has_value(); }
  T valueOr(T fallback) const { return value ? *value : fallback; }

  // Stores a value in a consistent way (reason 0, the given source).
  void set(T v, Source src, bool isEstimated = false) {
    value = std::move(v);
    source = src;
    estimated = isEstimated;
    missingReason = missing::Present;
  }
  // Drops the value in a consistent way (no source, not estimated, extra 0).
  void clear(std::uint8_t reason) {
    value.reset();
    source = Source::NotReported;
    estimated = false;
    missingReason = reason == missing::Present ? missing::NotAvailable : reason;
    extra = 0;
  }

  static Reading of(T v, Source src, bool isEstimated = false) {
    Reading r;
    r.set(std::move(v), src, isEstimated);
    return r;
  }
};

// A double reading's value only when it is a finite number: a NaN or an
// infinity from a broken sensor counts as missing.
inline std::optional<double> finiteValue(const Reading<double>& r) {
  if (r.value && std::isfinite(*r.value)) return r.value;
  return std::nullopt;
}

struct Battery {
  bool present = false;
  Reading<double> percent;   // charge 0-100
  Reading<bool> charging;
  Reading<bool> onAc;        // external power connected
  Reading<double> designWh;
  Reading<double> fullWh;
  Reading<double> nowWh;
  Reading<double> rateW;     // into the battery; negative while it drains
  Reading<double> adapterW;  // the adapter's rating
  Reading<double> tempC;
  Reading<std::int32_t> cycles;
};

struct ProcSample {
  std::int32_t pid = 0;
  std::string name;
  double cpuPercent = 0;  // share of the whole machine, 0-100
  double gpuPercent = 0;  // 0-100
  std::uint64_t memBytes = 0;
  double ioBytesPerSec = 0;  // disk read plus write
  // Start time in the system's own unit (on Linux clock ticks since boot,
  // field 22 of /proc/PID/stat); 0 = unknown. Tells a reused pid apart.
  std::uint64_t startTime = 0;
};

// Bits of Snapshot::parts.
constexpr std::uint8_t kPartsFull = 0x1F;
constexpr std::uint8_t kPartsLight = 0x07;
constexpr std::uint8_t kPartProcesses = 0x08;

struct Snapshot {
  std::int64_t unixTime = 0;
  std::uint8_t parts = kPartsFull;
  std::uint8_t quality = 0;
  Battery battery;
  struct Thermal {
    Reading<double> cpuC;
    Reading<double> zoneC;
    Reading<double> perfPercent;  // below 100 when throttled
    Reading<std::int32_t> osLevel;  // thermal pressure 0-3
  } thermal;
  struct Load {
    Reading<double> cpuPercent;
    Reading<std::uint64_t> ramUsed;
    Reading<std::uint64_t> ramTotal;
    Reading<std::uint64_t> diskFree;
    Reading<std::uint64_t> diskTotal;
  } load;
  std::vector<ProcSample> processes;  // only when kPartProcesses was asked for
  std::uint16_t incomplete = 0;       // parts read only in part
};

// Facts read once per run. Not finalised: a failed reading keeps its reason.
struct StaticInfo {
  Reading<std::string> cpuName;
  Reading<std::int32_t> physicalCores;
  Reading<std::int32_t> logicalCores;
  Reading<std::uint64_t> ramBytes;
  std::string os;
  std::string osVersion;
  std::string arch;
  std::string model;
  bool hasBattery = false;
};

// Marks every unfilled reading (reason 7) as not available (1) and sets the
// quality grade from count: <=0 -> 0, 1..2 -> 1, >=3 -> 2.
void finalizeSnapshot(Snapshot& s, int count);

// Consistency problems of a snapshot, empty when it is consistent.
std::vector<std::string> checkSnapshot(const Snapshot& s);

}  // namespace vl
