/*
 * Times a spell of high load from its first reading: with overloadMinutes at 5, one begun at
 * second 100 fires at 400, then fired blocks repeats.
 */
#include "engine/overload_tracker.h"

namespace vl {

bool OverloadTracker::update(const MeditationConfig& cfg, double ram, double cpu, std::int64_t now)
{
    if (ram < cfg.overloadPct && cpu < cfg.overloadPct) {
        overSince = -1;
        fired = false;
        return false;
    }
    if (overSince < 0) overSince = now;
    if (fired) return false;
    if (now - overSince >= static_cast<std::int64_t>(cfg.overloadMinutes) * 60) {
        fired = true;
        return true;
    }
    return false;
}

}  // namespace vl
