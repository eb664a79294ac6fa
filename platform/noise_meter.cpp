#include "platform/noise_meter.h"

#include <chrono>
#include <utility>
#include <vector>

#include "engine/noise.h"

namespace vl {

namespace {

std::int64_t steadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool stopped(const std::atomic<bool>* stop) {
  return stop != nullptr && stop->load(std::memory_order_relaxed);
}

}  // namespace

PcmNoiseMeter::PcmNoiseMeter(InputFactory makeInput, SteadyMs now)
    : makeInput_(std::move(makeInput)), now_(now ? std::move(now) : SteadyMs(steadyNowMs)) {}

MicAccess PcmNoiseMeter::access() { return MicAccess::Granted; }

void PcmNoiseMeter::requestAccess(std::function<void(MicAccess)> done) {
  if (done) done(access());
}

int PcmNoiseMeter::sampleRate() { return kSampleRate; }

int PcmNoiseMeter::measure(int seconds, const std::atomic<bool>* stop, LevelMeter* meter) {
  if (meter == nullptr) return measure_status::NoInput;
  std::unique_ptr<PcmInput> input = makeInput_ ? makeInput_() : nullptr;
  if (!input || !input->open(kSampleRate)) {
    if (input) input->close();
    return measure_status::NoInput;
  }

  // 64-bit arithmetic so a large count of seconds neither wraps nor ends early.
  const std::int64_t wanted = seconds > 0 ? std::int64_t(seconds) * kSampleRate : 0;
  const std::int64_t deadline =
      now_() + (seconds > 0 ? std::int64_t(seconds) * 1000 + kLateMs : 0);

  std::vector<std::int16_t> chunk(kChunkSamples);
  std::size_t inChunk = 0;
  std::int64_t got = 0;
  bool failed = false;
  // The stop flag is tested before the first read and after every read; one
  // read blocks for at most kReadSamples, so a stop takes effect within ~50 ms.
  while (!stopped(stop) && got < wanted && now_() < deadline) {
    std::size_t ask = std::size_t(kReadSamples);
    if (std::int64_t(ask) > wanted - got) ask = std::size_t(wanted - got);
    if (ask > chunk.size() - inChunk) ask = chunk.size() - inChunk;
    const long n = input->read(chunk.data() + inChunk, ask);
    if (n < 0 || std::size_t(n) > ask) {
      failed = true;
      break;
    }
    inChunk += std::size_t(n);
    got += n;
    if (inChunk == chunk.size()) {
      meter->feed(chunk.data(), inChunk);
      inChunk = 0;
    }
  }
  // A partial last chunk is dropped, as a capture stopped mid-buffer would.
  input->close();
  input.reset();

  // A source that broke before giving anything is a device that did not work,
  // not a measurement.
  if (failed && got == 0) return measure_status::NoInput;

  NoiseResult r;
  if (meter->result(r) && r.silent) return measure_status::Nothing;
  return measure_status::Measured;
}

}  // namespace vl
