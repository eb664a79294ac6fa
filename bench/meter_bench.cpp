// How long a measurement takes to return once its stop flag is set: through a
// private PulseAudio daemon's null-sink monitor when one can be started, and
// through a capture stand-in that delivers at the real rate. Goal: ~60 ms.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/noise.h"
#include "platform/linux/pulse_pcm_input.h"
#include "platform/noise_meter.h"

namespace {

using Clock = std::chrono::steady_clock;

// Delivers silence at 16 kHz in real time, as a microphone would.
class PacedInput final : public vl::PcmInput {
 public:
  bool open(int) override { return true; }
  long read(std::int16_t* s, std::size_t n) override {
    // Sleeps for as long as n samples last, so 800 samples take 800 * 1000000 / 16000 = 50000
    // microseconds, or 50 ms. A stop flag set during the sleep can only be noticed after this read
    // returns.
    std::this_thread::sleep_for(std::chrono::microseconds(std::int64_t(n) * 1000000 / 16000));
    for (std::size_t i = 0; i < n; ++i) s[i] = std::int16_t(i & 1);
    return long(n);
  }
  void close() override {}
};

// Seconds from setting the stop flag to measure() returning.
double stopLatency(vl::PcmNoiseMeter& m) {
  vl::LevelMeter lm(m.sampleRate());
  std::atomic<bool> stop{false};
  std::atomic<bool> done{false};
  Clock::time_point returned;
  std::thread worker([&] {
    m.measure(60, &stop, &lm);
    // A plain variable is enough here: it is written before the thread ends and read only after
    // join(), which orders the two.
    returned = Clock::now();
    done = true;
  });
  // Gives the worker time to get into measure(), so the figure is for a measurement under way.
  std::this_thread::sleep_for(std::chrono::milliseconds(230));
  const Clock::time_point asked = Clock::now();
  stop = true;
  worker.join();
  return std::chrono::duration<double>(returned - asked).count();
}

void BM_StopPaced(benchmark::State& state) {
  vl::PcmNoiseMeter m([] { return std::make_unique<PacedInput>(); });
  for (auto _ : state) state.SetIterationTime(stopLatency(m));
}
// Manual time counts only the stop latency, not the 230 ms wait before it. The iteration count is
// fixed because each one costs at least that wait in real time.
BENCHMARK(BM_StopPaced)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Runs a PulseAudio process of its own in a temporary folder. A failed step returns early with
// ready still false, while pid and dir record how far the start got, so the destructor undoes just
// that much.
struct Daemon {
  pid_t pid = -1;
  std::string dir;
  std::string server;
  bool ready = false;

  Daemon() {
    if (access("/usr/bin/pulseaudio", X_OK) != 0) return;
    char tmpl[] = "/tmp/vl-meter-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir = tmpl;
    mkdir((dir + "/run").c_str(), 0700);
    mkdir((dir + "/home").c_str(), 0700);
    server = "unix:" + dir + "/run/native";
    // This list replaces the whole environment of the child, so the daemon does not pick up the
    // user's own home or runtime folder.
    std::vector<std::string> env = {"HOME=" + dir + "/home", "XDG_RUNTIME_DIR=" + dir + "/run",
                                    "PULSE_RUNTIME_PATH=" + dir + "/run",
                                    "PULSE_STATE_PATH=" + dir + "/home"};
    // Without daemonizing, the spawned pid stays the daemon's own, which the destructor's kill and
    // waitpid rely on. With -n the default script is skipped and only the modules named here are
    // loaded.
    std::vector<std::string> args = {"/usr/bin/pulseaudio", "--daemonize=no", "--system=no",
                                     "--exit-idle-time=-1", "-n", "--use-pid-file=no",
                                     "--disable-shm=yes",
                                     "--load=module-null-sink sink_name=vlnull",
                                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" +
                                         dir + "/run/native"};
    // These arrays point into the strings of args and env, so neither may change before the spawn.
    // Both need the closing null pointer.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    if (pid <= 0) return;
    // A successful spawn does not mean the socket is there yet. The monitor is tried up to 100
    // times with 50 ms pauses, about 5 s plus the time the attempts take.
    for (int i = 0; i < 100 && !ready; ++i) {
      vl::PulsePcmInput probe(server, "vlnull.monitor");
      ready = probe.open(16000);
      if (!ready) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~Daemon() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      int st = 0;
      // Waits for the daemon to be gone before its folder, which holds the socket, is deleted.
      waitpid(pid, &st, 0);
    }
    if (!dir.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  }
};

void BM_StopPulse(benchmark::State& state) {
  // Static, so repeated calls of this function share one daemon, which ends at process exit.
  static Daemon daemon;
  if (!daemon.ready) {
    state.SkipWithError("no private PulseAudio daemon could be started");
    return;
  }
  // Keeps the null sink rendering in small steps, as a microphone delivers.
  vl::PulsePcmInput warm(daemon.server, "vlnull.monitor");
  warm.open(16000);
  std::int16_t buf[800];
  for (int i = 0; i < 100 && warm.read(buf, 800) <= 0; ++i) {
  }
  const std::string s = daemon.server;
  vl::PcmNoiseMeter m([s] { return std::make_unique<vl::PulsePcmInput>(s, "vlnull.monitor"); });
  for (auto _ : state) state.SetIterationTime(stopLatency(m));
}
BENCHMARK(BM_StopPulse)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
