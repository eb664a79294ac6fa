#pragma once
// A `sleep` started by the test itself, by default as /bin/sleep with
// argv[0] "sleep"; another program path (a link to sleep) gives it another
// kernel name. Run as root, the child drops to "nobody" so it is a plain
// user's process. Killed and reaped on the way out.

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace vl {
namespace test {

class SleepChild {
 public:
  static constexpr uid_t kNobody = 65534;

  explicit SleepChild(const char* program = "/bin/sleep", const char* argv0 = "sleep") {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    uid_ = ::geteuid() == 0 ? kNobody : ::getuid();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
      ::execl(program, argv0, "300", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char c;
    // The close-on-exec pipe reads end-of-file once the child runs sleep.
    while (pid_ > 0 && ::read(fds[0], &c, 1) < 0 && errno == EINTR) {
    }
    ::close(fds[0]);
  }
  ~SleepChild() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  SleepChild(const SleepChild&) = delete;
  SleepChild& operator=(const SleepChild&) = delete;

  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  std::uint32_t uid() const { return static_cast<std::uint32_t>(uid_); }
  bool alive() {
    int st = 0;
    return !reaped_ && ::waitpid(pid_, &st, WNOHANG) == 0;
  }
  int wait() {
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return st;
  }

 private:
  pid_t pid_ = -1;
  uid_t uid_ = 0;
  bool reaped_ = false;
};

}  // namespace test
}  // namespace vl
