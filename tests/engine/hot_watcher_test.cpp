/*
 * Feeds scripted temperature readings to a watcher and checks the step each one gives, then checks
 * a time window and a single decision that take no watcher. The watcher tests build a config with
 * outside() or meditating() and pass rows to run(), which calls update() in order on one watcher,
 * so each row depends on the state left by those before it. Fields such as countdownStart and
 * latched are read directly where the returned step does not show what was kept. Times are plain
 * seconds handed in by the test, so nothing waits on a clock.
 */
#include "engine/hot_watcher.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vl::HotStep;
using vl::MeditationConfig;

// Leaves meditating at its default, which must be off for the beep tests to hold.
MeditationConfig outside(double warnC = 90)
{
    MeditationConfig c;
    c.notify = true;
    c.warnC = warnC;
    c.hotC = 90;
    return c;
}

// warnC follows hotC but is capped at 90: hotC 80 gives 80, hotC 95 gives 90. countdownS keeps its
// default, and the rows expecting 60 seconds left rely on that.
MeditationConfig meditating(int action, double hotC)
{
    MeditationConfig c;
    c.meditating = true;
    c.notify = true;
    c.hotAction = action;
    c.hotC = hotC;
    c.warnC = hotC < 90 ? hotC : 90;
    return c;
}

// One call of a scripted sequence and what it must give.
struct Call {
    bool valid;
    double cpuC;
    std::int64_t now;
    // As the rows use it: 0 nothing to do, 1 countdown running, 2 countdown over and action due, 3
    // countdown dropped, 4 CPU limit lowered, 5 limit restored.
    int kind;
    bool beep;
    int secondsLeft;
    int action;
};

// Takes the watcher by reference so a test can call run() again and go on from the same state. A
// mismatch does not stop the loop, so later failures may only follow from the first one reported.
void run(vl::HotWatcher& w, const MeditationConfig& cfg, const std::vector<Call>& calls)
{
    for (size_t i = 0; i < calls.size(); ++i) {
        const Call& c = calls[i];
        const HotStep s = w.update(cfg, c.valid, c.cpuC, c.now);
        EXPECT_EQ(s.kind, c.kind) << "call " << i << " at " << c.cpuC << " C, t=" << c.now;
        EXPECT_EQ(s.beep, c.beep) << "call " << i;
        EXPECT_EQ(s.secondsLeft, c.secondsLeft) << "call " << i;
        EXPECT_EQ(s.action, c.action) << "call " << i;
    }
}

TEST(HotWatcher, StartsIdle)
{
    vl::HotWatcher w;
    // -1 stands for no countdown, since 0 is a valid start time in these tests.
    EXPECT_EQ(w.countdownStart, -1);
    EXPECT_EQ(w.lastTick, 0);
    EXPECT_EQ(w.countdownAction, 0);
    EXPECT_FALSE(w.beeped);
    EXPECT_FALSE(w.latched);
    EXPECT_FALSE(w.throttling);
}

TEST(HotWatcher, BeepsOncePerWarmSpellOutsideMeditation)
{
    vl::HotWatcher w;
    // The gap between 90 and 85 keeps a reading that hovers near the limit from beeping again and
    // again. The last row is silent because the beep at t=10 is already spent.
    run(w, outside(), {
                          {true, 91, 0, 0, true, 0, 0},
                          {true, 95, 2, 0, false, 0, 0},
                          {true, 88, 4, 0, false, 0, 0},  // not below 85: not re-armed
                          {true, 91, 6, 0, false, 0, 0},
                          {true, 84, 8, 0, false, 0, 0},  // below 85: re-armed
                          {true, 91, 10, 0, true, 0, 0},
                          {true, 90, 12, 0, false, 0, 0},
                      });
}

TEST(HotWatcher, BeepNeedsNotifyValidReadingAndNoMeditation)
{
    MeditationConfig silent = outside();
    silent.notify = false;
    vl::HotWatcher a;
    run(a, silent, {{true, 99, 0, 0, false, 0, 0}});

    vl::HotWatcher b;
    // The invalid 99 must neither beep nor use up the beep, which the third row still gets. 90
    // equals warnC and counts as warm.
    run(b, outside(), {{false, 99, 0, 0, false, 0, 0}, {true, 89.9, 2, 0, false, 0, 0},
                       {true, 90, 4, 0, true, 0, 0}});

    // Meditation with no action: no beep and nothing else.
    vl::HotWatcher c;
    run(c, meditating(0, 90), {{true, 99, 0, 0, false, 0, 0}});
}

TEST(HotWatcher, InvalidReadingDoesNotReArmTheBeep)
{
    vl::HotWatcher w;
    // The invalid row carries 0 C, which would re-arm the beep if the value were looked at.
    run(w, outside(), {{true, 95, 0, 0, true, 0, 0}, {false, 0, 2, 0, false, 0, 0},
                       {true, 95, 4, 0, false, 0, 0}});
}

TEST(HotWatcher, CountdownTicksAndIsCancelledByAGapOrCooling)
{
    vl::HotWatcher w;
    const MeditationConfig cfg = meditating(2, 90);
    // A pause of 5 s between steps is accepted and leaves 60 - 5 = 55; 6 s drops the countdown
    // even though the CPU is still hot. Cooling drops it as soon as the reading is under hotC,
    // here at 89.
    run(w, cfg, {
                    {true, 92, 100, 1, false, 60, 2},
                    {true, 92, 105, 1, false, 55, 2},
                    {true, 92, 111, 3, false, 0, 0},  // 6 s after the previous step
                    // Not latched: a new countdown may start at once.
                    {true, 92, 112, 1, false, 60, 2},
                    {true, 89, 113, 3, false, 0, 0},
                    {true, 89, 114, 0, false, 0, 0},
                });
    EXPECT_EQ(w.countdownStart, -1);
}

TEST(HotWatcher, CountdownEndsInOneActionAndLatchesUntilCooled)
{
    vl::HotWatcher w;
    MeditationConfig cfg = meditating(2, 90);
    cfg.countdownS = 10;
    // The action is reported once, when 10 s have passed. After that the latch holds back a new
    // countdown however hot it gets, until a valid reading falls below 85.
    run(w, cfg, {
                    {true, 95, 0, 1, false, 10, 2},
                    {true, 95, 5, 1, false, 5, 2},
                    {true, 95, 9, 1, false, 1, 2},
                    {true, 95, 10, 2, false, 0, 2},
                    {true, 95, 11, 0, false, 0, 0},
                    {true, 95, 20, 0, false, 0, 0},
                    {false, 0, 21, 0, false, 0, 0},  // an invalid reading does not unlatch
                    {true, 95, 22, 0, false, 0, 0},
                    {true, 85, 23, 0, false, 0, 0},  // not below 85
                    {true, 95, 24, 0, false, 0, 0},
                    {true, 84.9, 25, 0, false, 0, 0},
                    {true, 95, 26, 1, false, 10, 2},
                });
}

TEST(HotWatcher, CountdownPassingItsEndWhileUnfedActsAtOnce)
{
    vl::HotWatcher w;
    MeditationConfig cfg = meditating(3, 80);
    cfg.countdownS = 3;
    // The 5 s pause is still accepted, so the 3 s countdown ends in its action, with secondsLeft
    // held at 0 rather than -2.
    run(w, cfg, {{true, 81, 0, 1, false, 3, 3}, {true, 81, 5, 2, false, 0, 3}});
}

TEST(HotWatcher, CancelByUserLatches)
{
    vl::HotWatcher w;
    const MeditationConfig cfg = meditating(2, 90);
    run(w, cfg, {{true, 95, 0, 1, false, 60, 2}});
    // Unlike a countdown dropped by a gap or by cooling, this one sets the latch. Otherwise the
    // next hot reading, one second later, would start the countdown the user just stopped.
    w.cancel();
    EXPECT_EQ(w.countdownStart, -1);
    EXPECT_TRUE(w.latched);
    run(w, cfg, {{true, 95, 1, 0, false, 0, 0}, {true, 84, 2, 0, false, 0, 0},
                 {true, 95, 3, 1, false, 60, 2}});
}

TEST(HotWatcher, ChangingTheActionOrLeavingMeditationCancels)
{
    struct Case {
        const char* name;
        MeditationConfig next;
        bool valid;
    };
    MeditationConfig toHibernate = meditating(3, 90);
    MeditationConfig ended = meditating(2, 90);
    // Only the flag changes, so hotAction stays 2 and the cancel can come from nothing else.
    ended.meditating = false;
    MeditationConfig noAction = meditating(0, 90);
    const Case cases[] = {
        {"sleep to hibernate", toHibernate, true},
        {"meditation off", ended, true},
        {"no action", noAction, true},
        {"invalid reading", meditating(2, 90), false},
    };
    for (const Case& c : cases) {
        vl::HotWatcher w;
        run(w, meditating(2, 90), {{true, 95, 0, 1, false, 60, 2}});
        // The reading stays at 95 and one second passes, which rules out cooling and a gap as the
        // cause.
        const HotStep s = w.update(c.next, c.valid, 95, 1);
        EXPECT_EQ(s.kind, HotStep::Cancelled) << c.name;
        EXPECT_EQ(w.countdownStart, -1) << c.name;
        EXPECT_FALSE(w.latched) << c.name;
    }
}

TEST(HotWatcher, LowersAndRestoresTheCpuLimit)
{
    vl::HotWatcher w;
    const MeditationConfig cfg = meditating(1, 95);
    // Action 1 has no countdown: the limit drops on the first reading at hotC and stays down until
    // one is below 80. No latch follows, so 95 at t=14 lowers it again.
    run(w, cfg, {
                    {true, 94.9, 0, 0, false, 0, 0},
                    {true, 95, 2, 4, false, 0, 1},
                    {true, 99, 4, 0, false, 0, 0},
                    {true, 81, 6, 0, false, 0, 0},
                    {true, 80, 8, 0, false, 0, 0},  // not below 80
                    {true, 79.9, 10, 5, false, 0, 0},
                    {true, 90, 12, 0, false, 0, 0},
                    {true, 95, 14, 4, false, 0, 1},
                    {false, 0, 16, 5, false, 0, 0},  // a lost reading restores it
                });
    EXPECT_FALSE(w.throttling);
}

TEST(HotWatcher, LimitIsRestoredWhenMeditationOrTheActionGoesAway)
{
    MeditationConfig ended = meditating(1, 90);
    ended.meditating = false;
    const MeditationConfig sleep = meditating(2, 90);
    // One config ends meditation and the other swaps the action, both still at 92 C. With sleep
    // the same reading could start a countdown, but a step has a single kind and the restore comes
    // first.
    for (const MeditationConfig& next : {ended, sleep}) {
        vl::HotWatcher w;
        run(w, meditating(1, 90), {{true, 92, 0, 4, false, 0, 1}});
        const HotStep s = w.update(next, true, 92, 2);
        EXPECT_EQ(s.kind, HotStep::RestoreLimit);
        EXPECT_FALSE(w.throttling);
    }
}

TEST(HotWatcher, BeepIsCarriedOnEveryKindOfStep)
{
    // Meditation switched off while the limit is lowered: the restore step
    // also carries the warm beep.
    vl::HotWatcher w;
    // Meditation mutes this first step, so the beep is still unspent when the next one comes at
    // 92, over warnC 90.
    run(w, meditating(1, 90), {{true, 92, 0, 4, false, 0, 1}});
    MeditationConfig ended = meditating(1, 90);
    ended.meditating = false;
    const HotStep s = w.update(ended, true, 92, 2);
    EXPECT_EQ(s.kind, HotStep::RestoreLimit);
    EXPECT_TRUE(s.beep);
}

TEST(MeditationWindow, AcrossMidnightAndWithinADay)
{
    struct Case {
        int start, end, minute;
        bool inside;
    };
    // Minutes of the day, start included and end excluded: 1320 to 420 is 22:00 to 07:00, so 419
    // is inside and 420 is not. Equal start and end make an empty window, not a full day.
    const Case cases[] = {
        {1320, 420, 1380, true}, {1320, 420, 419, true},  {1320, 420, 420, false},
        {1320, 420, 720, false}, {1320, 420, 1320, true}, {1320, 420, 0, true},
        {1320, 420, 1319, false}, {480, 1020, 480, true}, {480, 1020, 1019, true},
        {480, 1020, 1020, false}, {480, 1020, 479, false}, {600, 600, 600, false},
        {600, 600, 0, false},
    };
    for (const Case& c : cases) {
        MeditationConfig cfg;
        cfg.startMin = c.start;
        cfg.endMin = c.end;
        EXPECT_EQ(vl::inMeditationWindow(cfg, c.minute), c.inside)
            << c.start << "-" << c.end << " at " << c.minute;
    }
}

TEST(DecideHot, StatelessDecision)
{
    struct Case {
        const char* name;
        bool meditating;
        int action;
        bool notify;
        double cpuC;
        int elapsed;
        bool beep;
        int wantAction;
        // -1 when no action is due, unlike the steps from update(), which give 0.
        int secondsLeft;
    };
    // With the default 60 s countdown, 15 elapsed leaves 45, and 75 elapsed is held at 0 with the
    // action still due. The CPU limit ignores elapsed time.
    const Case cases[] = {
        {"warm outside", false, 2, true, 90, 0, true, 0, -1},
        {"warm outside, notify off", false, 2, false, 95, 0, false, 0, -1},
        {"cool outside", false, 2, true, 89, 0, false, 0, -1},
        {"below hotC in meditation", true, 2, true, 89, 0, false, 0, -1},
        {"sleep countdown", true, 2, true, 90, 15, false, 2, 45},
        {"hibernate past the end", true, 3, true, 95, 75, false, 3, 0},
        {"cpu limit", true, 1, true, 95, 30, false, 1, 0},
        {"no action", true, 0, true, 99, 0, false, 0, -1},
    };
    for (const Case& c : cases) {
        MeditationConfig cfg;
        cfg.meditating = c.meditating;
        cfg.hotAction = c.action;
        cfg.notify = c.notify;
        cfg.warnC = 90;
        cfg.hotC = 90;
        const vl::HotDecision d = vl::decideHot(cfg, c.cpuC, c.elapsed);
        EXPECT_EQ(d.beep, c.beep) << c.name;
        EXPECT_EQ(d.action, c.wantAction) << c.name;
        EXPECT_EQ(d.secondsLeft, c.secondsLeft) << c.name;
    }
}

}  // namespace
