// The service object with its real writer and the platform's reader, under a
// temporary HOME. The GUI thread is "busy" whenever the test does not process
// events, which is how the coalescing and the after-stop silence are shown.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "core/clock.h"
#include "core/file_log.h"
#include "core/fsx.h"
#include "core/kv_file.h"
#include "core/machine_state.h"
#include "engine/service.h"
#include "fakes/scripted_reader.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

using namespace std::chrono_literals;

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "vl-service-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a = QCoreApplication::instance() ? QCoreApplication::instance()
                                                            : new QCoreApplication(argc, argv);
  return *a;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    const char* old = std::getenv("HOME");
    oldHome_ = old ? old : "";
    setenv("HOME", home_.path().c_str(), 1);
  }
  void TearDown() override { setenv("HOME", oldHome_.c_str(), 1); }

  // Waits (without processing events) until the service has a view newer
  // than seq.
  static std::shared_ptr<const View> waitNewer(const Service& s, std::int32_t seq) {
    for (int i = 0; i < 1000; ++i) {
      std::shared_ptr<const View> v = s.view();
      if (v && v->seq > seq) return v;
      std::this_thread::sleep_for(10ms);
    }
    return nullptr;
  }

  std::string machinePath() const { return fsx::join(dataDir(), kMachineFileName); }

  test::TempDir home_;
  std::string oldHome_;
};

TEST_F(ServiceTest, BeforeStartNothingHappens) {
  Service s;
  s.setVisible(true);
  s.markAlertsSeen();
  s.markCleanExit();
  EXPECT_EQ(s.view(), nullptr);
  EXPECT_FALSE(s.stale());
  s.stop();  // not started: nothing to do
}

TEST_F(ServiceTest, BurstOfViewsGivesOneSignalAndTheNewestView) {
  Service s;
  QSignalSpy spy(&s, &Service::viewChanged);
  s.start(Config());
  std::shared_ptr<const View> v = waitNewer(s, 0);
  ASSERT_NE(v, nullptr);
  // Each visibility report asks for a sample at once.
  for (int i = 0; i < 9; ++i) {
    s.setVisible(true);
    v = waitNewer(s, v->seq);
    ASSERT_NE(v, nullptr);
  }
  EXPECT_GE(v->seq, 10);
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_GE(s.view()->seq, v->seq);
  // Fetching and a new view make the next signal possible again.
  s.setVisible(true);
  ASSERT_NE(waitNewer(s, s.view()->seq), nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 2);
  s.stop();
}

TEST_F(ServiceTest, NoSignalAfterStopEvenWhenQueuedBefore) {
  Service s;
  QSignalSpy spy(&s, &Service::viewChanged);
  s.start(Config());
  ASSERT_NE(waitNewer(s, 0), nullptr);  // a hand-over is queued, not delivered
  s.stop();
  QCoreApplication::processEvents();
  EXPECT_EQ(spy.count(), 0);
}

TEST_F(ServiceTest, DestroyedWhileAReadOutlastsStopStaysSilent) {
  auto script = std::make_shared<test::ReaderScript>();
  script->setFallback(test::snapshotAt(systemClock().nowUnix()));
  // Never leave the sampling thread parked, whatever fails below.
  struct Opener {
    std::shared_ptr<test::ReaderScript> script;
    ~Opener() { script->open(); }
  } opener{script};
  int heard = 0;
  QObject watcher;  // outlives the service, so its slots would see a late signal
  {
    Service s([script]() -> std::unique_ptr<Reader> { return std::make_unique<test::ScriptedReader>(script); });
    QObject::connect(&s, &Service::viewChanged, &watcher, [&heard] { ++heard; });
    QObject::connect(&s, &Service::notifyRequested, &watcher, [&heard] { ++heard; });
    s.start(Config());
    ASSERT_NE(waitNewer(s, 0), nullptr);  // its hand-over is still queued
    script->close();
    s.setVisible(true);  // asks for a sample at once, which stops at the gate
    ASSERT_TRUE(script->waitUntilBlocked());
  }  // stop() gives up on the thread, which is still in the read
  script->open();
  for (int i = 0; i < 1000 && !script->destroyed(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(script->destroyed());  // the abandoned thread finished the read and ended
  QCoreApplication::processEvents();
  EXPECT_EQ(heard, 0);
}

// The service hands the sampling thread the program's diagnostic log, so its
// warnings reach "chan-doan.log" instead of being dropped.
TEST_F(ServiceTest, SamplerWarningsReachTheDiagnosticLog) {
  EXPECT_EQ(serviceDeps(nullptr, nullptr).logger, nullptr);
  FileLoggerOptions o;
  o.folder = dataDir();
  o.homeDir = home_.path();
  o.dataDir = dataDir();
  auto log = std::make_shared<FileLogger>(o);
  shareGlobalLogger(log);
  struct Unshare {
    ~Unshare() { shareGlobalLogger(nullptr); }
  } unshare;
  EXPECT_EQ(serviceDeps(nullptr, nullptr).logger, log);

  auto script = std::make_shared<test::ReaderScript>();
  for (int i = 0; i < 3; ++i) script->pushThrow();
  {
    Service s([script]() -> std::unique_ptr<Reader> { return std::make_unique<test::ScriptedReader>(script); });
    s.start(Config());
    for (int n = 1; n <= 3; ++n) {
      ASSERT_TRUE(script->waitForReads(n));
      s.setVisible(true);  // the next sample at once
    }
    s.stop();
  }
  std::string text;
  ASSERT_TRUE(fsx::readAll(log->path(), text));
  EXPECT_NE(text.find(" W Internal sampler halted\n"), std::string::npos) << text;
}

TEST_F(ServiceTest, StartIsEffectiveOnce) {
  Service s;
  s.start(Config());
  std::shared_ptr<const View> v = waitNewer(s, 0);
  ASSERT_NE(v, nullptr);
  s.stop();
  s.start(Config());
  // No new sampler: the view is the very one the first run left.
  EXPECT_EQ(s.view(), v);
  s.stop();
  EXPECT_EQ(s.view(), v);
}

TEST_F(ServiceTest, CleanExitMarkIsOnDiskWhenStopReturns) {
  Service s;
  s.start(Config());
  ASSERT_NE(waitNewer(s, 0), nullptr);
  s.markCleanExit();
  s.stop();
  KvFile kv(kMachineKvName, kMachineVersion);
  ASSERT_TRUE(kv.load(machinePath()).ok());
  const RunInfo run = runFrom(kv);
  EXPECT_TRUE(run.present);
  EXPECT_TRUE(run.clean);
  // The alert file got its header, the companion its status folder.
  EXPECT_TRUE(fsx::exists(fsx::join(dataDir(), "canh-bao.csv")));
}

TEST_F(ServiceTest, StaleWithAViewAfterStartAndNotBefore) {
  Service s;
  EXPECT_FALSE(s.stale());
  s.start(Config());
  ASSERT_NE(waitNewer(s, 0), nullptr);
  EXPECT_FALSE(s.stale());  // a fresh view at a 2 s interval
  s.stop();
}

TEST(ViewStale, AgeLimits) {
  struct Case {
    std::int32_t interval;
    std::int64_t age;
    bool stale;
  };
  const Case cases[] = {
      {2000, 30000, false},   {2000, 30001, true},    {7500, 30001, true},
      {7501, 30004, false},   {7501, 30005, true},    {30000, 120000, false},
      {30000, 120001, true},  {2000, -5000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + "/" + std::to_string(c.age));
    View v;
    v.producedAtMs = 1000000;
    EXPECT_EQ(viewStale(&v, c.interval, v.producedAtMs + c.age), c.stale);
  }
  EXPECT_TRUE(viewStale(nullptr, 2000, 0));
}

}  // namespace
}  // namespace vl
