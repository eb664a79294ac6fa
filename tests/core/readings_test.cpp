/*
 * Tests the rules that tie a reading's value, source, missing reason, estimated flag and extra
 * together, and the two snapshot-wide steps that rely on them. A table of accessors lets one loop
 * visit readings of different types under the names used in the check's messages. finalizeSnapshot
 * turns the unfilled reason 7 into 1 and derives the quality from a count. checkSnapshot returns
 * its findings as texts in a fixed order, and an empty list means that no rule was broken.
 */
#include "core/readings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace vl {
namespace {

using Texts = std::vector<std::string>;

// The nineteen readings with their keys, so tests can touch each one.
struct ReadingRef {
  // Must match the name checkSnapshot puts in its texts, because the test builds the expected
  // message from it.
  const char* key;
  // The three functions take a Snapshot and hide the reading's type, so doubles, booleans and
  // integers fit in one vector.
  std::function<std::uint8_t(const Snapshot&)> reason;
  std::function<void(Snapshot&)> setValueNoSource;  // breaks the invariant
  std::function<void(Snapshot&)> setValid;
};

// Builds the accessors for one field. `get` has to return a reference to the field inside the
// snapshot it is given, because two of the accessors write through it.
template <typename T, typename Get>
ReadingRef ref(const char* key, Get get, T sample) {
  // The getter takes a mutable snapshot, hence the const_cast. This accessor just reads the reason
  // through it.
  return {key,
          [get](const Snapshot& s) { return get(const_cast<Snapshot&>(s)).missingReason; },
          [get, sample](Snapshot& s) {
            // Writes the fields directly instead of calling set, to reach a state with a value,
            // reason Present and no source.
            auto& r = get(s);
            r.value = sample;
            r.missingReason = missing::Present;
            r.source = Source::NotReported;
          },
          [get, sample](Snapshot& s) { get(s).set(sample, Source::Derived); }};
}

// The getters spell out `-> auto&`. Without it a lambda would return a copy, and the setters would
// change that copy and leave the snapshot as it was. The samples are chosen to break no range
// rule, such as 50 for the percentage.
std::vector<ReadingRef> allReadings() {
  return {
      ref("battery.percent", [](Snapshot& s) -> auto& { return s.battery.percent; }, 50.0),
      ref("battery.charging", [](Snapshot& s) -> auto& { return s.battery.charging; }, true),
      ref("battery.onAc", [](Snapshot& s) -> auto& { return s.battery.onAc; }, true),
      ref("battery.designWh", [](Snapshot& s) -> auto& { return s.battery.designWh; }, 50.0),
      ref("battery.fullWh", [](Snapshot& s) -> auto& { return s.battery.fullWh; }, 45.0),
      ref("battery.nowWh", [](Snapshot& s) -> auto& { return s.battery.nowWh; }, 20.0),
      ref("battery.rateW", [](Snapshot& s) -> auto& { return s.battery.rateW; }, -7.5),
      ref("battery.adapterW", [](Snapshot& s) -> auto& { return s.battery.adapterW; }, 61.0),
      ref("battery.tempC", [](Snapshot& s) -> auto& { return s.battery.tempC; }, 31.0),
      ref("battery.cycles", [](Snapshot& s) -> auto& { return s.battery.cycles; }, std::int32_t{120}),
      ref("thermal.cpuC", [](Snapshot& s) -> auto& { return s.thermal.cpuC; }, 60.0),
      ref("thermal.zoneC", [](Snapshot& s) -> auto& { return s.thermal.zoneC; }, 55.0),
      ref("thermal.perfPercent", [](Snapshot& s) -> auto& { return s.thermal.perfPercent; }, 100.0),
      ref("thermal.osLevel", [](Snapshot& s) -> auto& { return s.thermal.osLevel; }, std::int32_t{0}),
      ref("load.cpuPercent", [](Snapshot& s) -> auto& { return s.load.cpuPercent; }, 12.0),
      ref("load.ramUsed", [](Snapshot& s) -> auto& { return s.load.ramUsed; }, std::uint64_t{1} << 30),
      ref("load.ramTotal", [](Snapshot& s) -> auto& { return s.load.ramTotal; }, std::uint64_t{1} << 33),
      ref("load.diskFree", [](Snapshot& s) -> auto& { return s.load.diskFree; }, std::uint64_t{1} << 34),
      ref("load.diskTotal", [](Snapshot& s) -> auto& { return s.load.diskTotal; }, std::uint64_t{1} << 38),
  };
}

// Gives a snapshot with a time, so "unixTime not set" does not appear among the texts and what
// remains comes from the case under test.
Snapshot timed() {
  Snapshot s;
  s.unixTime = 1700000000;
  return s;
}

TEST(Reading, DefaultIsUnfilled) {
  Reading<double> r;
  EXPECT_FALSE(r.value.has_value());
  EXPECT_EQ(r.source, Source::NotReported);
  EXPECT_FALSE(r.estimated);
  // 7 marks a reading that nobody has filled or explained yet. finalizeSnapshot later replaces it
  // with 1.
  EXPECT_EQ(r.missingReason, 7);
  EXPECT_EQ(r.extra, 0);
  EXPECT_DOUBLE_EQ(r.valueOr(-1), -1);
}

// Pins the numbers themselves, so reordering the enumerators or inserting one in the middle fails
// here.
TEST(Reading, SourceValuesAreFixed) {
  EXPECT_EQ(static_cast<int>(Source::NotReported), 0);
  EXPECT_EQ(static_cast<int>(Source::BatteryGauge), 1);
  EXPECT_EQ(static_cast<int>(Source::CpuSensor), 2);
  EXPECT_EQ(static_cast<int>(Source::AcpiZone), 3);
  EXPECT_EQ(static_cast<int>(Source::OsThermalState), 4);
  EXPECT_EQ(static_cast<int>(Source::OsCounters), 5);
  EXPECT_EQ(static_cast<int>(Source::OsPowerStatus), 6);
  EXPECT_EQ(static_cast<int>(Source::SystemInfo), 7);
  EXPECT_EQ(static_cast<int>(Source::StorageProperties), 8);
  EXPECT_EQ(static_cast<int>(Source::Derived), 9);
}

TEST(Reading, SetAndClearKeepTheInvariant) {
  Snapshot s = timed();
  s.thermal.cpuC.set(70.0, Source::CpuSensor, true);
  EXPECT_TRUE(checkSnapshot(s).empty());
  s.thermal.cpuC.extra = 2;
  // clear has to reset the estimated flag and `extra` along with the value. A reading without a
  // value that kept either of them would be reported by the check below.
  s.thermal.cpuC.clear(missing::QueryFailed);
  EXPECT_EQ(s.thermal.cpuC.missingReason, 5);
  EXPECT_TRUE(checkSnapshot(s).empty());
}

TEST(Reading, FiniteValueDropsNanAndInfinity) {
  EXPECT_FALSE(finiteValue(Reading<double>{}).has_value());
  // The optional is compared with a plain number, so an empty result would fail here as well.
  EXPECT_EQ(finiteValue(Reading<double>::of(42.5, Source::CpuSensor)), 42.5);
  EXPECT_FALSE(finiteValue(Reading<double>::of(std::nan(""), Source::CpuSensor)).has_value());
  EXPECT_FALSE(finiteValue(Reading<double>::of(INFINITY, Source::CpuSensor)).has_value());
  EXPECT_FALSE(finiteValue(Reading<double>::of(-INFINITY, Source::CpuSensor)).has_value());
}

TEST(Snapshot, Defaults) {
  Snapshot s;
  EXPECT_EQ(s.unixTime, 0);
  EXPECT_EQ(s.parts, 0x1F);
  EXPECT_EQ(s.quality, 0);
  EXPECT_FALSE(s.battery.present);
  EXPECT_TRUE(s.processes.empty());
  EXPECT_EQ(s.incomplete, 0);
  for (const auto& r : allReadings()) EXPECT_EQ(r.reason(s), 7) << r.key;

  StaticInfo info;
  EXPECT_EQ(info.cpuName.missingReason, 7);
  EXPECT_EQ(info.ramBytes.missingReason, 7);
  EXPECT_FALSE(info.hasBattery);
}

TEST(FinalizeSnapshot, MarksUnfilledReadingsNotAvailable) {
  Snapshot s;
  finalizeSnapshot(s, 0);
  EXPECT_EQ(s.quality, 0);
  for (const auto& r : allReadings()) EXPECT_EQ(r.reason(s), 1) << r.key;
}

TEST(FinalizeSnapshot, LeavesValuesAndOtherReasonsAlone) {
  Snapshot s;
  s.thermal.cpuC.set(61.0, Source::CpuSensor);
  // Sets a reason other than 7 by hand. It must stay 5 after the call, while the untouched zoneC
  // goes from 7 to 1.
  s.load.cpuPercent.missingReason = missing::QueryFailed;
  finalizeSnapshot(s, 0);
  EXPECT_EQ(s.thermal.cpuC.missingReason, 0);
  EXPECT_EQ(s.thermal.cpuC.value, 61.0);
  EXPECT_EQ(s.load.cpuPercent.missingReason, 5);
  EXPECT_EQ(s.thermal.zoneC.missingReason, 1);
}

TEST(FinalizeSnapshot, QualityFromCount) {
  // Counts of zero or less give 0, one or two give 1, and three or more give 2.
  const struct {
    int count;
    int quality;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 1}, {3, 2}, {40, 2}};
  for (const auto& c : cases) {
    Snapshot s;
    // A starting value that no case expects, so the test fails if finalizeSnapshot leaves the
    // quality unwritten.
    s.quality = 9;
    finalizeSnapshot(s, c.count);
    EXPECT_EQ(s.quality, c.quality) << "count " << c.count;
  }
}

TEST(CheckSnapshot, FreshSnapshotOnlyLacksTime) {
  // Readings still at reason 7 are no breach, so the missing time is the single finding. Zero and
  // negative times are treated alike.
  EXPECT_EQ(checkSnapshot(Snapshot{}), Texts{"unixTime not set"});
  Snapshot negative;
  negative.unixTime = -5;
  EXPECT_EQ(checkSnapshot(negative), Texts{"unixTime not set"});
  EXPECT_TRUE(checkSnapshot(timed()).empty());
}

TEST(CheckSnapshot, EveryReadingIsCheckedUnderItsKey) {
  for (const auto& r : allReadings()) {
    Snapshot s = timed();
    r.setValid(s);
    EXPECT_TRUE(checkSnapshot(s).empty()) << r.key;
    // Applied on top of the valid reading, so the lost source is the sole fault. ramUsed stands
    // without a total here, which keeps the comparison between the two from adding a text.
    r.setValueNoSource(s);
    EXPECT_EQ(checkSnapshot(s), Texts{std::string("invalid Reading: ") + r.key});
  }
}

TEST(CheckSnapshot, InvariantBreaches) {
  // Each change starts from an unfilled thermal.cpuC. An estimated flag without a value gives two
  // texts, the general one and the specific one, while `extra` is allowed as long as a value
  // stands beside it.
  const struct {
    const char* name;
    std::function<void(Reading<double>&)> breakIt;
    Texts expected;
  } cases[] = {
      {"value with a missing reason",
       [](Reading<double>& r) {
         r.set(50, Source::CpuSensor);
         r.missingReason = 1;
       },
       {"invalid Reading: thermal.cpuC"}},
      {"no value with reason 0", [](Reading<double>& r) { r.missingReason = 0; },
       {"invalid Reading: thermal.cpuC"}},
      {"no value with extra", [](Reading<double>& r) { r.extra = 2; },
       {"invalid Reading: thermal.cpuC"}},
      {"value with extra is fine",
       [](Reading<double>& r) {
         r.set(50, Source::CpuSensor);
         r.extra = 2;
       },
       {}},
      {"estimated without value", [](Reading<double>& r) { r.estimated = true; },
       {"invalid Reading: thermal.cpuC", "estimated without value: thermal.cpuC"}},
  };
  for (const auto& c : cases) {
    Snapshot s = timed();
    c.breakIt(s.thermal.cpuC);
    EXPECT_EQ(checkSnapshot(s), c.expected) << c.name;
  }
}

TEST(CheckSnapshot, TextsComeInOrder) {
  Snapshot s;  // no time
  s.load.diskTotal.estimated = true;
  // One call breaks two rules, the missing source and the range. Both texts are expected, so the
  // range is tested even on a reading already found invalid.
  s.battery.percent.set(120, Source::NotReported);
  s.load.ramUsed.set(10, Source::OsCounters);
  s.load.ramTotal.set(5, Source::OsCounters);
  // The order is time first, then faults of single readings with the estimated text right after
  // its own reading, then the percentage range and the memory comparison.
  EXPECT_EQ(checkSnapshot(s),
            (Texts{"unixTime not set", "invalid Reading: battery.percent",
                   "invalid Reading: load.diskTotal", "estimated without value: load.diskTotal",
                   "battery.percent outside 0..100", "ramUsed greater than ramTotal"}));
}

TEST(CheckSnapshot, PercentRange) {
  const struct {
    // Both ends belong to the range: 0 and 100 pass, while -0.1 and 100.5 do not.
    double pct;
    bool ok;
  } cases[] = {{0, true}, {100, true}, {55.5, true}, {100.5, false}, {-0.1, false}};
  for (const auto& c : cases) {
    Snapshot s = timed();
    s.battery.percent.set(c.pct, Source::BatteryGauge);
    EXPECT_EQ(checkSnapshot(s).empty(), c.ok) << c.pct;
  }
}

TEST(CheckSnapshot, RamUsedAgainstTotal) {
  const struct {
    // An empty optional leaves that reading missing. The comparison needs both sides, so 9 used
    // without a total passes, and so does a total alone. Equal values pass too.
    std::optional<std::uint64_t> used, total;
    bool ok;
  } cases[] = {{8, 8, true}, {7, 8, true}, {9, 8, false}, {9, std::nullopt, true},
               {std::nullopt, 8, true}};
  for (const auto& c : cases) {
    Snapshot s = timed();
    if (c.used) s.load.ramUsed.set(*c.used, Source::OsCounters);
    if (c.total) s.load.ramTotal.set(*c.total, Source::OsCounters);
    EXPECT_EQ(checkSnapshot(s).empty(), c.ok)
        << c.used.value_or(0) << "/" << c.total.value_or(0);
  }
}

}  // namespace
}  // namespace vl
