/*
 * Feeds OverloadTracker timed RAM and CPU readings and checks that a spell of high load fires once
 * when it has lasted long enough, and again only after both values have dropped below the limit.
 */
#include "engine/overload_tracker.h"

#include <gtest/gtest.h>

namespace {

TEST(OverloadTracker, FiresOncePerSpellAfterTheSetMinutes)
{
    struct Step {
        double ram, cpu;
        std::int64_t now;
        bool fires;
    };
    // With the default settings the spell starts at 100 and fires at 400, after 300 seconds; 399
    // is one too early.
    const Step steps[] = {
        {50, 10, 50, false},  {90, 10, 100, false}, {92, 10, 399, false}, {90, 10, 400, true},
        {95, 10, 402, false}, {95, 99, 900, false}, {89, 95, 1000, false},  // CPU keeps the spell
        {89.9, 89.9, 1100, false},                                          // both below: re-armed
        {10, 90, 1200, false}, {10, 90, 1499, false}, {10, 90, 1500, true},
    };
    vl::MeditationConfig cfg;
    vl::OverloadTracker t;
    EXPECT_EQ(t.overSince, -1);
    EXPECT_FALSE(t.fired);
    for (const Step& s : steps) {
        EXPECT_EQ(t.update(cfg, s.ram, s.cpu, s.now), s.fires) << "t=" << s.now;
    }
}

TEST(OverloadTracker, SpellStartIsTheFirstHighReading)
{
    vl::MeditationConfig cfg;
    cfg.overloadPct = 80;
    cfg.overloadMinutes = 1;
    vl::OverloadTracker t;
    EXPECT_FALSE(t.update(cfg, 80, 0, 10));
    EXPECT_EQ(t.overSince, 10);
    EXPECT_FALSE(t.update(cfg, 85, 0, 20));
    EXPECT_EQ(t.overSince, 10);
    // 10 + 60 seconds: the minute counts from the first reading at the limit, not from the one at
    // 20.
    EXPECT_TRUE(t.update(cfg, 85, 0, 70));
    EXPECT_FALSE(t.update(cfg, 0, 0, 80));
    EXPECT_EQ(t.overSince, -1);
    EXPECT_FALSE(t.fired);
}

}  // namespace
