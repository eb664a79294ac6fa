#pragma once
// The one background thread that does the monitoring work: it makes the
// platform reader, restores the engine's state and the alert history, and
// loops handling commands, the minute timer, the self-monitor step and the
// samples, carrying out each engine call's effects through the background
// writer and publishing an immutable View after every good sample.
//
// Ownership: the thread alone owns the reader, the engine, the update checker,
// the companion status channel and the battery-history object. A thread that
// does not end in time is abandoned; it shares ownership of everything it
// touches (the shared state, the writer, the HTTPS client, the clock, the
// logger), so it never reaches a destroyed object, and it publishes nothing
// after it notices.
//
// Locks: Shared::m guards latest/ended/intervalMs; Shared::stateMutex guards
// the machine-state record. Saving that record takes the writer's queue lock
// while holding stateMutex; nothing takes them in the other order, and no
// path holds m together with another lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/clock.h"
#include "core/config.h"
#include "core/kv_file.h"
#include "core/log.h"
#include "core/machine_state.h"
#include "core/readings.h"
#include "engine/alert_engine.h"
#include "engine/effects.h"
#include "engine/mailbox.h"
#include "engine/platform.h"
#include "engine/view.h"
#include "engine/writer.h"

namespace vl {

class Engine;
class HubChannel;
class SelfMonitor;
class UpdateChecker;
struct History;

class Sampler {
 public:
  using Stats = SamplerStats;
  using ViewSink = std::function<void(std::shared_ptr<const View>)>;
  using NotifySink = std::function<void(const NotifyRequest&)>;

  struct Deps {
    // Makes the platform reader; may throw (the thread then has no reader).
    std::function<std::unique_ptr<Reader>()> readerFactory;
    std::shared_ptr<const Clock> clock;  // required
    std::shared_ptr<Writer> writer;      // null: no file output
    std::shared_ptr<Logger> logger;      // null: records are dropped
    std::int32_t visibleIntervalMs = 0;  // > 0: fixed interval while shown
    std::int32_t hiddenIntervalMs = 0;   // > 0: fixed interval while hidden
    bool persist = false;                // restore and save state; the engine exists only then
    std::string alertsPath;
    std::string historyPath;
    std::string machinePath;
    std::string hubDir;                  // empty: no companion status
    std::shared_ptr<HttpClient> http;    // null: no update checker
    bool checkUpdates = false;
    std::string appVersion;
    std::string buildTag;
    NotifySink notifySink;               // empty: notifications dropped
  };

  // What the Sampler object and its thread share; outlives an abandoned thread.
  struct Shared {
    MailBox mailbox;

    std::mutex m;  // guards latest, ended, intervalMs
    std::condition_variable doneCv;
    std::shared_ptr<const View> latest;
    bool ended = false;
    std::int32_t intervalMs = 2000;

    std::atomic<bool> abandoned{false};

    std::mutex stateMutex;  // guards the members below
    KvFile kv{kMachineKvName, kMachineVersion};
    RunInfo run;
    EngineState state;
    bool stateLoaded = false;
  };

  Sampler(Deps deps, ViewSink viewSink);
  // stop(1500 ms) when still running.
  ~Sampler();
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  // Starts the thread (detached) with copies of the deps, the sink and the
  // configuration; nothing while running.
  void start(const Config& config);
  // Posts Stop and waits up to ms for the thread to end. On time-out the
  // thread is abandoned and false is returned. True when not running.
  bool stop(std::chrono::milliseconds ms);
  void post(const Command& command);
  std::shared_ptr<const View> latest() const;
  std::int32_t currentIntervalMs() const;
  // Records a clean end of this run and queues an urgent save (GUI thread).
  // Nothing before the thread has restored the state.
  void markCleanExit();

  // The thread has left its loop and released everything it owned.
  bool ended() const;
  // Waits up to ms for ended(); for callers that saw the thread halt.
  bool waitEnded(std::chrono::milliseconds ms) const;

 private:
  std::shared_ptr<Shared> shared_;
  Deps deps_;
  ViewSink viewSink_;
  bool running_ = false;
};

// Queues a save of a key/value file through the writer, at most once a minute
// unless urgent. Nothing without a writer or path, for a file of a newer
// version, or for one that exists but could not be read.
void queueKvSave(Writer* writer, const std::string& path, const KvFile& file, bool urgent);

// The sampling thread's own state and steps. Sampler::start runs one on its
// thread; tests drive the steps directly.
class SampleLoop {
 public:
  SampleLoop(std::shared_ptr<Sampler::Shared> shared, Sampler::Deps deps, Sampler::ViewSink viewSink,
             const Config& config);
  // Releases the update checker, the companion channel, the history, the
  // engine, the static facts and the reader, in that order.
  ~SampleLoop();
  SampleLoop(const SampleLoop&) = delete;
  SampleLoop& operator=(const SampleLoop&) = delete;

  // The whole thread: start-up, turns until one says to leave.
  void run();
  // The start-up steps; false when the thread was abandoned meanwhile.
  bool startUp();
  // One turn of the loop without its final wait; false: leave the loop.
  bool turn();
  // How long the loop waits after a turn (1..1,000 ms; a full second
  // without a reader, which has no sample to wait for).
  std::chrono::milliseconds waitTime() const;

  // Carries out one engine call's effects, in a fixed order: log records,
  // alert lines, the day's battery point, companion status, state save,
  // notifications. Nothing without an engine.
  void applyEffects(const Effects& effects);
  // Builds a view of the sample (with the effects' verdict), makes it the
  // latest and hands it to the view sink. effects is null without an engine.
  void publishView(const Snapshot& sample, const Effects* effects);
  // Queues a rewrite of the companion status file.
  void pushHubStatus();
  // Queues a new attempt at the battery-history rows a failed write left
  // unsaved; nothing when none are.
  void retryHistory();
  // One update check handed to the engine; true when the engine's state changed.
  bool runUpdateCheck(bool manual);

  const Engine* engine() const { return engine_.get(); }
  const Sampler::Stats& stats() const { return stats_; }
  bool hasReader() const { return reader_ != nullptr; }
  bool alertsWritable() const { return alertsWritable_; }

 private:
  bool abandoned() const;
  // Handles one command; true when it changed the engine's state.
  bool handle(const Command& command, bool& stop);
  void republish();
  // false: leave the loop (abandoned, or the third failure in a row).
  bool sample();
  std::int32_t intervalNow() const;
  void storeInterval();
  void saveState(bool urgent);
  void log(LogLevel level, ErrCode code, const char* component, std::string detail);

  std::shared_ptr<Sampler::Shared> shared_;
  Sampler::Deps deps_;
  Sampler::ViewSink viewSink_;
  Config config_;

  std::unique_ptr<Reader> reader_;
  StaticInfo static_;
  std::shared_ptr<const StaticInfo> staticShared_;
  bool staticCompleted_ = false;
  std::unique_ptr<Engine> engine_;
  std::shared_ptr<History> history_;
  // Set by the writer's history tasks while rows wait for a new attempt.
  std::shared_ptr<std::atomic<bool>> historyUnsaved_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<HubChannel> hub_;
  std::unique_ptr<UpdateChecker> checker_;
  std::unique_ptr<SelfMonitor> self_;

  bool alertsWritable_ = false;
  bool machineUnreadable_ = false;  // "may.ini" kept unread: not saved this run
  bool alertsUnreadable_ = false;   // the alert file kept unread: no line added
  bool machineKeptDamaged_ = false;  // of those, damaged files that could not be set aside
  bool alertsKeptDamaged_ = false;
  bool visible_ = true;
  bool haveSample_ = false;
  Snapshot lastSample_;
  std::int64_t nextSampleAt_ = 0;
  std::int64_t lastFullAt_ = -1;
  std::int64_t nextTimerAt_ = 0;
  std::int32_t failStreak_ = 0;
  Sampler::Stats stats_;
  std::int32_t published_ = 0;
};

}  // namespace vl
