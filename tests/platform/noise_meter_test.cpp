/*
 * Runs PcmNoiseMeter on a scripted PCM input and checks the status measure() returns, what the
 * LevelMeter passed to it then holds, and the record of opens, reads and closes. Rig builds the
 * meter around a factory that makes the fake input when called; the record is shared with that
 * input, so it can still be inspected after measure() has returned. The script has to be filled in
 * before measure() runs. Only the stall test replaces the clock.
 */
#include "platform/noise_meter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <thread>

#include "engine/noise.h"
#include "fakes/fake_pcm_input.h"

namespace vl {
namespace {

using test::FakePcmInput;

// The lambdas in meter() capture this Rig by pointer, so it must outlive the meter and keep its
// address; the tests declare it first.
struct Rig {
  FakePcmInput::Script script;
  std::shared_ptr<FakePcmInput::Record> record = std::make_shared<FakePcmInput::Record>();
  std::int64_t clockMs = 0;
  bool fakeClock = false;
  int made = 0;

  PcmNoiseMeter meter() {
    // Stays an empty function unless fakeClock is set, and the flag is read here, so a test must
    // set it before calling meter().
    PcmNoiseMeter::SteadyMs now;
    if (fakeClock) now = [this] { return clockMs; };
    return PcmNoiseMeter(
        [this]() -> std::unique_ptr<PcmInput> {
          // Counted before the input is made, so made == 0 proves the factory was never called.
          ++made;
          return std::make_unique<FakePcmInput>(script, record);
        },
        now);
  }
};

TEST(PcmNoiseMeter, PermissionIsGrantedAndAnsweredOnTheCallingThread) {
  Rig rig;
  PcmNoiseMeter m = rig.meter();
  EXPECT_EQ(m.sampleRate(), 16000);
  EXPECT_EQ(m.access(), MicAccess::Granted);
  bool answered = false;
  std::thread::id on;
  m.requestAccess([&](MicAccess a) {
    answered = true;
    on = std::this_thread::get_id();
    EXPECT_EQ(a, MicAccess::Granted);
  });
  EXPECT_TRUE(answered);  // before requestAccess returned
  EXPECT_EQ(on, std::this_thread::get_id());
  m.requestAccess(nullptr);  // an empty answer function is not called
}

TEST(PcmNoiseMeter, InputThatCannotOpenIsNoInput) {
  Rig rig;
  rig.script.openOk = false;
  PcmNoiseMeter m = rig.meter();
  LevelMeter lm(m.sampleRate());
  EXPECT_EQ(m.measure(1, nullptr, &lm), measure_status::NoInput);
  EXPECT_EQ(rig.record->opens, 1);
  EXPECT_TRUE(rig.record->readSizes.empty());
  NoiseResult r;
  // A failed open leaves no result at all, unlike delivered zeros, which give a result marked
  // silent.
  EXPECT_FALSE(lm.result(r));

  // A factory that returns null must end like a failed open, not in a dereference.
  PcmNoiseMeter none([] { return std::unique_ptr<PcmInput>(); });
  EXPECT_EQ(none.measure(1, nullptr, &lm), measure_status::NoInput);
}

TEST(PcmNoiseMeter, NoMeterOpensNothing) {
  Rig rig;
  PcmNoiseMeter m = rig.meter();
  EXPECT_EQ(m.measure(1, nullptr, nullptr), measure_status::NoInput);
  EXPECT_EQ(rig.made, 0);
}

TEST(PcmNoiseMeter, SilenceReadsAsNothing) {
  Rig rig;  // the fake delivers zeros by default
  PcmNoiseMeter m = rig.meter();
  LevelMeter lm(m.sampleRate());
  EXPECT_EQ(m.measure(1, nullptr, &lm), measure_status::Nothing);
  EXPECT_EQ(rig.record->openRate, 16000);
  EXPECT_EQ(rig.record->closes, 1);
  NoiseResult r;
  // Zeros count as recorded time: there is a result of one second, and this is what sets Nothing
  // apart from NoInput.
  ASSERT_TRUE(lm.result(r));
  EXPECT_TRUE(r.silent);
  EXPECT_EQ(r.seconds, 1);
}

TEST(PcmNoiseMeter, SineIsMeasuredAtItsLevelInHundredMillisecondChunks) {
  Rig rig;
  const double amplitude = 3277;  // about a tenth of full scale
  rig.script.sample = FakePcmInput::sine(amplitude, 1000);
  PcmNoiseMeter m = rig.meter();
  LevelMeter lm(m.sampleRate());
  std::vector<double> levels;
  lm.onLevel = [&](double db) { levels.push_back(db); };

  EXPECT_EQ(m.measure(2, nullptr, &lm), measure_status::Measured);

  EXPECT_EQ(rig.record->delivered, 2 * 16000);
  for (std::size_t n : rig.record->readSizes) EXPECT_LE(n, std::size_t(PcmNoiseMeter::kReadSamples));
  const double scaled = amplitude / 32768.0;
  // A sine of peak a has the mean square a^2 / 2. Here 3277 / 32768 is about 0.1, the mean square
  // 0.005, its level -23.0 dB, and the offset of 120 makes it about 97.0.
  const double expected = 10.0 * std::log10(scaled * scaled / 2.0) + 120.0;
  // Two seconds in blocks of 100 ms give 20 levels.
  ASSERT_EQ(levels.size(), 20u);
  for (double db : levels) EXPECT_NEAR(db, expected, 0.05);
  NoiseResult r;
  ASSERT_TRUE(lm.result(r));
  EXPECT_FALSE(r.silent);
  EXPECT_EQ(r.seconds, 2);
  EXPECT_NEAR(r.avgDb, expected, 0.05);
  EXPECT_NEAR(r.peakDb, expected, 0.05);
  EXPECT_EQ(rig.record->closes, 1);
}

TEST(PcmNoiseMeter, StopAlreadySetOpensClosesAndReportsMeasuredWithoutResult) {
  Rig rig;
  rig.script.sample = FakePcmInput::sine(3000, 1000);
  std::atomic<bool> stop{true};
  PcmNoiseMeter m = rig.meter();
  LevelMeter lm(m.sampleRate());
  // The stop flag is looked at between opening and the first read. The status is still Measured,
  // so a caller has to ask result() whether there is a level.
  EXPECT_EQ(m.measure(10, &stop, &lm), measure_status::Measured);
  EXPECT_EQ(rig.record->opens, 1);
  EXPECT_EQ(rig.record->closes, 1);
  EXPECT_TRUE(rig.record->readSizes.empty());
  NoiseResult r;
  EXPECT_FALSE(lm.result(r));
}

TEST(PcmNoiseMeter, StopDuringRecordingEndsAfterTheCurrentReadAndDropsThePartialChunk) {
  Rig rig;
  rig.script.sample = FakePcmInput::sine(3000, 1000);
  std::atomic<bool> stop{false};
  // Reads are counted from zero and the hook runs with the read already begun, so the fifth one
  // completes and the flag is noticed before a sixth.
  rig.script.beforeRead = [&](int i) {
    if (i == 4) stop = true;  // five reads of 50 ms: two full chunks and a half
  };
  PcmNoiseMeter m = rig.meter();
  LevelMeter lm(m.sampleRate());
  int blocks = 0;
  lm.onLevel = [&](double) { ++blocks; };
  EXPECT_EQ(m.measure(10, &stop, &lm), measure_status::Measured);
  EXPECT_EQ(rig.record->readSizes.size(), 5u);
  EXPECT_EQ(blocks, 2);
  EXPECT_EQ(rig.record->closes, 1);
}

TEST(PcmNoiseMeter, LengthsThatNeedSixtyFourBitsOrAreNotPositive) {
  struct Case {
    int seconds;
    std::size_t reads;  // before the stop after the third read, or none at all
  };
  // INT_MAX seconds at 16000 samples a second is about 3.4e13 samples, beyond 32 bits; a wrapped
  // total could end the loop before the third read. Zero and negative lengths read nothing but
  // still open and close the input.
  for (const Case& c : {Case{INT_MAX, 3u}, Case{0, 0u}, Case{-5, 0u}}) {
    SCOPED_TRACE(c.seconds);
    Rig rig;
    rig.script.sample = FakePcmInput::sine(3000, 1000);
    std::atomic<bool> stop{false};
    rig.script.beforeRead = [&](int i) {
      if (i == 2) stop = true;
    };
    PcmNoiseMeter m = rig.meter();
    LevelMeter lm(m.sampleRate());
    EXPECT_EQ(m.measure(c.seconds, &stop, &lm), measure_status::Measured);
    EXPECT_EQ(rig.record->readSizes.size(), c.reads);
    EXPECT_EQ(rig.record->closes, 1);
  }
}

TEST(PcmNoiseMeter, ReadFailures) {
  struct Case {
    const char* name;
    int failFromRead;
    int status;
    int blocks;
  };
  // Failing from read 6 leaves reads 0 to 5, which is 300 ms or three blocks. Having recorded
  // something turns the failure into Measured.
  const Case cases[] = {
      {"before any sample", 0, measure_status::NoInput, 0},
      {"after three chunks", 6, measure_status::Measured, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.script.sample = FakePcmInput::sine(3000, 1000);
    rig.script.failFromRead = c.failFromRead;
    PcmNoiseMeter m = rig.meter();
    LevelMeter lm(m.sampleRate());
    int blocks = 0;
    lm.onLevel = [&](double) { ++blocks; };
    EXPECT_EQ(m.measure(10, nullptr, &lm), c.status);
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(rig.record->closes, 1);
  }
}

TEST(PcmNoiseMeter, StalledSourceEndsAtTheClockDeadline) {
  Rig rig;
  rig.fakeClock = true;
  rig.script.stallFromRead = 0;
  // Each read moves the fake clock 50 ms without real waiting. A stalled source never fills the
  // sample count, so only the deadline can end this loop.
  rig.script.beforeRead = [&](int) { rig.clockMs += 50; };
  PcmNoiseMeter m = rig.meter();
  LevelMeter lm(m.sampleRate());
  EXPECT_EQ(m.measure(1, nullptr, &lm), measure_status::Measured);
  // One second plus the allowance for a late source, at 50 ms a read.
  EXPECT_EQ(rig.record->readSizes.size(), std::size_t((1000 + PcmNoiseMeter::kLateMs) / 50));
  NoiseResult r;
  EXPECT_FALSE(lm.result(r));
}

}  // namespace
}  // namespace vl
