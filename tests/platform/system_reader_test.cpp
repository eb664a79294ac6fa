/*
 * Checks how the reader turns raw system figures into a snapshot, with a fake source and a fake
 * clock in place of the machine. The reader owns the source; a test edits the source's fields
 * through a raw pointer and the next read() picks them up. CPU load and process rates are
 * differences between reads, so those tests depend on the order of reads, and the process rates
 * also on the nanosecond time set before each one. The other readings come from a single read.
 * Where checkSnapshot() is called, an empty result means that it found nothing to complain about.
 */
#include "platform/system_reader.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "fakes/fake_system_source.h"

namespace vl {
namespace {

using test::FakeSystemSource;

// The reader takes over the source, so `src` is a borrowed pointer for editing it and must not be
// used once the reader is gone. Members are destroyed in reverse order, which ends the reader
// before the clock it was given.
struct Rig {
  test::FakeClock clock{1'700'000'000};
  FakeSystemSource* src = nullptr;
  std::unique_ptr<SystemReader> reader;

  Rig() {
    auto s = std::make_unique<FakeSystemSource>();
    // The address has to be taken before the move, which leaves `s` empty.
    src = s.get();
    reader = std::make_unique<SystemReader>(std::move(s), clock);
  }
};

// A gauge at 12 V: 5000 mAh design, 4000 full, 3000 now.
BatteryProps gauge() {
  // Flags, currents, cycles and temperature stay unset, so a test adds just the fields it is
  // about.
  BatteryProps p;
  p.voltageMv = 12000;
  p.designMah = 5000;
  p.rawMaxMah = 4000;
  p.rawCurrentMah = 3000;
  return p;
}

// Checks the reason as well as the absence: a reading that is empty for another reason, such as a
// failed query, fails here too. It is a template because readings hold different value types.
template <typename T>
void expectEmpty(const Reading<T>& r, const char* what) {
  EXPECT_FALSE(r.has()) << what;
  EXPECT_EQ(r.missingReason, missing::NotAvailable) << what;
}

TEST(SystemReader, NothingReadableGivesAFinalisedEmptySnapshot) {
  Rig rig;
  const Snapshot s = rig.reader->read();
  EXPECT_EQ(s.unixTime, 1'700'000'000);
  // The rig does not set `parts`, so this also fixes the reader's default as a full read.
  EXPECT_EQ(s.parts, kPartsFull);
  EXPECT_EQ(s.quality, 0);
  EXPECT_FALSE(s.battery.present);
  expectEmpty(s.battery.percent, "percent");
  expectEmpty(s.battery.rateW, "rate");
  expectEmpty(s.thermal.cpuC, "cpuC");
  expectEmpty(s.thermal.osLevel, "osLevel");
  expectEmpty(s.load.cpuPercent, "cpu");
  expectEmpty(s.load.ramUsed, "ramUsed");
  expectEmpty(s.load.diskFree, "diskFree");
  EXPECT_TRUE(s.processes.empty());
  EXPECT_EQ(s.incomplete, 0);
  // Only the time check may complain about a snapshot of a machine that gave nothing.
  EXPECT_TRUE(checkSnapshot(s).empty());
}

TEST(SystemReader, BatteryCapacitiesAndLevel) {
  Rig rig;
  rig.src->batteryProps = {gauge()};
  const Snapshot s = rig.reader->read();
  const Battery& b = s.battery;
  EXPECT_TRUE(b.present) << "no installed flag counts as installed";
  // Energy is millivolts times milliamp-hours over a million: 12000 * 5000 gives 60 Wh, 4000 mAh
  // gives 48 and 3000 mAh gives 36.
  EXPECT_DOUBLE_EQ(*b.designWh.value, 60.0);
  EXPECT_DOUBLE_EQ(*b.fullWh.value, 48.0);
  EXPECT_DOUBLE_EQ(*b.nowWh.value, 36.0);
  EXPECT_EQ(b.fullWh.source, Source::BatteryGauge);
  EXPECT_TRUE(b.fullWh.estimated);
  // The level is measured against the full capacity, 36 / 48, and not against the design capacity,
  // which would give 60.
  EXPECT_DOUBLE_EQ(*b.percent.value, 75.0);
  EXPECT_EQ(b.percent.source, Source::Derived);
  EXPECT_TRUE(b.percent.estimated);
  expectEmpty(b.rateW, "no current given");
  EXPECT_TRUE(checkSnapshot(s).empty());
}

TEST(SystemReader, BatteryEdgeCases) {
  // Each row starts from gauge() and edits it. The lambdas capture nothing, which is what lets
  // them convert to plain function pointers.
  struct Case {
    const char* what;
    void (*edit)(BatteryProps&);
    void (*check)(const Battery&);
  } cases[] = {
      {"installed false still reads the gauge", [](BatteryProps& p) { p.installed = false; },
       [](const Battery& b) {
         EXPECT_FALSE(b.present);
         EXPECT_TRUE(b.nowWh.has());
       }},
      {"no voltage: no capacity, level or rate",
       [](BatteryProps& p) {
         // Capacities and rate are all products with the voltage. The level goes with them,
         // although the two charges alone would give a ratio.
         p.voltageMv.reset();
         p.amperageMa = -1000;
       },
       [](const Battery& b) {
         EXPECT_FALSE(b.designWh.has());
         EXPECT_FALSE(b.percent.has());
         EXPECT_FALSE(b.rateW.has());
       }},
      {"full capacity falls back to the nominal one",
       [](BatteryProps& p) {
         p.rawMaxMah.reset();
         p.nominalMaxMah = 2000;
       },
       [](const Battery& b) {
         // 2000 mAh at 12 V is 24 Wh; with 36 Wh in the battery now, the level comes out as 36 /
         // 24, or 150 %.
         EXPECT_DOUBLE_EQ(*b.fullWh.value, 24.0);
         EXPECT_DOUBLE_EQ(*b.percent.value, 150.0) << "not clamped";
       }},
      {"zero full capacity gives no level", [](BatteryProps& p) { p.rawMaxMah = 0; },
       [](const Battery& b) { EXPECT_FALSE(b.percent.has()); }},
      {"cycles keep the low 32 bits, temperature in hundredths",
       [](BatteryProps& p) {
         // The count is 2^32 + 5, one bit wider than the reading holds, so 5 is left.
         p.cycleCount = (std::int64_t{1} << 32) + 5;
         p.temperatureCenti = 3012;
       },
       [](const Battery& b) {
         EXPECT_EQ(*b.cycles.value, 5);
         EXPECT_DOUBLE_EQ(*b.tempC.value, 30.12);
         EXPECT_FALSE(b.tempC.estimated);
       }},
  };
  for (const Case& c : cases) {
    Rig rig;
    BatteryProps p = gauge();
    c.edit(p);
    rig.src->batteryProps = {p};
    const Snapshot s = rig.reader->read();
    SCOPED_TRACE(c.what);
    c.check(s.battery);
    // Complaints are let through only when the level is above 100, as in the row that gives 150;
    // the other rows must pass the check.
    EXPECT_TRUE(checkSnapshot(s).empty() || !s.battery.percent.has() || *s.battery.percent.value > 100);
  }
}

// The rate from the instant or the averaged current, signed by the charging
// and draining flags; a battery the gauge says drains shows its draw on AC.
TEST(SystemReader, BatteryRateFromCurrentAndFlags) {
  // NaN is unequal to everything, itself included, so the loop below has to ask isnan() and cannot
  // compare.
  const double none = std::numeric_limits<double>::quiet_NaN();
  // The rate is the current times the 12 V of gauge(): 2000 mA gives 24 W. A positive rate fills
  // the battery and a negative one drains it.
  struct Case {
    const char* what;
    // The instant current is preferred while its size is below 50000, so 49999 counts and 50000
    // falls back to the averaged one, which has the same bound. INT64_MIN has no positive
    // counterpart in 64 bits, so the bound must hold without negating it.
    std::optional<std::int64_t> instant, averaged;
    // Charging makes the rate positive whatever the sign of the current and wins over draining. A
    // draining flag, or no AC, makes it negative. On AC with neither, the instant current keeps
    // its own sign while the averaged one reads as 0.
    std::optional<bool> charging, discharging, onAc;
    double want;  // NaN: no reading
    bool estimated;  // checked only where it is asked
  } cases[] = {
      {"instant while charging is positive", -2000, std::nullopt, true, std::nullopt, true, 24.0, true},
      {"instant while draining is negative", 2000, std::nullopt, false, std::nullopt, false, -24.0, true},
      {"instant on AC not charging keeps its sign", 500, std::nullopt, false, std::nullopt, true, 6.0, true},
      {"instant on AC not charging, negative", -500, std::nullopt, false, std::nullopt, true, -6.0, true},
      {"instant 50000 is ignored for the averaged one", 50000, -1000, false, std::nullopt, false, -12.0, true},
      {"instant at the bound counts", 49999, std::nullopt, true, std::nullopt, false, 599.988, true},
      {"averaged on AC not charging is 0", std::nullopt, -1000, false, std::nullopt, true, 0.0, true},
      {"averaged while charging", std::nullopt, -1000, true, std::nullopt, true, 12.0, true},
      {"averaged -50000 gives nothing", std::nullopt, -50000, false, std::nullopt, false, none, true},
      {"averaged at INT64_MIN gives nothing", std::nullopt, std::numeric_limits<std::int64_t>::min(), false,
       std::nullopt, false, none, true},
      {"no flags count as draining", std::nullopt, 1000, std::nullopt, std::nullopt, std::nullopt, -12.0, true},
      {"averaged on AC, draining", std::nullopt, 1000, false, true, true, -12.0, false},
      {"unsigned instant on AC, draining", 500, std::nullopt, false, true, true, -6.0, false},
      {"signed averaged on AC, draining", std::nullopt, -1000, false, true, true, -12.0, false},
      {"averaged on AC, not charging and not draining", std::nullopt, 1000, false, false, true, 0.0, false},
      {"averaged on battery, draining", std::nullopt, 1000, false, true, false, -12.0, false},
      {"charging wins over a stale draining flag", std::nullopt, 1000, true, true, true, 12.0, false},
      {"no current, no rate", std::nullopt, std::nullopt, false, true, true, none, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    BatteryProps p = gauge();
    p.instantAmperageMa = c.instant;
    p.amperageMa = c.averaged;
    p.isCharging = c.charging;
    p.isDischarging = c.discharging;
    p.externalConnected = c.onAc;
    rig.src->batteryProps = {p};
    const Battery b = rig.reader->read().battery;
    if (std::isnan(c.want)) {
      EXPECT_FALSE(b.rateW.has()) << c.what;
    } else {
      // Has to come before the dereference below, as reading an empty optional is undefined; a
      // failure here ends the whole test, later rows included.
      ASSERT_TRUE(b.rateW.has()) << c.what;
      EXPECT_NEAR(*b.rateW.value, c.want, 1e-9) << c.what;
      if (c.estimated) {
        EXPECT_TRUE(b.rateW.estimated) << c.what;
      }
    }
  }
}

// Takes volts and stores millivolts. The installed flag stays unset, which counts as installed, so
// an empty bay has to clear it explicitly.
BatteryProps cell(double volts, std::optional<double> nowMah, double fullMah, double designMah) {
  BatteryProps p;
  p.voltageMv = volts * 1000;
  p.rawCurrentMah = nowMah;
  p.rawMaxMah = fullMah;
  p.designMah = designMah;
  return p;
}

TEST(SystemReader, SeveralBatteriesReadAsOne) {
  // ASSERT returns from this lambda alone: a mismatch skips the dereference, and the calling test
  // carries on with its next check.
  const auto near = [](const Reading<double>& r, std::optional<double> want, const char* what) {
    ASSERT_EQ(r.has(), want.has_value()) << what;
    if (want) {
      EXPECT_NEAR(*r.value, *want, 1e-9) << what;
    }
  };
  struct Case {
    const char* what;
    std::vector<BatteryProps> list;
    void (*check)(const Battery&);
  } cases[] = {
      {"each at its own voltage; level of the sums",
       {cell(12, 2000, 2000, 2000), cell(15, 400, 4000, 5000)},
       [](const Battery& b) {
         EXPECT_TRUE(b.present);
         // Each charge is turned into energy at its own voltage before adding: 12 V * 2000 mAh is
         // 24 Wh and 15 V * 400 mAh is 6 Wh.
         EXPECT_NEAR(*b.nowWh.value, 24.0 + 6.0, 1e-9);
         EXPECT_NEAR(*b.fullWh.value, 24.0 + 60.0, 1e-9);
         EXPECT_NEAR(*b.designWh.value, 24.0 + 75.0, 1e-9);
         // About 35.7 %, from the summed energies. Averaging the two levels, 100 % and 10 %, would
         // give 55 and overrate the small battery.
         EXPECT_NEAR(*b.percent.value, 30.0 / 84.0 * 100.0, 1e-9);
         EXPECT_EQ(b.percent.source, Source::Derived);
         EXPECT_TRUE(b.fullWh.estimated);
       }},
      {"an empty bay counts for nothing",
       {cell(12, 1000, 2000, 2000), [] {
          // The bay still carries a design capacity of 48 Wh; if it counted, the design sum would
          // be 72 and not 24.
          BatteryProps p = cell(12, 0, 0, 4000);
          p.installed = false;
          return p;
        }()},
       [](const Battery& b) {
         EXPECT_TRUE(b.present);
         EXPECT_NEAR(*b.percent.value, 50.0, 1e-9);
         EXPECT_NEAR(*b.designWh.value, 24.0, 1e-9);
       }},
      {"a figure one battery lacks is not known for both",
       {cell(12, 1000, 2000, 2000), cell(12, std::nullopt, 2000, 2000)},
       [](const Battery& b) {
         // Adding up just the known part would show too little charge, so the sum is dropped and
         // the level with it. The full capacity is known for both and stays.
         EXPECT_FALSE(b.nowWh.has());
         EXPECT_FALSE(b.percent.has());
         EXPECT_NEAR(*b.fullWh.value, 48.0, 1e-9);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.src->batteryProps = c.list;
    const Snapshot s = rig.reader->read();
    c.check(s.battery);
    EXPECT_TRUE(checkSnapshot(s).empty());
  }

  // Rates add up; charging when either charges; the hotter, the more worn.
  Rig rig;
  BatteryProps a = gauge(), b = gauge();
  // This battery takes in 1000 mA, or +12 W; the other drains 500 mA while on AC, or -6 W, which
  // leaves +6 W for the pair.
  a.amperageMa = 1000;
  a.isCharging = true;
  a.cycleCount = 300;
  a.temperatureCenti = 2950;
  b.amperageMa = 500;
  b.isCharging = false;
  b.isDischarging = true;
  b.cycleCount = 80;
  b.temperatureCenti = 3400;
  a.externalConnected = b.externalConnected = true;
  rig.src->batteryProps = {a, b};
  const Battery both = rig.reader->read().battery;
  near(both.rateW, 12.0 - 6.0, "rate");
  near(both.tempC, 34.0, "temperature");
  // The larger count is taken and not the sum, which would be 380.
  EXPECT_EQ(both.cycles.value, 300);
  EXPECT_EQ(both.charging.value, true);
  EXPECT_EQ(both.onAc.value, true);
  EXPECT_EQ(both.cycles.source, Source::BatteryGauge);

  // One battery behaves exactly as it always did, an empty bay included.
  for (bool installed : {true, false}) {
    BatteryProps one = gauge();
    one.installed = installed;
    one.amperageMa = 1000;
    Rig single, pair;
    single.src->batteryProps = {one};
    // The bay has the same capacities as the battery, so counting it would double the 36 Wh to 72
    // and show up in the comparison. With `installed` false neither one is installed, and the pair
    // must still read like the first alone.
    BatteryProps bay = gauge();
    bay.installed = false;
    pair.src->batteryProps = {one, bay};
    const Battery x = single.reader->read().battery, y = pair.reader->read().battery;
    EXPECT_EQ(x.present, installed);
    // Whole optionals are compared, so a figure that just one of the two has fails as well.
    EXPECT_EQ(x.nowWh.value, y.nowWh.value) << installed;
    EXPECT_EQ(x.percent.value, y.percent.value) << installed;
    EXPECT_EQ(x.rateW.value, y.rateW.value) << installed;
  }
}

// A rating counts from 1 to 399 W and only on AC: 0 and 400 are dropped, and so is a plausible 60
// W on battery.
TEST(SystemReader, AdapterRatingOnlyOnAcAndInRange) {
  struct Case {
    std::int64_t watts;
    bool onAc;
    bool has;
  } cases[] = {{0, true, false}, {1, true, true}, {399, true, true}, {400, true, false}, {60, false, false}};
  for (const Case& c : cases) {
    Rig rig;
    BatteryProps p = gauge();
    p.externalConnected = c.onAc;
    p.adapterWatts = c.watts;
    rig.src->batteryProps = {p};
    const Battery b = rig.reader->read().battery;
    EXPECT_EQ(b.adapterW.has(), c.has) << c.watts << " W, on AC " << c.onAc;
    if (c.has) {
      EXPECT_DOUBLE_EQ(*b.adapterW.value, static_cast<double>(c.watts));
    }
  }
}

// Pressure above 3 is cut to 3, while a temperature out of range is dropped and not cut: 130.0 is
// kept, 130.5, 0.0 and NaN are not. The two are judged apart, so a bad temperature leaves the
// level in place.
TEST(SystemReader, ThermalPressureAndCpuTemperatureBounds) {
  struct Case {
    std::optional<std::uint64_t> pressure;
    std::optional<double> temp;
    std::optional<std::int32_t> wantLevel;
    std::optional<double> wantTemp;
  } cases[] = {
      {0, 45.5, 0, 45.5},
      {4, 130.0, 3, 130.0},
      {99, 130.5, 3, std::nullopt},
      {std::nullopt, 0.0, std::nullopt, std::nullopt},
      {2, std::numeric_limits<double>::quiet_NaN(), 2, std::nullopt},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.src->pressure = c.pressure;
    rig.src->cpuTemp = c.temp;
    const Snapshot s = rig.reader->read();
    EXPECT_EQ(s.thermal.osLevel.value, c.wantLevel);
    EXPECT_EQ(s.thermal.cpuC.value, c.wantTemp);
    if (c.wantLevel) {
      EXPECT_EQ(s.thermal.osLevel.source, Source::OsThermalState);
    }
    if (c.wantTemp) {
      EXPECT_EQ(s.thermal.cpuC.source, Source::CpuSensor);
    }
    // Both stay empty in every row, whatever the pressure and temperature are.
    expectEmpty(s.thermal.zoneC, "zone");
    expectEmpty(s.thermal.perfPercent, "perf");
  }
}

TEST(SystemReader, CpuLoadFromTickDifferences) {
  Rig rig;
  // The third figure is the idle one. These add up to 1000 ticks, the base for the next read.
  rig.src->ticks = CpuTicks{100, 100, 800, 0};
  EXPECT_FALSE(rig.reader->read().load.cpuPercent.has()) << "the first read has no load";
  rig.src->ticks = CpuTicks{130, 120, 850, 0};  // 100 more ticks, 50 idle
  Snapshot s = rig.reader->read();
  ASSERT_TRUE(s.load.cpuPercent.has());
  // The total grew from 1000 to 1100 and idle from 800 to 850, so 50 of the 100 new ticks were
  // busy.
  EXPECT_DOUBLE_EQ(*s.load.cpuPercent.value, 50.0);
  EXPECT_EQ(s.load.cpuPercent.source, Source::OsCounters);

  // A total that did not grow gives nothing but still becomes the base.
  rig.src->ticks = CpuTicks{130, 120, 850, 0};
  // With no growth there is nothing to divide by, so the reading stays empty and does not turn
  // into 0.
  EXPECT_FALSE(rig.reader->read().load.cpuPercent.has());
  rig.src->ticks = CpuTicks{130, 120, 950, 0};
  // All 100 new ticks are idle, so this is a real 0 and not a missing reading.
  EXPECT_DOUBLE_EQ(*rig.reader->read().load.cpuPercent.value, 0.0);

  // A failed read keeps the base.
  rig.src->ticks.reset();
  EXPECT_FALSE(rig.reader->read().load.cpuPercent.has());
  rig.src->ticks = CpuTicks{230, 120, 950, 0};
  // Measured against the ticks from before the failed read: the total grew by 100 and idle by
  // nothing.
  EXPECT_DOUBLE_EQ(*rig.reader->read().load.cpuPercent.value, 100.0);
}

TEST(SystemReader, IdleTicksSteppingBackReadAsFullLoadNotAWrappedFigure) {
  Rig rig;
  rig.src->ticks = CpuTicks{100, 0, 900, 0};
  rig.reader->read();
  // Idle falls from 900 to 890 while the total grows by 190. The step back counts as no idle time,
  // so all 190 ticks are busy; a plain unsigned difference would wrap to a huge number.
  rig.src->ticks = CpuTicks{300, 0, 890, 0};
  const Snapshot s = rig.reader->read();
  ASSERT_TRUE(s.load.cpuPercent.has());
  EXPECT_DOUBLE_EQ(*s.load.cpuPercent.value, 100.0);
}

TEST(SystemReader, MemoryInUse) {
  // Memory in use is the second page count less the third, but not below 0, plus the first and the
  // fourth, times the page size. The first row gives 300 - 50 + 100 + 20 = 370 pages.
  struct Case {
    const char* what;
    std::uint64_t installed, page;
    // Three times 900 pages is more than the 1000 installed, so that row is capped. With half of
    // the 64-bit range as a count, multiplying by 4096 before any check would overflow and could
    // slip under the cap.
    std::optional<VmPages> vm;
    std::optional<std::uint64_t> used;
  } cases[] = {
      {"pages sum", 1000 * 4096, 4096, VmPages{100, 300, 50, 20}, (300 - 50 + 100 + 20) * 4096},
      {"purgeable above internal counts 0, not a wrap", 1000 * 4096, 4096, VmPages{100, 30, 50, 20},
       (100 + 20) * 4096},
      {"capped at installed", 1000 * 4096, 4096, VmPages{900, 900, 0, 900}, 1000 * 4096},
      {"huge counts do not overflow past the cap", 1 << 30, 4096,
       VmPages{std::numeric_limits<std::uint64_t>::max() / 2, 0, 0, 0}, 1 << 30},
      {"no installed size, no readings", 0, 4096, VmPages{1, 1, 0, 0}, std::nullopt},
      {"no statistics, no readings", 4096, 4096, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.src->installed = c.installed;
    rig.src->page = c.page;
    rig.src->vm = c.vm;
    const Snapshot s = rig.reader->read();
    EXPECT_EQ(s.load.ramUsed.value, c.used) << c.what;
    // The total appears only together with the used figure: without page statistics it stays
    // empty, even though the installed size is known.
    EXPECT_EQ(s.load.ramTotal.has(), c.used.has_value()) << c.what;
    if (c.used) {
      EXPECT_EQ(*s.load.ramTotal.value, c.installed) << c.what;
    }
    EXPECT_TRUE(checkSnapshot(s).empty()) << c.what;
  }
}

TEST(SystemReader, DiskSpaceOfTheSystemVolume) {
  Rig rig;
  // Block size, then all blocks, then free blocks; both sizes are the block size times a count.
  rig.src->disk = DiskSpace{4096, 1000, 250};
  const Snapshot s = rig.reader->read();
  EXPECT_EQ(*s.load.diskTotal.value, 4096u * 1000);
  EXPECT_EQ(*s.load.diskFree.value, 4096u * 250);
  EXPECT_EQ(s.load.diskFree.extra, 2);
  EXPECT_EQ(s.load.diskTotal.source, Source::OsCounters);
  EXPECT_TRUE(checkSnapshot(s).empty());
}

// The start time is the same unless given, so two calls for one pid describe one process going on;
// a different start makes it another process. All disk traffic goes in as reads.
ProcUsage usage(const std::string& name, std::uint64_t cpuNs, std::uint64_t io = 0, std::uint64_t start = 7) {
  ProcUsage u;
  u.name = name;
  u.cpuNs = cpuNs;
  u.diskRead = io;
  u.footprint = 1 << 20;
  u.startTime = start;
  return u;
}

// The result points into the snapshot, so it is good only until that snapshot is assigned again or
// destroyed, and it is null when the pid is not listed.
const ProcSample* procOf(const Snapshot& s, std::int32_t pid) {
  for (const ProcSample& p : s.processes)
    if (p.pid == pid) return &p;
  return nullptr;
}

TEST(SystemReader, ProcessListOnlyWhenAskedFor) {
  Rig rig;
  rig.src->setProc(10, usage("a", 0));
  // The setting stays on the reader until it is changed, so the test has to switch back before its
  // full read.
  rig.reader->parts = kPartsLight;
  const Snapshot light = rig.reader->read();
  EXPECT_EQ(light.parts, kPartsLight);
  EXPECT_TRUE(light.processes.empty());
  EXPECT_EQ(rig.src->pidListCalls, 0);
  rig.reader->parts = kPartsFull;
  const Snapshot full = rig.reader->read();
  ASSERT_EQ(full.processes.size(), 1u);
  EXPECT_EQ(full.processes[0].name, "a");
  EXPECT_EQ(full.processes[0].memBytes, 1u << 20);
  EXPECT_EQ(full.processes[0].startTime, 7u);
  EXPECT_EQ(rig.src->pidListCalls, 1) << "the process table is listed once per pass";
  EXPECT_EQ(rig.src->gpuPids, rig.src->pids) << "the GPU pass works on that same list";
}

TEST(SystemReader, ProcessRatesOverTheTimeSinceTheLastPass) {
  Rig rig;
  rig.src->cpus = 4;
  rig.src->nowNs = 1'000'000'000;
  // The base of the rates: 1 s of CPU time and 1000 bytes at the 1 s mark.
  rig.src->setProc(10, usage("busy", 1'000'000'000, 1000));
  rig.src->gpu[10] = 0;
  Snapshot first = rig.reader->read();
  ASSERT_EQ(first.processes.size(), 1u);
  EXPECT_EQ(first.processes[0].cpuPercent, 0.0) << "first pass has no rates";
  EXPECT_EQ(first.processes[0].ioBytesPerSec, 0.0);

  // A light read between does not move the base of the rates.
  rig.src->nowNs = 1'500'000'000;
  rig.reader->parts = kPartsLight;
  rig.reader->read();
  rig.reader->parts = kPartsFull;

  rig.src->nowNs = 3'000'000'000;  // 2 s after the first pass
  rig.src->setProc(10, usage("busy", 3'000'000'000, 5000));
  rig.src->gpu[10] = 500'000'000;
  // Large counters on a pid without a base: taken as growth since 0, they would show a huge rate.
  rig.src->setProc(11, usage("new", 9'000'000'000, 1 << 30));
  Snapshot s = rig.reader->read();
  const ProcSample* busy = procOf(s, 10);
  ASSERT_NE(busy, nullptr);
  EXPECT_DOUBLE_EQ(busy->cpuPercent, 25.0) << "2 s of CPU over 2 s on 4 CPUs";
  // 4000 more bytes over 2 s. Had the light read moved the base, the interval would be 1.5 s.
  EXPECT_DOUBLE_EQ(busy->ioBytesPerSec, 2000.0);
  // Half a second of GPU time over 2 s; unlike the CPU figure it is not divided by the 4 CPUs.
  EXPECT_DOUBLE_EQ(busy->gpuPercent, 25.0);
  const ProcSample* fresh = procOf(s, 11);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->cpuPercent, 0.0) << "a pid seen for the first time";
  EXPECT_EQ(fresh->ioBytesPerSec, 0.0);

  // GPU time that did not grow gives 0; growth beyond the interval caps at 100.
  rig.src->nowNs = 4'000'000'000;
  // This pid had no GPU figure in the last pass, which counts as 0: 5 s of growth over a 1 s
  // interval would be 500 % and is cut to 100.
  rig.src->gpu[11] = 5'000'000'000;
  s = rig.reader->read();
  EXPECT_EQ(procOf(s, 10)->gpuPercent, 0.0);
  EXPECT_EQ(procOf(s, 11)->gpuPercent, 100.0);
}

TEST(SystemReader, ReusedPidStartsOverWithZeroRates) {
  // Any one sign is enough to see a new process behind the same pid. In the last row both counters
  // grow, as they would for one busy process, so the start time alone gives it away.
  struct Case {
    const char* what;
    ProcUsage before, after;
  } cases[] = {
      {"CPU time went down", usage("old", 5'000'000'000, 100), usage("new", 1'000'000, 100)},
      {"disk bytes went down", usage("old", 1'000, 1'000'000), usage("new", 2'000'000'000, 10)},
      {"start time changed", usage("old", 1'000, 10, 7), usage("new", 2'000'000'000, 1'000'000, 8)},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.src->cpus = 1;
    rig.src->nowNs = 1'000'000'000;
    rig.src->setProc(42, c.before);
    rig.reader->read();
    rig.src->nowNs = 2'000'000'000;
    rig.src->setProc(42, c.after);
    Snapshot s = rig.reader->read();
    ASSERT_EQ(s.processes.size(), 1u) << c.what;
    EXPECT_EQ(s.processes[0].cpuPercent, 0.0) << c.what;
    EXPECT_EQ(s.processes[0].ioBytesPerSec, 0.0) << c.what;
    // The new process's counters become the base of the next pass.
    ProcUsage later = c.after;
    // Half a second more than the new process had, over 1 s on one CPU, gives 50 %, which holds
    // only if its own counters were kept as the base.
    later.cpuNs += 500'000'000;
    rig.src->nowNs = 3'000'000'000;
    rig.src->setProc(42, later);
    s = rig.reader->read();
    EXPECT_DOUBLE_EQ(s.processes[0].cpuPercent, 50.0) << c.what;
  }
}

TEST(SystemReader, UnreadableProcessesAndHiddenDiskCounters) {
  Rig rig;
  rig.src->cpus = 1;
  rig.src->nowNs = 1'000'000'000;
  // The list is set directly, without setProc(), so it can hold pids that are not valid and one
  // whose usage cannot be read.
  rig.src->pids = {-3, 0, 5, 6, 7};
  rig.src->procs[5] = std::nullopt;  // gone or not allowed
  ProcUsage hidden = usage("other-user", 0);
  hidden.ioKnown = false;
  rig.src->procs[6] = hidden;
  rig.src->procs[7] = usage("mine", 0, 100);
  Snapshot s = rig.reader->read();
  EXPECT_EQ(rig.src->usageCalls, 3) << "pids of 0 and below are skipped";
  // Pid 5 gives no usage and is left out, while pid 6 is listed although its disk counters are
  // hidden.
  ASSERT_EQ(s.processes.size(), 2u);
  EXPECT_EQ(s.incomplete & kPartProcesses, kPartProcesses);

  // Disk counters that show up later give no rate until two passes saw them.
  rig.src->nowNs = 2'000'000'000;
  // A billion bytes appear at once; measured from a hidden counter taken as 0 they would read as 1
  // GB/s.
  ProcUsage shown = usage("other-user", 0, 1'000'000'000);
  rig.src->procs[6] = shown;
  rig.src->procs[5] = usage("back", 0);
  rig.src->procs[7] = usage("mine", 0, 300);
  s = rig.reader->read();
  // The mark belongs to one read: now that all three pids give full figures it is gone.
  EXPECT_EQ(s.incomplete, 0);
  EXPECT_EQ(procOf(s, 6)->ioBytesPerSec, 0.0);
  EXPECT_DOUBLE_EQ(procOf(s, 7)->ioBytesPerSec, 200.0);
}

TEST(SystemReader, EmptyPidListSkipsThePassAndKeepsTheBase) {
  Rig rig;
  rig.src->cpus = 2;
  rig.src->nowNs = 1'000'000'000;
  rig.src->setProc(9, usage("p", 0));
  rig.reader->read();
  // Just the list is emptied later; the copy brings the same pid back for the last pass.
  const auto keep = rig.src->pids;
  rig.src->pids.clear();
  rig.src->nowNs = 2'000'000'000;
  const Snapshot empty = rig.reader->read();
  EXPECT_TRUE(empty.processes.empty());
  EXPECT_EQ(rig.src->gpuCalls, 1) << "the skipped pass asks nothing more";
  rig.src->pids = keep;
  rig.src->nowNs = 3'000'000'000;
  rig.src->setProc(9, usage("p", 2'000'000'000));
  const Snapshot s = rig.reader->read();
  // 2 s of CPU time over 2 s on 2 CPUs. If the empty pass had moved the time base, the interval
  // would be 1 s and the result 100.
  EXPECT_DOUBLE_EQ(s.processes[0].cpuPercent, 50.0) << "rate over the 2 s since the last real pass";
}

TEST(SystemReader, UnknownCpuCountCountsAsOne) {
  Rig rig;
  // The CPU count is a divisor of the load, so 0 cannot be used as it is; with 1 in its place,
  // 0.25 s over 1 s gives 25 %.
  rig.src->cpus = 0;
  rig.src->nowNs = 1'000'000'000;
  rig.src->setProc(9, usage("p", 0));
  rig.reader->read();
  rig.src->nowNs = 2'000'000'000;
  rig.src->setProc(9, usage("p", 250'000'000));
  EXPECT_DOUBLE_EQ(rig.reader->read().processes[0].cpuPercent, 25.0);
}

TEST(SystemReader, StaticInfoFromTheFacts) {
  Rig rig;
  rig.src->facts.cpuBrand = "Test CPU 9000";
  rig.src->facts.physicalCpus = 4;
  rig.src->facts.logicalCpus = 8;
  rig.src->facts.memBytes = 16ull << 30;
  rig.src->facts.osName = "Debian GNU/Linux";
  rig.src->facts.osVersion = "12";
  rig.src->facts.arch = "x64";
  rig.src->facts.model = "Box";
  StaticInfo info = rig.reader->staticInfo();
  EXPECT_EQ(*info.cpuName.value, "Test CPU 9000");
  EXPECT_EQ(info.cpuName.source, Source::SystemInfo);
  EXPECT_EQ(*info.physicalCores.value, 4);
  EXPECT_EQ(*info.logicalCores.value, 8);
  EXPECT_EQ(*info.ramBytes.value, 16ull << 30);
  EXPECT_EQ(info.os, "Debian GNU/Linux");
  EXPECT_EQ(info.osVersion, "12");
  EXPECT_EQ(info.arch, "x64");
  EXPECT_EQ(info.model, "Box");
  EXPECT_FALSE(info.hasBattery);

  // Failed facts keep their reasons: 5 for the CPU name, 7 for the rest.
  rig.src->facts = StaticFacts{};
  // An empty name is treated as a failed query and not passed on as a value.
  rig.src->facts.cpuBrand = "";
  rig.src->facts.physicalCpus = 0;
  // 2^40 does not fit in 32 bits. It is refused, unlike the battery's cycle count, which keeps its
  // low bits; here those would be 0.
  rig.src->facts.logicalCpus = std::int64_t{1} << 40;
  // The same reader gives the new facts, so staticInfo() does not hold on to its first answer.
  info = rig.reader->staticInfo();
  EXPECT_EQ(info.cpuName.missingReason, missing::QueryFailed);
  EXPECT_EQ(info.physicalCores.missingReason, missing::NotFilled);
  EXPECT_EQ(info.logicalCores.missingReason, missing::NotFilled);
  EXPECT_EQ(info.ramBytes.missingReason, missing::NotFilled);
}

}  // namespace
}  // namespace vl
