/*
 * Records 16-bit mono samples from a PulseAudio source, turning the library's callbacks into calls
 * that wait for a bounded time. open() starts the mainloop thread, then waits for the context and
 * after it the stream to become ready; read() copies fragments out, and close() undoes it all. The
 * callbacks move no data: they signal the loop, and the waiting caller checks the state again. The
 * caller holds the loop's lock while it touches the context, the stream or timerFired_, apart from
 * the setup before the thread starts.
 */
#include "platform/linux/pulse_pcm_input.h"

#include <cstring>
#include <utility>

#if __has_include(<pulse/pulseaudio.h>)
#include <pulse/pulseaudio.h>
#define VL_HAVE_PULSE 1
#endif

namespace vl {

PulsePcmInput::PulsePcmInput(std::string server, std::string device)
    : server_(std::move(server)), device_(std::move(device)) {}

PulsePcmInput::~PulsePcmInput() { close(); }

#ifdef VL_HAVE_PULSE

namespace {

struct Wake {
  pa_threaded_mainloop* loop;
  bool* fired;
};

void onTimer(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
  auto* w = static_cast<Wake*>(user);
  *w->fired = true;
  // 0 means the loop thread does not wait for the woken caller to acknowledge the signal.
  pa_threaded_mainloop_signal(w->loop, 0);
}

}  // namespace

// A one-shot wake-up after `ms`, removed on scope exit; the loop stays locked
// throughout, so the callback cannot outlive it.
struct PulsePcmInput::TimerGuard {
  TimerGuard(PulsePcmInput& in, std::int64_t ms) : in_(in), wake_{in.loop_, &in.timerFired_} {
    in_.timerFired_ = false;
    // The deadline is absolute and in microseconds: 5000 ms becomes now + 5,000,000.
    event_ = pa_context_rttime_new(in_.context_, pa_rtclock_now() + pa_usec_t(ms) * 1000, onTimer,
                                   &wake_);
  }
  ~TimerGuard() {
    if (event_ != nullptr) pa_threaded_mainloop_get_api(in_.loop_)->time_free(event_);
  }
  bool armed() const { return event_ != nullptr; }
  TimerGuard(const TimerGuard&) = delete;
  TimerGuard& operator=(const TimerGuard&) = delete;

 private:
  PulsePcmInput& in_;
  Wake wake_;
  pa_time_event* event_ = nullptr;
};

// Runs on the loop thread, which holds the lock, so the signal cannot fall between a waiter's
// state check and its wait.
void PulsePcmInput::onContextState(pa_context*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulsePcmInput*>(self)->loop_, 0);
}

void PulsePcmInput::onStreamState(pa_stream*, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulsePcmInput*>(self)->loop_, 0);
}

void PulsePcmInput::onReadable(pa_stream*, std::size_t, void* self) {
  pa_threaded_mainloop_signal(static_cast<PulsePcmInput*>(self)->loop_, 0);
}

bool PulsePcmInput::open(int sampleRate) {
  // A second open() starts from nothing, with no stream or fragment offset left from the first.
  close();
  if (sampleRate <= 0) return false;
  rate_ = sampleRate;
  loop_ = pa_threaded_mainloop_new();
  if (loop_ == nullptr) return false;
  context_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Velmora");
  if (context_ == nullptr) {
    close();
    return false;
  }
  pa_context_set_state_callback(context_, onContextState, this);
  // Never start a server of our own: no server means no microphone.
  if (pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(),
                         PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
      pa_threaded_mainloop_start(loop_) < 0) {
    close();
    return false;
  }

  bool ok = false;
  pa_threaded_mainloop_lock(loop_);
  {
    // One timer covers both waits below, so context and stream together get kOpenTimeoutMs, not
    // each.
    TimerGuard timer(*this, kOpenTimeoutMs);
    for (;;) {
      const pa_context_state_t st = pa_context_get_state(context_);
      if (st == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(st) || timerFired_ || !timer.armed()) goto done;
      pa_threaded_mainloop_wait(loop_);
    }

    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = std::uint32_t(sampleRate);
    spec.channels = 1;
    stream_ = pa_stream_new(context_, "noise level", &spec, nullptr);
    if (stream_ == nullptr) goto done;
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_read_callback(stream_, onReadable, this);
    // Fragments of 50 ms, so data arrives in small steps.
    pa_buffer_attr attr{};
    attr.maxlength = std::uint32_t(-1);
    attr.tlength = std::uint32_t(-1);
    attr.prebuf = std::uint32_t(-1);
    attr.minreq = std::uint32_t(-1);
    // At 48000 Hz, 50 ms is 2400 samples, or 4800 bytes.
    attr.fragsize = std::uint32_t(pa_usec_to_bytes(50000, &spec));
    if (pa_stream_connect_record(stream_, device_.empty() ? nullptr : device_.c_str(), &attr,
                                 PA_STREAM_ADJUST_LATENCY) < 0)
      goto done;
    for (;;) {
      const pa_stream_state_t st = pa_stream_get_state(stream_);
      if (st == PA_STREAM_READY) {
        ok = true;
        break;
      }
      if (!PA_STREAM_IS_GOOD(st) || timerFired_) break;
      pa_threaded_mainloop_wait(loop_);
    }
  }
// Each jump here leaves the block above, so the timer is freed while the lock is still held.
// close() takes the lock itself and therefore comes after the unlock.
done:
  pa_threaded_mainloop_unlock(loop_);
  if (!ok) close();
  return ok;
}

long PulsePcmInput::read(std::int16_t* samples, std::size_t count) {
  if (stream_ == nullptr) return -1;
  if (count == 0) return 0;
  // 4800 samples at 48000 Hz give 100 ms; 96 samples would give 2 ms and are raised to 10.
  std::int64_t waitMs = std::int64_t(count) * 1000 / rate_;
  if (waitMs < 10) waitMs = 10;

  const std::size_t wantBytes = count * sizeof(std::int16_t);
  auto* out = reinterpret_cast<char*>(samples);
  std::size_t have = 0;
  bool failed = false;
  pa_threaded_mainloop_lock(loop_);
  {
    TimerGuard timer(*this, waitMs);
    while (have < wantBytes) {
      if (pa_stream_get_state(stream_) != PA_STREAM_READY || !timer.armed()) {
        failed = true;
        break;
      }
      const void* data = nullptr;
      std::size_t n = 0;
      // Peeking returns the same fragment until it is dropped, so fragmentOffset_ must survive
      // between calls.
      if (pa_stream_peek(stream_, &data, &n) < 0) {
        failed = true;
        break;
      }
      if (n == 0) {
        // The timer counts only once the buffer is empty: data that has already arrived is still
        // handed over after the deadline.
        if (timerFired_) break;
        pa_threaded_mainloop_wait(loop_);
        continue;
      }
      if (data == nullptr) {  // a hole in the stream: nothing to hand over
        pa_stream_drop(stream_);
        fragmentOffset_ = 0;
        continue;
      }
      // With a 4800-byte fragment and 1600 samples wanted, 3200 bytes are taken and the offset
      // stays at 3200; the next read takes the remaining 1600 and drops the fragment.
      std::size_t take = n - fragmentOffset_;
      if (take > wantBytes - have) take = wantBytes - have;
      std::memcpy(out + have, static_cast<const char*>(data) + fragmentOffset_, take);
      have += take;
      fragmentOffset_ += take;
      if (fragmentOffset_ >= n) {
        pa_stream_drop(stream_);
        fragmentOffset_ = 0;
      }
    }
  }
  pa_threaded_mainloop_unlock(loop_);
  // Frames are whole samples; an odd byte cannot occur with one 16-bit channel.
  if (failed && have == 0) return -1;
  // Samples copied before a failure are still returned; a stream that stays broken gives -1 on the
  // next call.
  return long(have / sizeof(std::int16_t));
}

// Handles a partly opened state and repeated calls, since each pointer is checked and then
// cleared. Callbacks are removed before disconnecting, so none reaches this object during
// teardown.
void PulsePcmInput::close() {
  if (loop_ != nullptr) {
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
      stream_ = nullptr;
    }
    if (context_ != nullptr) {
      pa_context_set_state_callback(context_, nullptr, nullptr);
      pa_context_disconnect(context_);
      pa_context_unref(context_);
      context_ = nullptr;
    }
    // Stopping joins the loop thread, which needs the lock to finish, so holding it here would
    // deadlock.
    pa_threaded_mainloop_unlock(loop_);
    pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }
  fragmentOffset_ = 0;
}

#else  // built without PulseAudio: no microphone

bool PulsePcmInput::open(int) { return false; }
long PulsePcmInput::read(std::int16_t*, std::size_t) { return -1; }
void PulsePcmInput::close() {}

#endif

}  // namespace vl
