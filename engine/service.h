#pragma once
// The one object through which the window talks to the monitoring core. It
// owns the background writer, the HTTPS client and the sampler, turns the
// window's requests into commands for the sampling thread, and brings the
// thread's news back to its own (GUI) thread as queued signals: at most one
// viewChanged() pending at a time, and one notifyRequested(...) per request.
// Every public operation is called on the GUI thread.

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

#include "core/config.h"
#include "engine/platform.h"
#include "engine/sampler.h"
#include "engine/view.h"
#include "engine/writer.h"

namespace vl {

// The dependencies the service gives its sampler, sinks aside: the platform
// reader factory, the system clock, the given writer and HTTPS client, no
// logger, no interval overrides, persistence on, the data folder's files, the
// companion status folder, update checks off, version "0.1.0" and build tag
// "velmora-mac-x64".
Sampler::Deps serviceDeps(std::shared_ptr<Writer> writer, std::shared_ptr<HttpClient> http);

// Whether a view is too old at nowMs (monotonic) for the interval in force:
// older than 30 s up to a 7.5 s interval, else older than four intervals.
// True without a view.
bool viewStale(const View* view, std::int32_t intervalMs, std::int64_t nowMs);

class Service : public QObject {
  Q_OBJECT

 public:
  explicit Service(QObject* parent = nullptr);
  // Reads through the given factory instead of the platform's reader; lets a
  // test hold the sampling thread in a read.
  explicit Service(std::function<std::unique_ptr<Reader>()> readerFactory, QObject* parent = nullptr);
  ~Service() override;

  // Starts the sampling thread; effective once in the object's life.
  void start(const Config& config);
  // No further signals; the sampler gets 1,500 ms to end (then it is
  // abandoned), the writer 2,000 ms to drain.
  void stop();

  // The newest view; null before start or before the first view.
  std::shared_ptr<const View> view() const;
  // False before start; true without a view or when the newest is older than
  // four sampling intervals, at least 30 s.
  bool stale() const;

  void setVisible(bool visible);
  void applyConfig(const Config& config);
  void calibrationStart();
  void calibrationCancel();
  void markAlertsSeen();
  void checkUpdateNow();
  // Marks the run as ended cleanly, bypassing the mailbox.
  void markCleanExit();

 signals:
  void viewChanged();
  void notifyRequested(int kind, int severity, QString evidence, bool isSummary);

 private:
  void post(std::uint8_t kind, bool flag = false);

  std::shared_ptr<Writer> writer_;
  std::shared_ptr<HttpClient> http_;
  std::unique_ptr<Sampler> sampler_;
  std::shared_ptr<std::atomic<bool>> viewPending_;
  std::shared_ptr<std::atomic<bool>> alive_;
  std::function<std::unique_ptr<Reader>()> readerFactory_;
  bool started_ = false;
  bool everStarted_ = false;
};

}  // namespace vl
