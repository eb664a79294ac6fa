/*
 * Runs the monitoring on a detached thread and gives the owner a handle on it. Sampler::start
 * moves a SampleLoop into the thread; startUp restores saved state, then run alternates turn,
 * which drains commands, fires the timer and takes a due sample, with a short mailbox wait.
 * Results come back through Shared: the latest view and interval under m, the machine record under
 * stateMutex. Leaving is cooperative: stop posts a command and, if the end does not come in time,
 * sets a flag that the loop tests around its slow steps.
 */
#include "engine/sampler.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "core/alert_store.h"
#include "core/battery_history.h"
#include "core/fsx.h"
#include "engine/engine.h"
#include "engine/hub_channel.h"
#include "engine/sample_interval.h"
#include "engine/self_monitor.h"
#include "engine/update_checker.h"

namespace vl {

namespace {

// The engine's minute timer, which also saves "may.ini". Only the kill
// test's build shortens it, so that saves come while it runs.
#ifndef VL_TIMER_STEP_MS
#define VL_TIMER_STEP_MS 60000
#endif
constexpr std::int64_t kTimerStepMs = VL_TIMER_STEP_MS;
// The longest wait between turns: a second, or one timer step when that is
// shorter.
constexpr std::int64_t kMaxWaitMs = kTimerStepMs < 1000 ? kTimerStepMs : 1000;
constexpr std::int64_t kSlowReadMs = 2000;
// How early a sample may come and still count as due for a full read. With a 10 s period a full
// read is taken again from 9,800 ms on, so a small timing difference does not push it back to the
// following sample.
constexpr std::int64_t kFullSlackMs = 200;
constexpr std::int64_t kFirstUpdateDelaySec = 86400;
constexpr int kFailuresToHalt = 3;

// The process-wide clock outlives every thread; share it without owning it.
std::shared_ptr<const Clock> systemClockShared() {
  return std::shared_ptr<const Clock>(&systemClock(), [](const Clock*) {});
}

}  // namespace

// ---------------------------------------------------------------- Sampler

Sampler::Sampler(Deps deps, ViewSink viewSink)
    : shared_(std::make_shared<Shared>()), deps_(std::move(deps)), viewSink_(std::move(viewSink)) {
  // Filled in before start copies deps_, so the thread and markCleanExit take their times from the
  // same clock.
  if (!deps_.clock) deps_.clock = systemClockShared();
}

Sampler::~Sampler() {
  if (running_) stop(std::chrono::milliseconds(1500));
}

void Sampler::start(const Config& config) {
  if (running_) return;
  running_ = true;
  auto loop = std::make_unique<SampleLoop>(shared_, deps_, viewSink_, config);
  std::shared_ptr<Shared> shared = shared_;
  // The lambda owns the loop through a unique_ptr, so it can only be moved, which std::thread
  // accepts. It is mutable because it resets that pointer itself, and it keeps its own share of
  // Shared because the Sampler may be gone before the thread ends.
  auto body = [loop = std::move(loop), shared]() mutable {
    loop->run();
    // Everything the thread owned (reader, engine, its share of the writer
    // and client) is released before the end is signalled, so a caller that
    // sees the end can rely on it.
    loop.reset();
    {
      std::lock_guard<std::mutex> lock(shared->m);
      shared->ended = true;
    }
    shared->doneCv.notify_all();
  };
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    // No thread could be made: the sampler behaves as one that ended at once.
    std::lock_guard<std::mutex> lock(shared_->m);
    // running_ stays true here; a later stop finds ended already set and returns true without
    // waiting.
    shared_->ended = true;
  }
}

bool Sampler::stop(std::chrono::milliseconds ms) {
  if (!running_) return true;
  // Cleared before the wait, so a second stop, or the destructor after a timed-out stop, returns
  // at once instead of waiting again.
  running_ = false;
  Command stopCmd;
  stopCmd.kind = Command::Stop;
  shared_->mailbox.post(stopCmd);
  std::unique_lock<std::mutex> lock(shared_->m);
  if (shared_->doneCv.wait_for(lock, ms, [this] { return shared_->ended; })) return true;
  shared_->abandoned.exchange(true);
  return false;
}

void Sampler::post(const Command& command) { shared_->mailbox.post(command); }

std::shared_ptr<const View> Sampler::latest() const {
  std::lock_guard<std::mutex> lock(shared_->m);
  return shared_->latest;
}

std::int32_t Sampler::currentIntervalMs() const {
  std::lock_guard<std::mutex> lock(shared_->m);
  return shared_->intervalMs;
}

void Sampler::markCleanExit() {
  if (!deps_.persist || !deps_.clock) return;
  std::lock_guard<std::mutex> lock(shared_->stateMutex);
  // Until startUp has filled kv, run and state, they hold defaults, and saving those would replace
  // the record on disk with an empty one.
  if (!shared_->stateLoaded) return;
  shared_->run.clean = true;
  shared_->run.beat = deps_.clock->nowUnix();
  runTo(shared_->run, shared_->kv);
  stateTo(shared_->state, shared_->kv);
  queueKvSave(deps_.writer.get(), deps_.machinePath, shared_->kv, true);
}

bool Sampler::ended() const {
  std::lock_guard<std::mutex> lock(shared_->m);
  return shared_->ended;
}

bool Sampler::waitEnded(std::chrono::milliseconds ms) const {
  std::unique_lock<std::mutex> lock(shared_->m);
  return shared_->doneCv.wait_for(lock, ms, [this] { return shared_->ended; });
}

void queueKvSave(Writer* writer, const std::string& path, const KvFile& file, bool urgent) {
  if (!writer || path.empty()) return;
  // A newer file, or one that exists but could not be read, is kept as it is.
  if (file.isNewer() || file.loadFailed()) return;
  // The data is serialized here, so the job carries its own copy and the caller may change the
  // KvFile as soon as this returns. Callers in this file hold stateMutex around the call, which
  // keeps the copy consistent.
  Writer::Job job;
  job.kind = Writer::Job::WriteFile;
  job.path = path;
  job.data = file.serialize();
  job.minIntervalSec = 60;
  job.urgent = urgent;
  writer->submit(std::move(job));
}

// ---------------------------------------------------------------- SampleLoop

SampleLoop::SampleLoop(std::shared_ptr<Sampler::Shared> shared, Sampler::Deps deps,
                       Sampler::ViewSink viewSink, const Config& config)
    : shared_(std::move(shared)), deps_(std::move(deps)), viewSink_(std::move(viewSink)), config_(config) {
  if (!deps_.clock) deps_.clock = systemClockShared();
#ifdef VL_SAMPLE_PACE_MS
  // The kill test's build samples at a fixed pace, so that alerts open and
  // close, and their lines are written, while it runs.
  deps_.visibleIntervalMs = VL_SAMPLE_PACE_MS;
  deps_.hiddenIntervalMs = VL_SAMPLE_PACE_MS;
#endif
}

// hub_ and history_ are shared pointers, so resetting them gives up only this loop's share;
// another holder keeps the object alive.
SampleLoop::~SampleLoop() {
  checker_.reset();
  hub_.reset();
  history_.reset();
  engine_.reset();
  staticShared_.reset();
  reader_.reset();
}

bool SampleLoop::abandoned() const { return shared_->abandoned.load(); }

void SampleLoop::log(LogLevel level, ErrCode code, const char* component, std::string detail) {
  if (!deps_.logger) return;
  LogLine line;
  line.time = deps_.clock->nowUnix();
  line.level = level;
  line.code = code;
  line.component = component;
  line.detail = std::move(detail);
  deps_.logger->log(line);
}

std::int32_t SampleLoop::intervalNow() const {
  // The battery is passed only once a sample exists; before that lastSample_ holds defaults and
  // says nothing about the machine.
  return intervalInForceMs(config_, visible_, deps_.visibleIntervalMs, deps_.hiddenIntervalMs,
                           haveSample_ ? &lastSample_.battery : nullptr);
}

void SampleLoop::storeInterval() {
  // Computed before the lock is taken, since it reads only the loop's own members; m is held just
  // for the store.
  const std::int32_t interval = intervalNow();
  std::lock_guard<std::mutex> lock(shared_->m);
  shared_->intervalMs = interval;
}

// The abandoned checks follow the steps that may take long, such as making the reader or loading
// files, so a thread given up meanwhile leaves before it queues writes or applies effects. A
// reader that cannot be made does not stop the start: the loop then still serves commands and the
// timer.
bool SampleLoop::startUp() {
  const Clock& clock = *deps_.clock;
  if (deps_.readerFactory) {
    try {
      reader_ = deps_.readerFactory();
    } catch (...) {
      reader_.reset();
    }
  }
  if (abandoned()) return false;
  if (reader_) {
    try {
      static_ = reader_->staticInfo();
    } catch (...) {
      static_ = StaticInfo();
    }
  }
  staticShared_ = std::make_shared<const StaticInfo>(static_);
  if (abandoned()) return false;

  const std::int64_t startMs = clock.steadyMs();
  // Due at once, so the first turn samples without waiting, while the first timer step comes a
  // full kTimerStepMs later.
  nextSampleAt_ = startMs;
  nextTimerAt_ = startMs + kTimerStepMs;
  stats_ = Sampler::Stats();

  if (!deps_.hubDir.empty()) hub_ = std::make_shared<HubChannel>(deps_.hubDir);

  if (deps_.persist) {
    // A file whose content is the problem is set aside here and written
    // fresh by the start-up save below; one that cannot be read keeps its
    // content, and this run keeps its state in memory only (queueKvSave
    // refuses such a file). The loads log either.
    KvFile kv(kMachineKvName, kMachineVersion);
    kv.load(deps_.machinePath, deps_.logger.get());
    const EngineState state = stateFrom(kv);
    // Taken before the record is overwritten with this run's data below; onStartup needs to see
    // how the previous run ended.
    const RunInfo previous = runFrom(kv);
    machineUnreadable_ = kv.loadFailed();
    machineKeptDamaged_ = kv.keptDamaged();

    AlertStore store;
    store.path = deps_.alertsPath;
    store.logger = deps_.logger.get();
    store.load();
    alertsWritable_ = store.writable();
    alertsUnreadable_ = store.readFailed;
    alertsKeptDamaged_ = store.keptDamaged;

    engine_ = std::make_unique<Engine>(config_, state, std::move(store.alerts), clock);
    history_ = std::make_shared<History>();
    history_->path = deps_.historyPath;
    history_->logger = deps_.logger.get();

    if (abandoned()) return false;
    // A missing alert file is created with just its header. An existing one is left alone, and so
    // is a path the store found not writable.
    if (deps_.writer && alertsWritable_ && !deps_.alertsPath.empty() && !fsx::exists(deps_.alertsPath)) {
      Writer::Job job;
      job.kind = Writer::Job::WriteFile;
      job.path = deps_.alertsPath;
      job.data = alertFileHeader();
      deps_.writer->submit(std::move(job));
    }

    const Effects startFx = engine_->onStartup(previous);

    if (abandoned()) return false;
    {
      std::lock_guard<std::mutex> lock(shared_->stateMutex);
      shared_->kv = kv;
      shared_->state = engine_->state();
      RunInfo run;
      run.start = clock.nowUnix();
      run.beat = run.start;
      run.boot = clock.bootTime();
      // Saved as not clean from the start. Only markCleanExit sets it to true, so a run that dies
      // leaves false on disk for the next start to read.
      run.clean = false;
      run.present = true;
      shared_->run = run;
      runTo(shared_->run, shared_->kv);
      stateTo(shared_->state, shared_->kv);
      shared_->stateLoaded = true;
      queueKvSave(deps_.writer.get(), deps_.machinePath, shared_->kv, true);
    }

    // Must stay outside the block above: applying effects can save the state, and saveState locks
    // stateMutex, which is not recursive.
    applyEffects(startFx);

    // Zero means no check was ever scheduled, so the first one is set a day ahead (86,400 s). A
    // time restored from the saved state is kept.
    if (deps_.http && deps_.checkUpdates && engine_->state().update.nextAt == 0) {
      UpdateState update = engine_->state().update;
      update.nextAt = clock.nowUnix() + kFirstUpdateDelaySec;
      applyEffects(engine_->setUpdate(update));
    }
  }

  if (deps_.http && deps_.checkUpdates && engine_) {
    checker_ = std::make_unique<UpdateChecker>(*deps_.http, clock, deps_.appVersion, deps_.buildTag);
  }

  visible_ = true;
  storeInterval();

  self_ = std::make_unique<SelfMonitor>(selfMonRequested());
  self_->start(clock.steadyMs());

  lastFullAt_ = -1;
  failStreak_ = 0;
  return !abandoned();
}

void SampleLoop::run() {
  if (!startUp()) return;
  while (turn()) shared_->mailbox.waitFor(waitTime());
}

std::chrono::milliseconds SampleLoop::waitTime() const {
  // Without a reader there is no sample to wait for; a command still ends
  // the wait early.
  if (!reader_) return std::chrono::milliseconds(kMaxWaitMs);
  // An overdue sample gives a negative value, which the clamp raises to 1 ms; 3,500 ms left
  // becomes 1,000, so the timer and the abandoned flag are looked at in between.
  const std::int64_t left = nextSampleAt_ - deps_.clock->steadyMs();
  return std::chrono::milliseconds(std::clamp<std::int64_t>(left, 1, kMaxWaitMs));
}

bool SampleLoop::turn() {
  if (abandoned()) return false;

  bool changed = false;
  bool stop = false;
  // The whole batch is handled even when it holds a Stop, so a configuration posted just before it
  // still reaches the engine. Several changes in one batch lead to a single republish.
  for (const Command& c : shared_->mailbox.drain()) {
    if (handle(c, stop)) changed = true;
  }
  if (stop || abandoned()) return false;
  if (changed && haveSample_) republish();

  const Clock& clock = *deps_.clock;
  // Read after the commands, because Resample and SetVisible set nextSampleAt_ to their own
  // current time; a later reading makes that sample due in this same turn.
  const std::int64_t now = clock.steadyMs();
  if (engine_ && now >= nextTimerAt_) {
    applyEffects(engine_->onTimer());
    pushHubStatus();
    retryHistory();
    // Counted from now rather than from the missed due time, so a long stall, such as a slow read,
    // gives one timer step and not a burst of them.
    nextTimerAt_ = now + kTimerStepMs;
    if (checker_ && UpdateChecker::dueAt(engine_->state().update, clock.nowUnix())) {
      const Battery& bat = lastSample_.battery;
      // Holds back an automatic check only when the charge is known to be under 20 % and the
      // machine is known to be off AC; an unknown value does not. The update state stays
      // untouched, so the next timer step asks again. A manual check does not pass through here.
      const bool lowOnBattery = haveSample_ && bat.percent.value && *bat.percent.value < 20 &&
                                bat.onAc.value && !*bat.onAc.value;
      if (!lowOnBattery && runUpdateCheck(false) && haveSample_) republish();
    }
  }

  if (self_ && self_->due(now)) {
    std::int32_t interval;
    {
      std::lock_guard<std::mutex> lock(shared_->m);
      interval = shared_->intervalMs;
    }
    self_->step(now, interval, visible_, deps_.logger.get(), clock.nowUnix());
  }

  if (reader_ && now >= nextSampleAt_) return sample();
  return true;
}

// The result tells turn whether to republish the last sample. Commands that only move the sampling
// time return false, because the sample they bring on publishes a view itself.
bool SampleLoop::handle(const Command& command, bool& stop) {
  const std::int64_t now = deps_.clock->steadyMs();
  switch (command.kind) {
    case Command::ApplyConfig:
      config_ = command.config;
      storeInterval();
      if (!engine_) return false;
      applyEffects(engine_->setConfig(config_));
      return true;
    case Command::SetVisible:
      visible_ = command.flag;
      storeInterval();
      if (visible_) {
        nextSampleAt_ = now;
        // Clearing this makes the next read a full one, so a window just shown does not start with
        // light data. Hiding leaves the planned sample where it is.
        lastFullAt_ = -1;
      }
      return false;
    case Command::CalibrationStart:
      // A calibration cannot be started in this build.
      return false;
    case Command::CalibrationCancel:
      if (!engine_) return false;
      applyEffects(engine_->calibrationCancel());
      return true;
    case Command::MarkAlertsSeen:
      if (!engine_) return false;
      applyEffects(engine_->markAlertsSeen());
      return true;
    case Command::Resample:
      nextSampleAt_ = now;
      lastFullAt_ = -1;
      return false;
    case Command::CheckUpdateNow:
      return runUpdateCheck(true);
    case Command::Stop:
      stop = true;
      return false;
    default:
      return false;
  }
}

void SampleLoop::republish() {
  Effects fx;
  {
    std::lock_guard<std::mutex> lock(shared_->m);
    // Only the verdict is carried over from the last view, so log records, alert lines and
    // notifications of that sample are not repeated. The lock ends before publishView, which
    // stores the new view under the same mutex.
    if (shared_->latest) fx.verdict = shared_->latest->verdict;
  }
  publishView(lastSample_, engine_ ? &fx : nullptr);
}

bool SampleLoop::sample() {
  const Clock& clock = *deps_.clock;
  const std::int64_t start = clock.steadyMs();
  const SampleTimes times = sampleTimes(config_.sampleLevel);
  const std::int64_t periodMs =
      static_cast<std::int64_t>(visible_ ? times.fullEveryVisibleSec : times.fullEveryHiddenSec) * 1000;
  // A fixed interval override for either visibility makes each sample a full one, whatever the
  // level's period.
  const bool full = lastFullAt_ == -1 || start - lastFullAt_ >= periodMs - kFullSlackMs ||
                    deps_.visibleIntervalMs > 0 || deps_.hiddenIntervalMs > 0;
  reader_->parts = full ? kPartsFull : kPartsLight;

  std::optional<Snapshot> snap;
  try {
    snap = reader_->read();
  } catch (...) {
    snap.reset();
  }
  // Set only after a successful read, so a failed full read is tried again as a full one.
  if (snap && full) lastFullAt_ = start;

  if (abandoned()) return false;

  const std::int64_t t = clock.steadyMs();
  if (t - start > kSlowReadMs) ++stats_.slowSamples;

  if (snap) {
    stats_.lastSampleAtMs = t;
    lastSample_ = std::move(*snap);
    if (engine_) {
      const Effects fx = engine_->onSample(lastSample_);
      applyEffects(fx);
      publishView(lastSample_, &fx);
    } else {
      publishView(lastSample_, nullptr);
    }
    haveSample_ = true;
    failStreak_ = 0;
  } else {
    ++stats_.failedSamples;
    // Counts failures in a row, as a good sample resets it: two failures, a success and two more
    // go on, while three together end the loop.
    if (++failStreak_ >= kFailuresToHalt) {
      stats_.halted = true;
      log(LogLevel::Warn, ErrCode::Internal, "sampler", "halted");
      return false;
    }
  }

  storeInterval();
  // Counted from the end of the read, so a slow read is still followed by a whole interval of
  // rest. The battery just sampled already affects that interval.
  nextSampleAt_ = t + std::max<std::int32_t>(1, intervalNow());
  return true;
}

bool SampleLoop::runUpdateCheck(bool manual) {
  if (!checker_ || !engine_ || !config_.updateEnabled) return false;
  const UpdateState next = checker_->check(manual, engine_->state().update);
  const int outcome = static_cast<int>(next.lastResult);
  // Results 1 and 2 leave no log line. Whatever the outcome, the new state goes to the engine
  // below, so the failure count is kept.
  if (outcome != 1 && outcome != 2) {
    log(LogLevel::Info, ErrCode::NetUnreachable, "update",
        "outcome=" + std::to_string(outcome) + " fails=" + std::to_string(next.failures));
  }
  applyEffects(engine_->setUpdate(next));
  return true;
}

void SampleLoop::saveState(bool urgent) {
  std::lock_guard<std::mutex> lock(shared_->stateMutex);
  // Needs an engine, which is not tested here. Only beat changes in the run record; start and boot
  // stay as startUp set them.
  shared_->state = engine_->state();
  shared_->run.beat = deps_.clock->nowUnix();
  runTo(shared_->run, shared_->kv);
  stateTo(shared_->state, shared_->kv);
  queueKvSave(deps_.writer.get(), deps_.machinePath, shared_->kv, urgent);
}

}  // namespace vl
