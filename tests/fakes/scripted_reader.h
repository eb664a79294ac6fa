#pragma once
// A vl::Reader that plays back a script: snapshots to return, failures to
// throw, and an optional gate that holds read() until the test opens it. The
// script lives in a shared object so a test keeps control after handing the
// reader to the code under test (which may also outlive the test's handle).

#include <chrono>
#include <cstdint>
#include <deque>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform.h"

namespace vl {
namespace test {

class ReaderScript {
 public:
  // Queues one read() result. The reader copies its parts mask into the
  // snapshot unless keepParts is true.
  void pushSnapshot(const Snapshot& s, bool keepParts = false);
  // Queues one read() that throws std::runtime_error(what).
  void pushThrow(const std::string& what = "scripted read failure");
  // What read() returns once the queue is empty (default: a snapshot with
  // unixTime 0 and every reading unfilled).
  void setFallback(const Snapshot& s);

  void setStaticInfo(const StaticInfo& info);
  void setStaticInfoThrows(bool throws);

  // While closed, read() waits (before taking its step) until open() is
  // called. Open the gate before the test ends so no thread stays parked.
  void close();
  void open();
  // Blocks until some read() is waiting at the closed gate; false on timeout.
  bool waitUntilBlocked(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Blocks until at least n reads have finished (returned or thrown).
  bool waitForReads(int n, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  int reads() const;              // read() calls that finished
  int staticInfoCalls() const;
  std::vector<std::uint8_t> partsSeen() const;  // the mask at each read(), in order
  bool destroyed() const;         // the reader made from this script is gone
  std::size_t pending() const;    // queued steps left

 private:
  friend class ScriptedReader;
  struct Step {
    std::optional<Snapshot> snap;
    bool keepParts = false;
    std::string throwWhat;
  };
  Snapshot read(std::uint8_t parts);
  StaticInfo staticInfo();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Step> steps_;
  Snapshot fallback_;
  StaticInfo info_;
  bool infoThrows_ = false;
  bool closed_ = false;
  int waiting_ = 0;
  int reads_ = 0;
  int infoCalls_ = 0;
  std::vector<std::uint8_t> parts_;
  bool destroyed_ = false;
};

class ScriptedReader final : public Reader {
 public:
  explicit ScriptedReader(std::shared_ptr<ReaderScript> script);
  ~ScriptedReader() override;
  Snapshot read() override;
  StaticInfo staticInfo() override;

 private:
  std::shared_ptr<ReaderScript> script_;
};

// A snapshot with the given time and every reading unfilled.
Snapshot snapshotAt(std::int64_t unixTime);

}  // namespace test
}  // namespace vl
