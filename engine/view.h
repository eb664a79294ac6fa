#pragma once
// The immutable picture of one moment that the sampling thread publishes and
// the window reads everything it shows from. Built once per sample, then only
// shared: the window copies the pointer, never the view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/alert.h"
#include "core/machine_state.h"
#include "core/readings.h"
#include "core/update_state.h"
#include "engine/app_load.h"
#include "engine/verdict.h"
#include "engine/writer.h"

namespace vl {

// The sampling thread's counters (also spelt vl::Sampler::Stats).
struct SamplerStats {
  std::int64_t lastSampleAtMs = 0;  // monotonic ms at the end of the last good read; 0 before
  std::int32_t slowSamples = 0;     // reads that took more than 2,000 ms
  std::int32_t failedSamples = 0;   // failed reads in all
  bool halted = false;              // the third failed read in a row ended sampling
};

struct View {
  std::int32_t seq = 0;            // 1 for the first view of a run, +1 per view
  std::int64_t producedAtMs = 0;   // monotonic ms when built (staleness)
  Snapshot snapshot;               // the sample shown
  SamplerStats stats;
  Writer::Health writerHealth;     // zeros without a writer
  // Names of the files whose last kSaveFailsShown writes all failed.
  std::vector<std::string> failingFiles;
  Verdict verdict;                 // sentence in Vietnamese
  std::vector<AppLoad> top5;       // first at most 5 of topApps
  std::vector<AppLoad> topApps;    // at most 30 apps of the last 10 minutes, highest first
  std::vector<Alert> activeAlerts;
  std::vector<Alert> recentAlerts;  // closed in the last 90 days
  CalState calibration;
  UpdateState updateState;
  std::shared_ptr<const StaticInfo> staticInfo;  // shared by every view of a run
  bool drift = false;
  bool calibrationSuggested = false;
  // Files found at start-up but not readable: kept as they are and not
  // written this run ("may.ini", the alert history).
  bool machineFileUnreadable = false;
  bool alertFileUnreadable = false;
  // Of those, the files that were damaged and could not be set aside.
  bool machineFileKeptDamaged = false;
  bool alertFileKeptDamaged = false;
};

using ViewPtr = std::shared_ptr<const View>;

}  // namespace vl
