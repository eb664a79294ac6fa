// Stand-ins used until this platform has real implementations: a reader that
// reports every reading as not available, an HTTP client that does no
// network, and a noise meter without a microphone. Each keeps its interface's
// contract, so the rest of the program runs unchanged on top of them.

#include <memory>

#include "core/clock.h"
#include "engine/platform.h"

namespace vl {
namespace {

class UnavailableReader final : public Reader {
 public:
  Snapshot read() override {
    Snapshot s;
    s.unixTime = systemClock().nowUnix();
    s.parts = parts;
    finalizeSnapshot(s, 0);
    return s;
  }

  StaticInfo staticInfo() override {
    StaticInfo info;
    info.cpuName.clear(missing::NotAvailable);
    info.physicalCores.clear(missing::NotAvailable);
    info.logicalCores.clear(missing::NotAvailable);
    info.ramBytes.clear(missing::NotAvailable);
    return info;
  }
};

class UnavailableHttpClient final : public HttpClient {
 public:
  HttpResponse get(const std::string&, const HttpRequest&) override {
    HttpResponse r;
    r.error = ErrCode::NotSupportedHere;
    return r;
  }
};

class UnavailableNoiseMeter final : public NoiseMeter {
 public:
  MicAccess access() override { return MicAccess::Unknown; }
  void requestAccess(std::function<void(MicAccess)> done) override {
    if (done) done(access());
  }
  int measure(int, const std::atomic<bool>*, LevelMeter*) override {
    return measure_status::NoInput;
  }
  int sampleRate() override { return 16000; }
};

}  // namespace

std::unique_ptr<Reader> makeReader() { return std::make_unique<UnavailableReader>(); }

std::unique_ptr<HttpClient> makeHttpClient() { return std::make_unique<UnavailableHttpClient>(); }

std::unique_ptr<NoiseMeter> makeNoiseMeter() { return std::make_unique<UnavailableNoiseMeter>(); }

}  // namespace vl
