// The meter against a real PulseAudio server: a private daemon with a null
// sink, a tone played into it, and its monitor recorded. Skipped where no
// daemon can be started here.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/noise.h"
#include "platform/linux/pulse_pcm_input.h"
#include "platform/noise_meter.h"

extern char** environ;

namespace vl {
namespace {

const char* const kDaemon = "/usr/bin/pulseaudio";
const char* const kPlayer = "/usr/bin/paplay";

// Starts args[0] with exactly the given environment and returns its pid, or -1 on failure. The
// path must be complete, as posix_spawn does not search PATH, and args must not be empty. The
// caller owns the child and has to reap it, here through endChild.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& logPath) {
  // These arrays only point into the strings of args and env, and must end with a null pointer.
  // The casts are needed for the signature; posix_spawn does not change the strings.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Output and errors are opened separately on one file; O_APPEND keeps them from overwriting each
  // other.
  posix_spawn_file_actions_addopen(&fa, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  pid_t pid = -1;
  // posix_spawn returns the error number itself, and the pid is unspecified after a failure, so it
  // is set again.
  if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

// Ends a child this test started and reaps it.
void endChild(pid_t& pid) {
  // Guards the kill below: a pid of -1 would signal every process this user may signal, 0 the
  // whole process group, and 1 is init.
  if (pid <= 1) return;
  kill(pid, SIGTERM);
  int st = 0;
  // Allows about two seconds, 100 polls of 20 ms, for a clean exit.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &st, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // SIGKILL cannot be caught or ignored, so the wait may block. Setting pid to -1 afterwards makes
  // a second call harmless.
  kill(pid, SIGKILL);
  waitpid(pid, &st, 0);
  pid = -1;
}

// Writes a mono 16-bit WAV file. The amplitude is a fraction of full scale and must not exceed 1,
// or samples no longer fit 16 bits; 0.25 gives a peak of about 8192.
void writeToneWav(const std::string& path, double amplitude, double hz, int seconds) {
  const int rate = 16000;
  const std::uint32_t samples = std::uint32_t(rate * seconds);
  const std::uint32_t dataBytes = samples * 2;
  std::ofstream f(path, std::ios::binary);
  // WAV numbers are little-endian; shifting the bytes out gives that order on any host.
  auto u32 = [&f](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f.put(char((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&f](std::uint16_t v) {
    f.put(char(v & 0xFF));
    f.put(char(v >> 8));
  };
  f.write("RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36. Eight seconds
  // make 256000 data bytes, so 256036 is written.
  u32(36 + dataBytes);
  f.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(rate);
  // Bytes per second, followed by the bytes per sample frame and the bits per sample; all three
  // must agree with the 16-bit mono data.
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(dataBytes);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * double(i) / rate);
    u16(std::uint16_t(std::int16_t(std::lround(v))));
  }
}

class PulseMeter : public ::testing::Test {
 protected:
  // Runs once for the suite. Each early return leaves ready_ false, so SetUp skips the tests and
  // gives why_ as the reason.
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/vl-pulse-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    const std::string run = dir_ + "/run";
    const std::string home = dir_ + "/home";
    mkdir(run.c_str(), 0700);
    mkdir(home.c_str(), 0700);
    socket_ = run + "/native";
    env_ = {"HOME=" + home, "XDG_RUNTIME_DIR=" + run, "PULSE_RUNTIME_PATH=" + run,
            "PULSE_STATE_PATH=" + home, "LANG=C"};
    if (access(kDaemon, X_OK) != 0) {
      why_ = "no PulseAudio daemon at /usr/bin/pulseaudio";
      return;
    }
    // Staying in the foreground keeps the daemon under the pid that was spawned, which waitpid and
    // endChild need. With -n no default script is loaded, so just the two modules named here are,
    // and the idle time of -1 stops it from quitting without clients.
    daemon_ = spawn({kDaemon, "--daemonize=no", "--system=no", "--exit-idle-time=-1", "-n",
                     "--use-pid-file=no", "--disable-shm=yes", "--log-target=stderr",
                     "--load=module-null-sink sink_name=vlnull",
                     "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_},
                    env_, dir_ + "/daemon.log");
    if (daemon_ <= 0) {
      why_ = "could not start the PulseAudio daemon";
      return;
    }
    // Wait for the daemon to take connections (or to give up).
    for (int i = 0; i < 200; ++i) {
      int st = 0;
      // The exited daemon is reaped by this call, so the pid is dropped at once; teardown must not
      // signal a number that may have been reused.
      if (waitpid(daemon_, &st, WNOHANG) == daemon_) {
        daemon_ = -1;
        why_ = "the PulseAudio daemon exited at start (see " + dir_ + "/daemon.log)";
        return;
      }
      // The null sink renders in 2-second steps while nobody asks for less;
      // a stream held open for the whole suite keeps it at 50 ms, as a real
      // microphone delivers.
      auto warm = std::make_unique<PulsePcmInput>(server(), "vlnull.monitor");
      if (warm->open(16000)) {
        std::int16_t buf[800];
        for (int k = 0; k < 100; ++k) {
          // Opening is not enough: the suite counts as ready only once samples have arrived.
          if (warm->read(buf, 800) > 0) {
            warm_ = std::move(warm);
            ready_ = true;
            return;
          }
        }
        why_ = "the null sink's monitor delivered nothing";
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = "the PulseAudio daemon did not take connections";
  }

  static void TearDownTestSuite() {
    // The stream is closed while its server still runs, and the daemon is ended before the folder
    // with its socket and log is removed.
    warm_.reset();
    endChild(daemon_);
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "PulseAudio integration skipped: " << why_;
  }

  static std::string server() { return "unix:" + socket_; }

  static PcmNoiseMeter meterOn(const std::string& device) {
    // Captured by value, because the factory runs later, inside measure(), when these locals are
    // gone.
    const std::string s = server();
    return PcmNoiseMeter([s, device] { return std::make_unique<PulsePcmInput>(s, device); });
  }

  static std::string dir_;
  static std::string socket_;
  static std::vector<std::string> env_;
  static pid_t daemon_;
  static std::unique_ptr<PulsePcmInput> warm_;
  static bool ready_;
  static std::string why_;
};

std::string PulseMeter::dir_;
std::string PulseMeter::socket_;
std::vector<std::string> PulseMeter::env_;
pid_t PulseMeter::daemon_ = -1;
std::unique_ptr<PulsePcmInput> PulseMeter::warm_;
bool PulseMeter::ready_ = false;
std::string PulseMeter::why_ = "not set up";

TEST(PulseInput, NoServerIsNoInput) {
  // Needs no daemon, so it is a plain TEST and runs even where the suite below is skipped.
  PcmNoiseMeter m([] { return std::make_unique<PulsePcmInput>("unix:/nonexistent/vl/native"); });
  LevelMeter lm(m.sampleRate());
  EXPECT_EQ(m.measure(1, nullptr, &lm), measure_status::NoInput);
}

TEST_F(PulseMeter, MissingSourceIsNoInput) {
  PcmNoiseMeter m = meterOn("vl-no-such-source");
  LevelMeter lm(m.sampleRate());
  EXPECT_EQ(m.measure(1, nullptr, &lm), measure_status::NoInput);
}

TEST_F(PulseMeter, IdleSinkRecordsSilence) {
  PcmNoiseMeter m = meterOn("vlnull.monitor");
  LevelMeter lm(m.sampleRate());
  EXPECT_EQ(m.measure(1, nullptr, &lm), measure_status::Nothing);
  NoiseResult r;
  ASSERT_TRUE(lm.result(r));
  EXPECT_TRUE(r.silent);
}

TEST_F(PulseMeter, PlayedToneIsMeasuredAtItsLevel) {
  const double amplitude = 0.25;
  const std::string wav = dir_ + "/tone.wav";
  // Eight seconds of tone outlast the three attempts of two seconds each.
  writeToneWav(wav, amplitude, 1000, 8);
  pid_t player = spawn({kPlayer, "--server=" + server(), "--device=vlnull", wav}, env_,
                       dir_ + "/play.log");
  ASSERT_GT(player, 0);

  PcmNoiseMeter m = meterOn("vlnull.monitor");
  LevelMeter lm(m.sampleRate());
  // The tone may start a little after recording does; measure until it is heard.
  int status = 0;
  NoiseResult r;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // A new meter for each attempt, so silence from an earlier one does not pull down the average.
    lm = LevelMeter(m.sampleRate());
    status = m.measure(2, nullptr, &lm);
    if (lm.result(r) && !r.silent) break;
  }
  endChild(player);

  EXPECT_EQ(status, measure_status::Measured);
  ASSERT_TRUE(lm.result(r));
  EXPECT_FALSE(r.silent);
  EXPECT_EQ(r.seconds, 2);
  // A sine of peak a has the mean square a^2 / 2.
  const double expected = 10.0 * std::log10(amplitude * amplitude / 2.0) + 120.0;
  // The peak is compared, not the average, since silence before the tone began may have lowered
  // the average.
  EXPECT_NEAR(r.peakDb, expected, 1.5);
  EXPECT_LE(r.avgDb, r.peakDb + 1e-9);
}

TEST_F(PulseMeter, StopFromAnotherThreadEndsTheRecording) {
  PcmNoiseMeter m = meterOn("vlnull.monitor");
  LevelMeter lm(m.sampleRate());
  std::atomic<bool> stop{false};
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  const int status = m.measure(60, &stop, &lm);
  // Joined before any check, as the thread uses the local stop flag and must have finished when
  // that goes away.
  stopper.join();
  EXPECT_NE(status, measure_status::NoInput);
  NoiseResult r;
  // How much arrives in 300 ms varies, so a result is not required; if there is one, it must be
  // shorter than the 60 seconds asked for.
  if (lm.result(r)) {
    EXPECT_LT(r.seconds, 60);
  }
}

}  // namespace
}  // namespace vl
