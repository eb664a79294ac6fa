#pragma once
// What the sampler tests wire around a vl::Sampler: a hand-set clock, a
// scripted reader, a real writer on a temporary folder, and sinks that record
// what the thread hands over. Everything a sink or the thread touches is held
// by shared pointers, so an abandoned thread outliving a test stays safe.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/fsx.h"
#include "core/log.h"
#include "engine/sampler.h"
#include "engine/view.h"
#include "engine/writer.h"
#include "fakes/scripted_reader.h"
#include "fakes/shared_clock.h"
#include "support/temp_dir.h"

namespace vl::test {

constexpr std::chrono::seconds kWait(10);

// Views handed to the sink, in order.
class ViewLog {
 public:
  void add(std::shared_ptr<const View> v) {
    std::lock_guard<std::mutex> lock(mu_);
    views_.push_back(std::move(v));
    cv_.notify_all();
  }
  // At least n views arrived (false on time-out).
  bool waitFor(std::size_t n, std::chrono::milliseconds timeout = kWait) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, timeout, [&] { return views_.size() >= n; });
  }
  std::size_t count() const {
    std::lock_guard<std::mutex> lock(mu_);
    return views_.size();
  }
  std::shared_ptr<const View> at(std::size_t i) const {
    std::lock_guard<std::mutex> lock(mu_);
    return i < views_.size() ? views_[i] : nullptr;
  }
  std::shared_ptr<const View> last() const {
    std::lock_guard<std::mutex> lock(mu_);
    return views_.empty() ? nullptr : views_.back();
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::shared_ptr<const View>> views_;
};

class NotifyLog {
 public:
  void add(const NotifyRequest& r) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(r);
  }
  std::vector<NotifyRequest> all() const {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<NotifyRequest> requests_;
};

struct LogRecord {
  LogLevel level;
  ErrCode code;
  std::string component;
  std::string detail;
};

class RecordingLogger : public Logger {
 public:
  void log(const LogLine& line) override {
    std::lock_guard<std::mutex> lock(mu_);
    records_.push_back({line.level, line.code, line.component ? line.component : "", line.detail});
  }
  std::vector<LogRecord> records() const {
    std::lock_guard<std::mutex> lock(mu_);
    return records_;
  }
  bool has(const std::string& component, const std::string& detailPart) const {
    for (const LogRecord& r : records()) {
      if (r.component == component && r.detail.find(detailPart) != std::string::npos) return true;
    }
    return false;
  }

 private:
  mutable std::mutex mu_;
  std::vector<LogRecord> records_;
};

// Waits until every job submitted so far has run (held-back writes stay held).
inline bool syncWriter(Writer& writer, std::chrono::milliseconds timeout = kWait) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> f = done->get_future();
  Writer::Job job;
  job.kind = Writer::Job::RunTask;
  job.path = "(sync)";
  job.run = [done] {
    done->set_value();
    return true;
  };
  writer.submit(std::move(job));
  return f.wait_for(timeout) == std::future_status::ready;
}

inline std::string readFile(const std::string& path) {
  std::string out;
  fsx::readAll(path, out);
  return out;
}

// A snapshot with a battery present at the given charge.
inline Snapshot batterySnapshot(std::int64_t unixTime, double percent, bool onAc) {
  Snapshot s = snapshotAt(unixTime);
  s.battery.present = true;
  s.battery.percent = Reading<double>::of(percent, Source::BatteryGauge);
  s.battery.onAc = Reading<bool>::of(onAc, Source::BatteryGauge);
  finalizeSnapshot(s, 0);
  return s;
}

struct SamplerRig {
  TempDir dir;
  std::shared_ptr<SharedClock> clock = std::make_shared<SharedClock>();
  std::shared_ptr<ReaderScript> script = std::make_shared<ReaderScript>();
  std::shared_ptr<Writer> writer = std::make_shared<Writer>(*clock);
  std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
  std::shared_ptr<ViewLog> views = std::make_shared<ViewLog>();
  std::shared_ptr<NotifyLog> notes = std::make_shared<NotifyLog>();

  std::string alertsPath() const { return dir.file("canh-bao.csv"); }
  std::string historyPath() const { return dir.file("pin.csv"); }
  std::string machinePath() const { return dir.file("may.ini"); }
  std::string hubDir() const { return dir.file("trang-thai"); }
  std::string hubFile() const { return hubDir() + "/velmora.json"; }

  Sampler::Deps deps() const {
    Sampler::Deps d;
    auto s = script;
    d.readerFactory = [s]() -> std::unique_ptr<Reader> { return std::make_unique<ScriptedReader>(s); };
    d.clock = clock;
    d.writer = writer;
    d.logger = logger;
    d.persist = true;
    d.alertsPath = alertsPath();
    d.historyPath = historyPath();
    d.machinePath = machinePath();
    d.hubDir = hubDir();
    d.appVersion = "0.1.0";
    d.buildTag = "velmora-mac-x64";
    auto n = notes;
    d.notifySink = [n](const NotifyRequest& r) { n->add(r); };
    return d;
  }
  Sampler::ViewSink viewSink() const {
    auto v = views;
    return [v](std::shared_ptr<const View> view) { v->add(std::move(view)); };
  }

  ~SamplerRig() { script->open(); }
};

// Wakes a sampling thread from its wait with a command it ignores.
inline void poke(Sampler& sampler) {
  Command c;
  c.kind = Command::CalibrationStart;
  sampler.post(c);
}

}  // namespace vl::test
