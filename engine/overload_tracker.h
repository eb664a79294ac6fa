#pragma once
// One notice per spell of high CPU or memory use that lasts long enough.
// Times are whole seconds of a monotonic clock. GUI thread only.

#include <cstdint>

#include "engine/hot_watcher.h"

namespace vl {

class OverloadTracker {
public:
    // True once, when CPU or memory has stayed at or above overloadPct for
    // overloadMinutes; the spell ends only when both fall below it.
    bool update(const MeditationConfig& cfg, double ramPercent, double cpuPercent, std::int64_t now);

    std::int64_t overSince = -1;  // -1: not overloaded
    bool fired = false;
};

}  // namespace vl
