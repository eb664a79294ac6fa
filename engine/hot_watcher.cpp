/*
 * Decides when to beep, when to lower or restore the CPU limit and when to count down, leaving the
 * caller to carry each step out. HotWatcher::update re-arms its flags first, then handles the
 * throttle, then the countdown, and returns at most one kind of step per call, with the beep
 * alongside. The two free functions keep no state.
 */
#include "engine/hot_watcher.h"

#include <algorithm>

namespace vl {

namespace {

// A countdown step that comes this many seconds or more after the previous
// one means the flow stopped being fed (stale view, sleep): the countdown ends.
constexpr std::int64_t kMaxTickGapS = 6;

}  // namespace

HotStep HotWatcher::update(const MeditationConfig& cfg, bool valid, double x, std::int64_t now)
{
    HotStep step;
    if (valid) {
        // The 5-degree gap stops repeats: with warnC 90 a reading swinging between 89 and 91 beeps
        // once, and only one below 85 re-arms it.
        if (x < cfg.warnC - 5.0) beeped = false;
        if (x < cfg.hotC - 5.0) latched = false;
        if (!beeped && !cfg.meditating && cfg.notify && x >= cfg.warnC) {
            beeped = true;
            step.beep = true;
        }
    }

    const bool throttleWanted = valid && cfg.meditating && cfg.hotAction == 1;
    if (throttling) {
        // With hotC 90 the limit is lowered at 90 and restored below 75, or at once when the
        // reading goes missing or meditation ends.
        if (!throttleWanted || x < cfg.hotC - 15.0) {
            throttling = false;
            step.kind = HotStep::RestoreLimit;
            return step;
        }
        if (countdownStart >= 0) {
            countdownStart = -1;
            step.kind = HotStep::Cancelled;
        }
        return step;
    }

    if (countdownStart < 0 && throttleWanted && x >= cfg.hotC) {
        throttling = true;
        step.kind = HotStep::LowerLimit;
        step.action = 1;
        return step;
    }

    const bool countdownWanted =
        valid && cfg.meditating && (cfg.hotAction == 2 || cfg.hotAction == 3) && x >= cfg.hotC;

    if (countdownStart >= 0) {
        // With the last tick at 100, a call at 105 goes on and one at 106 cancels.
        const bool goesOn =
            countdownWanted && cfg.hotAction == countdownAction && now - lastTick < kMaxTickGapS;
        if (!goesOn) {
            countdownStart = -1;
            step.kind = HotStep::Cancelled;
            return step;
        }
    } else {
        if (!countdownWanted || latched) return step;
        countdownStart = now;
        countdownAction = cfg.hotAction;
    }

    lastTick = now;
    // For countdownS 60 started at 1000, the call at 1059 ticks with 1 left and the one at 1060
    // acts.
    const std::int64_t left = countdownStart + cfg.countdownS - now;
    step.action = cfg.hotAction;
    if (left > 0) {
        step.kind = HotStep::Tick;
        step.secondsLeft = static_cast<std::int32_t>(left);
        return step;
    }
    countdownStart = -1;
    latched = true;
    step.kind = HotStep::ActNow;
    step.secondsLeft = 0;
    return step;
}

void HotWatcher::cancel()
{
    countdownStart = -1;
    latched = true;
}

bool inMeditationWindow(const MeditationConfig& cfg, int m)
{
    const int start = cfg.startMin;
    const int end = cfg.endMin;
    if (start == end) return false;
    if (start < end) return start <= m && m < end;
    // For 1320 to 420, minute 1380 passes the first test, 300 the second, and 420 neither.
    return m >= start || m < end;
}

HotDecision decideHot(const MeditationConfig& cfg, double x, int elapsedSeconds)
{
    HotDecision d;
    if (!cfg.meditating) {
        d.beep = cfg.notify && x >= cfg.warnC;
        return d;
    }
    // Written as a negation so that NaN gives no action.
    if (!(x >= cfg.hotC)) return d;
    d.action = cfg.hotAction;
    switch (cfg.hotAction) {
    case 1:
        d.secondsLeft = 0;
        break;
    case 2:
    case 3:
        d.secondsLeft = std::max(0, cfg.countdownS - elapsedSeconds);
        break;
    default:
        d.action = 0;
        d.secondsLeft = -1;
        break;
    }
    return d;
}

}  // namespace vl
