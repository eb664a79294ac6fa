#include "engine/service.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <chrono>
#include <utility>

#include "core/battery_history.h"
#include "core/clock.h"
#include "core/file_log.h"
#include "core/fsx.h"
#include "engine/hub_channel.h"

namespace vl {

namespace {

constexpr std::chrono::milliseconds kSamplerStopWait(1500);
constexpr std::chrono::milliseconds kWriterDrainWait(2000);
constexpr std::int64_t kMinStaleMs = 30000;
constexpr std::int32_t kStaleFactorFrom = 7500;

}  // namespace

Sampler::Deps serviceDeps(std::shared_ptr<Writer> writer, std::shared_ptr<HttpClient> http) {
  Sampler::Deps deps;
  deps.readerFactory = [] { return makeReader(); };
  // The process-wide clock outlives every thread; shared without owning it.
  deps.clock = std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
  deps.writer = std::move(writer);
  // The process-wide diagnostic log when the program set one.
  deps.logger = sharedGlobalLogger();
  deps.visibleIntervalMs = 0;
  deps.hiddenIntervalMs = 0;
  deps.persist = true;
  deps.alertsPath = fsx::join(dataDir(), "canh-bao.csv");
  deps.historyPath = History::defaultPath();
  deps.machinePath = fsx::join(dataDir(), kMachineFileName);
  deps.hubDir = statusDir();
  deps.http = std::move(http);
  deps.checkUpdates = false;
  deps.appVersion = "0.1.0";
  deps.buildTag = "velmora-mac-x64";
  return deps;
}

Service::Service(QObject* parent) : Service([] { return makeReader(); }, parent) {}

Service::Service(std::function<std::unique_ptr<Reader>()> readerFactory, QObject* parent)
    : QObject(parent),
      writer_(std::make_shared<Writer>(systemClock())),
      viewPending_(std::make_shared<std::atomic<bool>>(false)),
      alive_(std::make_shared<std::atomic<bool>>(true)),
      readerFactory_(std::move(readerFactory)) {}

Service::~Service() {
  if (started_) stop();
  viewPending_.reset();
  alive_.reset();
  sampler_.reset();
  http_.reset();
  // The writer's destructor finishes every queued job; an abandoned sampling
  // thread may still hold its own share.
  writer_.reset();
}

void Service::start(const Config& config) {
  if (started_ || everStarted_) return;
  started_ = true;
  everStarted_ = true;
  try {
    http_ = std::shared_ptr<HttpClient>(makeHttpClient());
  } catch (...) {
    http_.reset();
  }

  Sampler::Deps deps = serviceDeps(writer_, http_);
  deps.readerFactory = readerFactory_;

  // The sinks run on the sampling thread, which stop() may abandon: the
  // service can be destroyed between a sink's flag check and its post. So
  // they post to the application object, which outlives the service, and the
  // functor, run on the GUI thread, touches the service only if it still
  // exists and has not been stopped. They hold the flags by value.
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  std::shared_ptr<std::atomic<bool>> pending = viewPending_;
  const QPointer<Service> self(this);
  deps.notifySink = [self, alive](const NotifyRequest& request) {
    if (!alive->load()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    const int kind = static_cast<int>(request.kind);
    const int severity = static_cast<int>(request.severity);
    const QString evidence = QString::fromUtf8(request.evidence.data(), static_cast<int>(request.evidence.size()));
    const bool summary = request.isSummary;
    QMetaObject::invokeMethod(
        app,
        [self, alive, kind, severity, evidence, summary] {
          if (self && alive->load()) emit self->notifyRequested(kind, severity, evidence, summary);
        },
        Qt::QueuedConnection);
  };
  Sampler::ViewSink viewSink = [self, alive, pending](std::shared_ptr<const View>) {
    // The window fetches the newest view itself; one pending signal is enough.
    if (!alive->load() || pending->exchange(true)) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
      // Nothing will run the post; a later view may try again.
      pending->store(false);
      return;
    }
    QMetaObject::invokeMethod(
        app,
        [self, alive, pending] {
          pending->exchange(false);
          if (self && alive->load()) emit self->viewChanged();
        },
        Qt::QueuedConnection);
  };

  sampler_ = std::make_unique<Sampler>(std::move(deps), std::move(viewSink));
  sampler_->start(config);
}

void Service::stop() {
  if (!started_) return;
  started_ = false;
  alive_->exchange(false);
  if (sampler_) sampler_->stop(kSamplerStopWait);
  if (writer_) writer_->drain(kWriterDrainWait);
}

std::shared_ptr<const View> Service::view() const {
  return sampler_ ? sampler_->latest() : nullptr;
}

bool viewStale(const View* view, std::int32_t intervalMs, std::int64_t nowMs) {
  if (!view) return true;
  const std::int64_t age = nowMs - view->producedAtMs;
  const std::int64_t limit = intervalMs <= kStaleFactorFrom ? kMinStaleMs : 4 * static_cast<std::int64_t>(intervalMs);
  return age > limit;
}

bool Service::stale() const {
  if (!sampler_) return false;
  const std::shared_ptr<const View> v = sampler_->latest();
  return viewStale(v.get(), sampler_->currentIntervalMs(), systemClock().steadyMs());
}

void Service::post(std::uint8_t kind, bool flag) {
  if (!sampler_) return;
  Command c;
  c.kind = kind;
  c.flag = flag;
  sampler_->post(c);
}

void Service::setVisible(bool visible) { post(Command::SetVisible, visible); }

void Service::applyConfig(const Config& config) {
  if (!sampler_) return;
  Command c;
  c.kind = Command::ApplyConfig;
  c.config = config;
  sampler_->post(c);
}

void Service::calibrationStart() { post(Command::CalibrationStart); }
void Service::calibrationCancel() { post(Command::CalibrationCancel); }
void Service::markAlertsSeen() { post(Command::MarkAlertsSeen); }
void Service::checkUpdateNow() { post(Command::CheckUpdateNow); }

void Service::markCleanExit() {
  if (sampler_) sampler_->markCleanExit();
}

}  // namespace vl
