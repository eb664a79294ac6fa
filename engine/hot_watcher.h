#pragma once
// The over-heat flow's decisions, kept free of any window so they can be
// driven by tables: one beep when the CPU gets warm outside meditation; in
// meditation either lowering the CPU limit or a countdown that ends with
// sleep or hibernation. Also the daily meditation time window.
//
// Times are whole seconds of a monotonic clock. GUI thread only.

#include <cstdint>

namespace vl {

// Built by the window from its settings.
struct MeditationConfig {
    bool meditating = false;
    std::int32_t hotAction = 0;  // 0 none, 1 lower the CPU limit, 2 sleep, 3 hibernate
    bool notify = false;
    double warnC = 90.0;  // beep threshold: the lower of hotC and 90
    double hotC = 90.0;   // over-heat threshold: 80, 90 or 95
    std::int32_t countdownS = 60;
    double overloadPct = 90.0;
    std::int32_t overloadMinutes = 5;
    bool scheduled = false;
    std::int32_t startMin = 1320;  // minutes after midnight
    std::int32_t endMin = 420;
};

// One result of HotWatcher::update.
struct HotStep {
    enum Kind : std::int32_t {
        Nothing = 0,
        Tick = 1,        // countdown running, secondsLeft > 0
        ActNow = 2,      // countdown reached zero: carry out `action`
        Cancelled = 3,   // countdown ended without acting
        LowerLimit = 4,  // lower the CPU limit
        RestoreLimit = 5,
    };
    std::int32_t kind = Nothing;
    bool beep = false;
    std::int32_t secondsLeft = 0;  // only for Tick
    std::int32_t action = 0;       // 1 for LowerLimit; the countdown's action for Tick and ActNow
};

class HotWatcher {
public:
    // `valid` is false when the temperature is missing or the view is stale.
    // Called on each view and every second while the countdown is shown.
    HotStep update(const MeditationConfig& cfg, bool valid, double cpuC, std::int64_t now);

    // The user cancelled the countdown: no new one until the CPU has cooled.
    void cancel();

    std::int64_t countdownStart = -1;  // -1: no countdown
    std::int64_t lastTick = 0;
    std::int32_t countdownAction = 0;
    bool beeped = false;      // warm beep given and not re-armed yet
    bool latched = false;     // no new countdown until the CPU has cooled
    bool throttling = false;  // the CPU limit is lowered
};

// Whether minute-of-day `minute` lies in [startMin, endMin), the window
// wrapping past midnight when start > end; empty when they are equal. The
// caller tests `scheduled`.
bool inMeditationWindow(const MeditationConfig& cfg, int minute);

// The heat decision without state. action 0 means none; secondsLeft is -1
// when there is no action, 0 for the CPU limit, else the countdown's rest.
struct HotDecision {
    bool beep = false;
    std::int32_t action = 0;
    std::int32_t secondsLeft = -1;
};
HotDecision decideHot(const MeditationConfig& cfg, double cpuC, int elapsedSeconds);

}  // namespace vl
