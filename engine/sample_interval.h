#pragma once
// How long the sampling thread waits between samples: the sample level's
// period for a shown or hidden window, lengthened on battery power, or a
// fixed override.

#include <cstdint>

#include "core/config.h"
#include "core/readings.h"

namespace vl {

// Longest interval the battery rule lengthens to: ten minutes.
constexpr int kMaxAdaptedIntervalMs = 600000;

// ms unchanged when ms <= 0, without a battery, or unless the on-AC reading
// says false. Otherwise doubled once below 20 % charge and once more when
// hidden, at most kMaxAdaptedIntervalMs.
int adaptedIntervalMs(int ms, bool visible, const Battery& battery);

// The interval in force. A positive override for the current visibility wins
// unchanged; otherwise the level's period (shown or hidden) in ms, adapted
// to lastBattery — the battery of the last successful sample, null before
// the first one.
int intervalInForceMs(const SampleTimes& times, bool visible, int visibleOverrideMs, int hiddenOverrideMs,
                      const Battery* lastBattery);
int intervalInForceMs(const Config& config, bool visible, int visibleOverrideMs, int hiddenOverrideMs,
                      const Battery* lastBattery);

}  // namespace vl
