#pragma once
// The microphone meter over a PcmInput: records 16 kHz mono samples for a
// number of seconds and hands them to a LevelMeter in 100 ms chunks. It keeps
// no sound and no state of its own between measurements.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/platform.h"
#include "platform/pcm_input.h"

namespace vl {

class PcmNoiseMeter final : public NoiseMeter {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr int kChunkSamples = 1600;  // 100 ms, what feed() receives
  static constexpr int kReadSamples = 800;    // 50 ms, the longest one read blocks

  using InputFactory = std::function<std::unique_ptr<PcmInput>()>;
  // Steady milliseconds; the default is std::chrono::steady_clock.
  using SteadyMs = std::function<std::int64_t()>;

  explicit PcmNoiseMeter(InputFactory makeInput, SteadyMs now = {});

  // There is no per-application microphone permission to ask for here.
  MicAccess access() override;
  // Answers access() at once, on the calling thread.
  void requestAccess(std::function<void(MicAccess)> done) override;
  // Records until seconds worth of samples arrived, *stop turned true, or the
  // steady clock passed seconds plus kLateMs (a source that delivers slowly).
  // NoInput when the input cannot be opened or fails before delivering any
  // sample; Nothing when everything recorded was silence; Measured otherwise,
  // also when stopped before any full chunk (meter->result is then false).
  int measure(int seconds, const std::atomic<bool>* stop, LevelMeter* meter) override;
  int sampleRate() override;

  static constexpr std::int64_t kLateMs = 1000;

 private:
  InputFactory makeInput_;
  SteadyMs now_;
};

}  // namespace vl
