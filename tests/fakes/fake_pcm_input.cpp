/*
 * Makes up a PCM stream from the script's sample function; read() counts its calls to place
 * scripted failures and stalls, and usage goes to the shared record.
 */
#include "fakes/fake_pcm_input.h"

#include <cmath>
#include <utility>

namespace vl {
namespace test {

FakePcmInput::FakePcmInput(Script script, std::shared_ptr<Record> record)
    : script_(std::move(script)), record_(std::move(record)) {}

bool FakePcmInput::open(int sampleRate) {
  ++record_->opens;
  record_->openRate = sampleRate;
  open_ = script_.openOk;
  return open_;
}

long FakePcmInput::read(std::int16_t* samples, std::size_t count) {
  // Counted before any check, so reads on a closed input also use up an index.
  const int index = reads_++;
  if (script_.beforeRead) script_.beforeRead(index);
  record_->readSizes.push_back(count);
  if (!open_) return -1;
  if (script_.failFromRead >= 0 && index >= script_.failFromRead) return -1;
  // Failure is tested first, so it wins over a stall. Neither moves next_, so sample numbering has
  // no gaps.
  if (script_.stallFromRead >= 0 && index >= script_.stallFromRead) return 0;
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = script_.sample ? script_.sample(next_ + std::int64_t(i)) : 0;
  next_ += std::int64_t(count);
  record_->delivered += std::int64_t(count);
  return long(count);
}

void FakePcmInput::close() {
  ++record_->closes;
  open_ = false;
}

std::function<std::int16_t(std::int64_t)> FakePcmInput::sine(double amplitude, double hz) {
  return [amplitude, hz](std::int64_t i) {
    // At 1000 Hz a period is 16 samples, so i = 4 gives the peak.
    const double v = amplitude * std::sin(2.0 * M_PI * hz * double(i) / 16000.0);
    return static_cast<std::int16_t>(std::lround(v));
  };
}

}  // namespace test
}  // namespace vl
