#pragma once
// The system reader: turns the raw facts of a vl::SystemSource into one
// vl::Snapshot per read (battery, several of them read as one, thermal, load
// and, when asked for, the process list with per-process rates) and the run's
// vl::StaticInfo.

#include <cstdint>
#include <map>
#include <memory>

#include "core/clock.h"
#include "engine/platform.h"
#include "platform/system_source.h"

namespace vl {

class SystemReader final : public Reader {
 public:
  // The clock gives each snapshot's unixTime; it must outlive the reader.
  explicit SystemReader(std::unique_ptr<SystemSource> source, const Clock& clock = systemClock());

  // Never throws for a failed query: what cannot be read stays empty.
  Snapshot read() override;
  StaticInfo staticInfo() override;

  SystemSource& source() { return *source_; }

 private:
  struct PrevProc {
    std::uint64_t cpuNs = 0;
    std::uint64_t ioBytes = 0;
    std::uint64_t gpuNs = 0;
    std::uint64_t startTime = 0;
    bool ioKnown = false;
  };

  void readBattery(Snapshot& s);
  void readProcesses(Snapshot& s);

  std::unique_ptr<SystemSource> source_;
  const Clock& clock_;
  std::uint64_t prevIdleTicks_ = 0;
  std::uint64_t prevTotalTicks_ = 0;  // 0 = no previous CPU read
  std::uint64_t prevProcTime_ = 0;    // monotonic ns of the last process pass; 0 = none
  std::map<std::int32_t, PrevProc> prevProcs_;
};

}  // namespace vl
