#pragma once
// PcmInput over PulseAudio (also served by PipeWire). Uses the asynchronous
// API on its own mainloop thread rather than the simple API, whose reads block
// until the server delivers: here a read waits at most the time its samples
// take, so a stop request is seen even while the source is slow to start.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pcm_input.h"

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;

namespace vl {

class PulsePcmInput final : public PcmInput {
 public:
  // Longest wait for the server and the source to accept the stream.
  static constexpr std::int64_t kOpenTimeoutMs = 5000;

  // Empty server and device: the user's default server and source.
  explicit PulsePcmInput(std::string server = {}, std::string device = {});
  ~PulsePcmInput() override;
  PulsePcmInput(const PulsePcmInput&) = delete;
  PulsePcmInput& operator=(const PulsePcmInput&) = delete;

  bool open(int sampleRate) override;
  // Waits at most the duration of `count` samples; may return fewer, or 0.
  long read(std::int16_t* samples, std::size_t count) override;
  void close() override;

 private:
  std::string server_;
  std::string device_;
  int rate_ = 0;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_stream* stream_ = nullptr;
  std::size_t fragmentOffset_ = 0;  // bytes of the peeked fragment already used
  bool timerFired_ = false;

  static void onContextState(pa_context* c, void* self);
  static void onStreamState(pa_stream* s, void* self);
  static void onReadable(pa_stream* s, std::size_t bytes, void* self);
  // Arms a one-shot timer that wakes the waiter; call with the loop locked.
  struct TimerGuard;
};

}  // namespace vl
