#include "engine/process_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vl {

namespace {

// At most kCmdlineReadMax bytes of a cmdline file, never waiting on it;
// empty when it cannot be opened or read, or something else stands there.
void readCmdlineHead(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return;
  }
  out.resize(kCmdlineReadMax);
  std::size_t used = 0;
  while (used < out.size()) {
    const ssize_t n = ::read(fd, &out[used], out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) used = 0;
      break;
    }
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  out.resize(used);
}

}  // namespace

bool kernelNameOf(std::string_view statText, std::string& name) {
  // The name may hold blanks and parentheses itself: it ends at the last ')'.
  const std::size_t open = statText.find('(');
  const std::size_t close = statText.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return false;
  name.assign(statText.substr(open + 1, close - open - 1));
  return true;
}

void blankControls(std::string& name) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      name[out++] = ' ';
    } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      name[out++] = ' ';  // a C1 control, two bytes in UTF-8
      ++i;
    } else {
      name[out++] = name[i];
    }
  }
  name.resize(out);
}

std::string wholeProcessName(std::string_view kernelName, std::string_view cmdlineHead) {
  std::string name(kernelName);
  if (kernelName.size() == kKernelNameMax && !cmdlineHead.empty()) {
    const std::size_t nul = cmdlineHead.find('\0');
    // Without a NUL in a full read argv[0] goes on past it, so it would be
    // cut as well.
    if (nul != std::string_view::npos || cmdlineHead.size() < kCmdlineReadMax) {
      const std::string_view argv0 = cmdlineHead.substr(0, nul);
      const std::size_t slash = argv0.rfind('/');
      const std::string_view base = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
      if (base.size() > kKernelNameMax && base.compare(0, kKernelNameMax, kernelName) == 0) name.assign(base);
    }
  }
  blankControls(name);
  return name;
}

void completeProcessName(std::string& name, const std::string& procDir, std::string& buf) {
  // A shorter name is whole already: nothing more to read.
  if (name.size() != kKernelNameMax) {
    blankControls(name);
    return;
  }
  readCmdlineHead(procDir + "/cmdline", buf);
  name = wholeProcessName(name, buf);
}

}  // namespace vl
