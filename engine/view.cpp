#include "engine/view.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/alert_store.h"
#include "core/battery_history.h"
#include "core/save_health.h"
#include "engine/engine.h"
#include "engine/hub_channel.h"
#include "engine/sampler.h"

namespace vl {

namespace {

constexpr std::size_t kTopApps = 30;
constexpr std::size_t kTop5 = 5;
constexpr int kRecentAlertDays = 90;
constexpr int kHistoryKeepDays = 730;

}  // namespace

void SampleLoop::applyEffects(const Effects& effects) {
  if (!engine_ || abandoned()) return;
  if (deps_.logger) {
    for (const LogLine& line : effects.logs) deps_.logger->log(line);
  }

  Writer* writer = deps_.writer.get();
  if (writer && !deps_.alertsPath.empty() && alertsWritable_) {
    for (const AlertEvent& event : effects.events) {
      std::string line = alertEventLine(event);
      // An event of an unknown type has no line; a blank one would only
      // count as a bad line on the next load.
      if (line.empty()) continue;
      Writer::Job job;
      job.kind = Writer::Job::AppendLine;
      job.path = deps_.alertsPath;
      job.data = std::move(line);
      writer->submit(std::move(job));
    }
  }

  if (effects.day && writer && history_) {
    Writer::Job job;
    job.kind = Writer::Job::RunTask;
    job.path = deps_.historyPath;
    // The history logs through the sampler's logger; the task holds a share
    // of it, since it may run after the sampling thread has ended. A day
    // already there, or a file that may not be written, is no failed save;
    // rows a failed write left unsaved are.
    job.run = [history = history_, unsaved = historyUnsaved_, logger = deps_.logger, point = *effects.day] {
      (void)logger;
      history->addPoint(point, kHistoryKeepDays);
      unsaved->store(history->hasUnsaved());
      return !history->hasUnsaved();
    };
    writer->submit(std::move(job));
  }

  if (effects.hubDirty) pushHubStatus();

  if (effects.stateDirty) saveState(effects.stateUrgent);

  if (deps_.notifySink && !abandoned()) {
    for (const NotifyRequest& request : effects.notifyRequests) deps_.notifySink(request);
  }
}

void SampleLoop::pushHubStatus() {
  if (!engine_ || !hub_ || !deps_.writer || abandoned()) return;
  const std::int64_t now = deps_.clock->nowUnix();
  Writer::Job job;
  job.kind = Writer::Job::RunTask;
  job.path = deps_.hubDir + "/velmora.json";
  job.run = [hub = hub_, status = engine_->hubStatus(), now] {
    // A failed write is retried by the next task; one held back is no failure.
    bool failed = false;
    hub->update(status, now, false, &failed);
    return !failed;
  };
  deps_.writer->submit(std::move(job));
}

void SampleLoop::retryHistory() {
  if (!history_ || !deps_.writer || abandoned() || !historyUnsaved_->load()) return;
  Writer::Job job;
  job.kind = Writer::Job::RunTask;
  job.path = deps_.historyPath;
  job.run = [history = history_, unsaved = historyUnsaved_, logger = deps_.logger] {
    (void)logger;
    const bool saved = history->saveUnsaved();
    unsaved->store(history->hasUnsaved());
    return saved;
  };
  deps_.writer->submit(std::move(job));
}

void SampleLoop::publishView(const Snapshot& sample, const Effects* effects) {
  if (abandoned()) return;
  auto view = std::make_shared<View>();
  view->seq = ++published_;
  view->producedAtMs = deps_.clock->steadyMs();
  view->snapshot = sample;
  view->stats = stats_;

  if (!staticCompleted_ && sample.quality != 2) {
    static_.hasBattery = sample.battery.present;
    staticShared_ = std::make_shared<const StaticInfo>(static_);
    staticCompleted_ = true;
  }
  if (!staticShared_) staticShared_ = std::make_shared<const StaticInfo>(static_);
  view->staticInfo = staticShared_;

  if (deps_.writer) {
    view->writerHealth = deps_.writer->health();
    view->failingFiles = deps_.writer->failing(kSaveFailsShown);
  }
  view->machineFileUnreadable = machineUnreadable_;
  view->alertFileUnreadable = alertsUnreadable_;
  view->machineFileKeptDamaged = machineKeptDamaged_;
  view->alertFileKeptDamaged = alertsKeptDamaged_;

  if (engine_) {
    if (effects) view->verdict = effects->verdict;
    view->topApps = engine_->tracker().top(kTopApps);
    view->top5.assign(view->topApps.begin(),
                      view->topApps.begin() + static_cast<std::ptrdiff_t>(
                                                  std::min(view->topApps.size(), kTop5)));
    view->activeAlerts = engine_->activeAlerts();
    view->recentAlerts = engine_->recentAlerts(kRecentAlertDays);
    const EngineState& state = engine_->state();
    view->calibration = state.cal;
    view->drift = state.drift;
    view->updateState = state.update;
    view->calibrationSuggested = engine_->calibrationSuggested();
  }

  std::shared_ptr<const View> published = std::move(view);
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    shared_->latest = published;
  }
  if (viewSink_) viewSink_(std::move(published));
}

}  // namespace vl
