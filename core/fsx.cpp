#include "core/fsx.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace vl {
namespace fsx {

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

// Writes the whole buffer, resuming after partial writes and EINTR.
bool writeFully(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes the file to the device (fsync is Linux's full flush). A file that
// cannot be synced at all (EINVAL, ENOTSUP) is not an error; an I/O error is,
// because the data may never reach the disk. No retry: after a failed fsync
// a second one can report success for data that was dropped.
bool flushFully(int fd) {
  for (;;) {
    if (::fsync(fd) == 0) return true;
    if (errno == EINTR) continue;
    return errno == EINVAL || errno == ENOTSUP;
  }
}

bool closeFd(int fd) {
  // Linux closes the descriptor even when close reports EINTR.
  return ::close(fd) == 0 || errno == EINTR;
}

void syncFolderOf(const std::string& path) {
  std::string dir = parent(path);
  if (dir.empty()) dir = ".";
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Non-blocking, so a pipe or device in a file's place answers at once
// instead of waiting for a peer; no controlling terminal from a tty.
constexpr int kNoWait = O_NONBLOCK | O_NOCTTY;

bool isRegularFd(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Opens for reading and appending; a file this call creates gets mode 0600
// whatever the umask. An existing file keeps its mode. Anything but a
// regular file is refused: writing into a pipe would block once it fills.
int openForAppend(const std::string& path) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | kNoWait);
    if (fd >= 0) {
      if (isRegularFd(fd)) return fd;
      ::close(fd);
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno != ENOENT) return -1;
    fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | kNoWait, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

// Opens the temporary file of an atomic write. It is only ever ours, so one
// that is not a plain file (a pipe would block the open, a link would send
// the write elsewhere) is removed and made afresh.
int openTemporary(const std::string& tmp, mode_t mode) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | kNoWait;
  int fd = -1;
  do {
    fd = ::open(tmp.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0 && isRegularFd(fd)) return fd;
  if (fd >= 0) ::close(fd);
  if (fd < 0 && errno != ELOOP && errno != ENXIO && errno != EISDIR) return -1;
  if (::unlink(tmp.c_str()) != 0) return -1;
  do {
    fd = ::open(tmp.c_str(), flags | O_EXCL, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool preadByte(int fd, off_t at, char& c) {
  for (;;) {
    ssize_t n = ::pread(fd, &c, 1, at);
    if (n == 1) return true;
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

// Offset just after the last line feed before `size`, 0 when there is none;
// -1 on a read error.
off_t endOfLastLine(int fd, off_t size) {
  char buf[4096];
  off_t end = size;
  while (end > 0) {
    off_t start = end > static_cast<off_t>(sizeof buf) ? end - static_cast<off_t>(sizeof buf) : 0;
    std::size_t want = static_cast<std::size_t>(end - start);
    std::size_t got = 0;
    while (got < want) {
      ssize_t n = ::pread(fd, buf + got, want - got, start + static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return -1;
      got += static_cast<std::size_t>(n);
    }
    for (std::size_t i = want; i > 0; --i) {
      if (buf[i - 1] == '\n') return start + static_cast<off_t>(i);
    }
    end = start;
  }
  return 0;
}

enum class TornTail { Close, Drop };

bool appendImpl(const std::string& path, std::string_view line, bool fullSync, TornTail tail) {
  int fd = openForAppend(path);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  std::string buf;
  if (st.st_size > 0) {
    char last = 0;
    if (!preadByte(fd, st.st_size - 1, last)) {
      ::close(fd);
      return false;
    }
    if (last != '\n') {
      if (tail == TornTail::Close) {
        buf.push_back('\n');
      } else {
        off_t keep = endOfLastLine(fd, st.st_size);
        if (keep < 0 || ::ftruncate(fd, keep) != 0) {
          ::close(fd);
          return false;
        }
      }
    }
  }
  buf.append(line.data(), line.size());
  if (buf.empty() || buf.back() != '\n') buf.push_back('\n');
  if (!writeFully(fd, buf)) {
    ::close(fd);
    return false;
  }
  if (fullSync && !flushFully(fd)) {
    ::close(fd);
    return false;
  }
  return closeFd(fd);
}

}  // namespace

std::string parent(const std::string& path) {
  std::size_t end = path.size();
  while (end > 0 && isSep(path[end - 1])) --end;
  if (end == 0) return std::string();
  std::size_t i = end;
  while (i > 0 && !isSep(path[i - 1])) --i;
  if (i == 0) return std::string();
  // path[i - 1] is the separator before the last component.
  std::size_t pend = i;
  while (pend > 1 && isSep(path[pend - 1])) --pend;
  return path.substr(0, pend);
}

std::string join(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (isSep(a.back())) return a + b;
  return a + "/" + b;
}

std::string env(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::string tempDir() {
  std::string t = env("TMPDIR");
  if (t.empty()) t = "/tmp";
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  return t;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::int64_t fileSize(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

bool readAll(const std::string& path, std::string& out) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  std::string content;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      content.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // A read error is not the end of the content: a truncated text must not
    // pass for the whole file.
    ::close(fd);
    return false;
  }
  ::close(fd);
  out.swap(content);
  return true;
}

ReadResult readLimited(const std::string& path, std::size_t maxBytes, std::string& out) {
  ReadResult r;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | kNoWait);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Gone between an earlier look and this open is simply missing.
    if (errno == ENOENT || errno == ENOTDIR) return r;
    r.status = ReadStatus::Failed;
    r.error = errno;
    return r;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    r.status = ReadStatus::Failed;
    r.error = errno;
    ::close(fd);
    return r;
  }
  if (!S_ISREG(st.st_mode)) {
    r.status = ReadStatus::NotRegular;
    ::close(fd);
    return r;
  }
  if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
    r.status = ReadStatus::TooLarge;
    ::close(fd);
    return r;
  }
  // One byte beyond the size fstat gave, so the end shows in one pass.
  std::string content(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t got = 0;
  for (;;) {
    if (got == content.size()) {
      if (got > maxBytes) break;
      // Grew since fstat: read on, but never past the limit plus one byte.
      content.resize(std::min(maxBytes + 1, content.size() * 2));
    }
    ssize_t n = ::read(fd, &content[got], content.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    r.status = ReadStatus::Failed;
    r.error = errno;
    ::close(fd);
    return r;
  }
  ::close(fd);
  if (got > maxBytes) {
    r.status = ReadStatus::TooLarge;
    return r;
  }
  content.resize(got);
  out.swap(content);
  r.status = ReadStatus::Ok;
  return r;
}

std::string asidePath(const std::string& path) { return path + ".bad"; }

bool setAside(const std::string& path) { return ::rename(path.c_str(), asidePath(path).c_str()) == 0; }

bool writeAll(const std::string& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = writeFully(fd, text);
  return closeFd(fd) && ok;
}

bool replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool rotateFile(const std::string& from, const std::string& to) {
  if (!exists(from)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool removeFile(const std::string& path) {
  if (::unlink(path.c_str()) == 0) return true;
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool removeDir(const std::string& path) {
  if (::rmdir(path.c_str()) == 0) return true;
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

bool makeDirs(const std::string& path) {
  if (path.empty() || exists(path)) return true;
  std::string up = parent(path);
  if (!up.empty() && up != path && !makeDirs(up)) return false;
  if (::mkdir(path.c_str(), 0755) == 0) {
    // The umask must not narrow or widen the folder's mode.
    ::chmod(path.c_str(), 0755);
    return true;
  }
  // The reason of the failed mkdir is what a caller reports.
  const int error = errno;
  if (exists(path)) return true;
  errno = error;
  return false;
}

bool writeAtomic(const std::string& path, std::string_view text, unsigned mode) {
  const std::string tmp = path + ".tmp";
  int fd = openTemporary(tmp, static_cast<mode_t>(mode));
  if (fd < 0) return false;
  // The mode asked for, whatever the umask or an older temporary file had.
  bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  ok = ok && writeFully(fd, text);
  ok = ok && flushFully(fd);
  ok = closeFd(fd) && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) {
    syncFolderOf(path);
    return true;
  }
  // The reason of the failed step is what a caller reports, not the cleanup's.
  const int error = errno;
  ::unlink(tmp.c_str());
  errno = error;
  return false;
}

bool appendLine(const std::string& path, std::string_view line, bool fullSync) {
  return appendImpl(path, line, fullSync, TornTail::Close);
}

bool appendRecord(const std::string& path, std::string_view line, bool fullSync) {
  return appendImpl(path, line, fullSync, TornTail::Drop);
}

int cleanStaleTmp(const std::string& folder, std::int64_t maxAgeSeconds) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return 0;
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
  }
  ::closedir(d);
  const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
  int removed = 0;
  for (const std::string& name : names) {
    std::string p = join(folder, name);
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (static_cast<std::int64_t>(st.st_mtime) > now - maxAgeSeconds) continue;
    if (::unlink(p.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace fsx

std::string homeDir() {
  std::string home = fsx::env("HOME");
  if (!home.empty()) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  for (int attempt = 0; attempt < 4; ++attempt) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    int rc = ::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found);
    if (rc == ERANGE) {
      buf.resize(buf.size() * 4);
      continue;
    }
    if (rc == 0 && found && found->pw_dir) return std::string(found->pw_dir);
    break;
  }
  return std::string();
}

std::string dataDir() { return homeDir() + "/Library/Application Support/Quorvell/velmora"; }

}  // namespace vl
