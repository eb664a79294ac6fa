#pragma once
// The three seams between the portable logic and the operating system: the
// machine's readings, one bounded HTTPS download, and the microphone. Each
// platform supplies its implementations behind the factories at the bottom.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/errors.h"
#include "core/readings.h"

namespace vl {

class LevelMeter;  // engine/noise.h

// ---------------------------------------------------------------- reader

class Reader {
 public:
  // What the next read() is to include (kPartsFull / kPartsLight). Only
  // kPartProcesses has a meaning; the mask is copied into the snapshot.
  std::uint8_t parts = kPartsFull;

  virtual ~Reader() = default;
  // One snapshot with unixTime and parts set; what cannot be read is an empty
  // reading with its missing reason, not an exception. Any exception counts as
  // one failed sample.
  virtual Snapshot read() = 0;
  virtual StaticInfo staticInfo() = 0;
};

// ---------------------------------------------------------------- HTTP

struct HttpRequest {
  std::int32_t requestTimeoutMs = 0;   // longest wait for the next response data
  std::int32_t resourceTimeoutMs = 0;  // longest time for the whole transfer
  std::uint64_t maxBytes = 0;          // largest body accepted
  std::int32_t maxRedirects = 0;       // redirects followed at most
  std::string allowedHost;             // the only host the URL and redirects may name
  std::string userAgent;
};

struct HttpResponse {
  std::int32_t status = 0;  // 0 when no response arrived
  std::string body;         // raw bytes
  ErrCode error = ErrCode::Ok;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // One blocking GET. Only https:// URLs naming allowedHost are fetched, and
  // redirects only to https on the same host, at most maxRedirects of them
  // (else ReplyHostNotAllowed). A body past maxBytes gives ReplyTooLarge.
  // Time-outs give NetTimeout, TLS failures NetTls, other transport failures
  // NetUnreachable. With Ok, status and body are those of the final response
  // whatever the status. Sends User-Agent and "Accept: application/json", no
  // cookies, no cache. May throw; callers count that as a failed call.
  virtual HttpResponse get(const std::string& url, const HttpRequest& request) = 0;
};

// ---------------------------------------------------------------- noise

enum class MicAccess : std::uint8_t {
  Unknown = 0,   // not asked yet, or the platform does not say
  Granted = 1,
  Denied = 2,    // denied or restricted
  NoDevice = 3,  // never from access(); set by the noise page from measure() status 3
};

// Statuses of NoiseMeter::measure.
namespace measure_status {
constexpr int Measured = 1;  // ended normally, also when stopped before any full block
constexpr int Nothing = 2;   // access denied, or only silence recorded
constexpr int NoInput = 3;   // the input device cannot be opened or started
}  // namespace measure_status

class NoiseMeter {
 public:
  virtual ~NoiseMeter() = default;
  // The current permission without asking the user: Unknown, Granted or Denied.
  virtual MicAccess access() = 0;
  // Asks the user when undecided and calls done (Granted/Denied) on a platform
  // thread once answered. When already decided, or there is nothing to ask,
  // calls done at once on the calling thread with access().
  virtual void requestAccess(std::function<void(MicAccess)> done) = 0;
  // Records mono 16-bit samples at sampleRate() into meter until seconds have
  // passed or *stop turns true (checked about every 50 ms; another thread sets
  // it, hence the atomic). Returns a measure_status value.
  //
  // A measurement stopped by the caller before any full block returns 1
  // (Measured), not 2: the user cancelled, and 2 would read as "denied" on the
  // noise page. The caller sees that nothing was measured from
  // LevelMeter::result returning false.
  virtual int measure(int seconds, const std::atomic<bool>* stop, LevelMeter* meter) = 0;
  // The rate in Hz that measure records at; build the LevelMeter with it.
  virtual int sampleRate() = 0;
};

// ---------------------------------------------------------------- factories
// Defined by the platform library. Each returns a new, caller-owned object and
// may throw.

std::unique_ptr<Reader> makeReader();
std::unique_ptr<HttpClient> makeHttpClient();
std::unique_ptr<NoiseMeter> makeNoiseMeter();

}  // namespace vl
