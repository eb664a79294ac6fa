#pragma once
// A NoiseMeter the test drives: measure() runs on the page's worker and
// feeds the blocks the test queues, then returns when the test ends it or the
// stop flag turns true. The control block is shared, so the test keeps it
// after the page took the meter.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "engine/noise.h"
#include "engine/platform.h"

namespace vl {
namespace test {

class FakeNoiseMeter final : public NoiseMeter {
 public:
  struct Control {
    std::mutex mu;
    std::condition_variable cv;
    MicAccess access = MicAccess::Granted;
    bool deferAnswers = false;  // keep requestAccess handlers for answer()
    std::vector<std::function<void(MicAccess)>> pending;
    int requests = 0;
    std::deque<double> blocks;  // dB of each 100 ms block still to feed
    bool silent = false;        // blocks carry zeros
    int endStatus = 0;          // nonzero: returned once the queued blocks are fed
    int stopStatus = measure_status::Measured;  // returned when the stop flag ends it
    bool throwOnMeasure = false;
    int measures = 0;
    int running = 0;
    int lastSeconds = 0;
    int fed = 0;

    void queue(std::vector<double> dbs) {
      std::lock_guard<std::mutex> l(mu);
      blocks.insert(blocks.end(), dbs.begin(), dbs.end());
      cv.notify_all();
    }
    void end(int status) {
      std::lock_guard<std::mutex> l(mu);
      endStatus = status;
      cv.notify_all();
    }
    // Queued blocks, then the end, in one step.
    void finishWith(std::vector<double> dbs, int status) {
      std::lock_guard<std::mutex> l(mu);
      blocks.insert(blocks.end(), dbs.begin(), dbs.end());
      endStatus = status;
      cv.notify_all();
    }
    bool isRunning() {
      std::lock_guard<std::mutex> l(mu);
      return running > 0;
    }
    int fedBlocks() {
      std::lock_guard<std::mutex> l(mu);
      return fed;
    }
    int measureCount() {
      std::lock_guard<std::mutex> l(mu);
      return measures;
    }
    int secondsAsked() {
      std::lock_guard<std::mutex> l(mu);
      return lastSeconds;
    }
    void setAccess(MicAccess a) {
      std::lock_guard<std::mutex> l(mu);
      access = a;
    }
    // Sets the access and calls the kept handlers on another thread, as a
    // platform's permission answer arrives.
    void answer(MicAccess a) {
      std::vector<std::function<void(MicAccess)>> handlers;
      {
        std::lock_guard<std::mutex> l(mu);
        access = a;
        handlers.swap(pending);
      }
      std::thread t([handlers, a] {
        for (const auto& h : handlers) h(a);
      });
      t.join();
    }
  };

  explicit FakeNoiseMeter(std::shared_ptr<Control> control) : c_(std::move(control)) {}

  MicAccess access() override {
    std::lock_guard<std::mutex> l(c_->mu);
    return c_->access;
  }

  void requestAccess(std::function<void(MicAccess)> done) override {
    MicAccess now;
    {
      std::lock_guard<std::mutex> l(c_->mu);
      ++c_->requests;
      if (c_->deferAnswers) {
        c_->pending.push_back(std::move(done));
        return;
      }
      now = c_->access;
    }
    done(now);
  }

  int measure(int seconds, const std::atomic<bool>* stop, LevelMeter* meter) override {
    std::unique_lock<std::mutex> l(c_->mu);
    ++c_->measures;
    c_->lastSeconds = seconds;
    if (c_->throwOnMeasure) throw std::runtime_error("fake meter failure");
    ++c_->running;
    c_->cv.notify_all();
    int status = 0;
    for (;;) {
      while (!c_->blocks.empty()) {
        const double db = c_->blocks.front();
        c_->blocks.pop_front();
        const bool silent = c_->silent;
        l.unlock();
        feedBlock(meter, db, silent);
        l.lock();
        ++c_->fed;
      }
      if (c_->endStatus != 0) {
        status = c_->endStatus;
        c_->endStatus = 0;
        break;
      }
      if (stop && stop->load()) {
        status = c_->stopStatus;
        break;
      }
      // Polls the stop flag the way a real meter does between reads.
      c_->cv.wait_for(l, std::chrono::milliseconds(2));
    }
    --c_->running;
    c_->cv.notify_all();
    return status;
  }

  int sampleRate() override { return 16000; }

 private:
  static void feedBlock(LevelMeter* meter, double db, bool silent) {
    if (!meter) return;
    const double amp = silent ? 0.0 : 32768.0 * std::pow(10.0, (db - 120.0) / 20.0);
    const auto s = static_cast<std::int16_t>(std::clamp(std::lround(amp), 0L, 32767L));
    std::vector<std::int16_t> block(static_cast<std::size_t>(meter->blockSize()), s);
    meter->feed(block.data(), block.size());
  }

  std::shared_ptr<Control> c_;
};

}  // namespace test
}  // namespace vl
