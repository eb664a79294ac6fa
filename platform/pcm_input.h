#pragma once
// The capture seam under the microphone meter: one recording stream of
// signed 16-bit mono samples. Each platform supplies one; tests use a fake.

#include <cstddef>
#include <cstdint>

namespace vl {

class PcmInput {
 public:
  virtual ~PcmInput() = default;

  // Opens the default capture source at sampleRate frames per second, one
  // channel, signed 16-bit samples. False when there is no audio server, no
  // source, or the source refuses the format.
  virtual bool open(int sampleRate) = 0;

  // Fills up to `count` samples and returns how many were written; -1 when
  // the stream failed. A read returns within about the time `count` samples
  // take to arrive, so the caller bounds how long one read may block by the
  // size it asks for.
  virtual long read(std::int16_t* samples, std::size_t count) = 0;

  // Ends the stream; safe to call when open failed or more than once.
  virtual void close() = 0;
};

}  // namespace vl
