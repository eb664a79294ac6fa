// The process side of the Linux source: the pid list, per-process counters
// from /proc/PID/{stat,statm or status,io} (and cmdline for a name the kernel
// may have cut) and GPU time from DRM fdinfo.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <map>
#include <string>

#include "engine/process_name.h"
#include "platform/linux/linux_sysfs.h"
#include "platform/linux/linux_system_source.h"

namespace vl {

namespace {

std::optional<std::int32_t> pidOf(const char* name) {
  std::int32_t pid = 0;
  const char* end = name;
  while (*end) ++end;
  const auto r = std::from_chars(name, end, pid);
  if (r.ec != std::errc() || r.ptr != end || end == name || pid <= 0) return std::nullopt;
  return pid;
}

// Fields after the name of /proc/PID/stat, numbered as in proc(5): the first
// after the closing parenthesis is field 3 (state).
struct StatFields {
  std::uint64_t utime = 0;      // 14
  std::uint64_t stime = 0;      // 15
  std::uint64_t starttime = 0;  // 22
};

bool parseStat(std::string_view text, std::string& name, StatFields& out) {
  if (!kernelNameOf(text, name)) return false;
  std::string_view rest = text.substr(text.rfind(')') + 1);
  int field = 2;
  while (!rest.empty() && field < 22) {
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    rest.remove_prefix(i);
    std::size_t j = 0;
    while (j < rest.size() && rest[j] != ' ' && rest[j] != '\n') ++j;
    if (j == 0) break;
    ++field;
    if (field == 14 || field == 15 || field == 22) {
      std::uint64_t v = 0;
      const auto r = std::from_chars(rest.data(), rest.data() + j, v);
      if (r.ec != std::errc() || r.ptr != rest.data() + j) return false;
      (field == 14 ? out.utime : field == 15 ? out.stime : out.starttime) = v;
    }
    rest.remove_prefix(j);
  }
  return field == 22;
}

// The kernel writes a /proc/PID file out whole on its first read, so a read
// that leaves the buffer unfilled has had all of it: the second read that
// would only find the end is saved, hundreds of times a pass.
bool readProcFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (out.capacity() < 4096) out.reserve(4096);
  out.resize(out.capacity());
  std::size_t used = 0;
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, &out[used], out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    used += static_cast<std::size_t>(n);
    if (n == 0 || used < out.size()) break;
    out.resize(out.size() * 2);
  }
  ::close(fd);
  out.resize(ok ? used : 0);
  return ok;
}

// Resident and shared pages, the second and third numbers of /proc/PID/statm.
bool parseStatm(std::string_view text, std::uint64_t& resident, std::uint64_t& shared) {
  std::uint64_t v[3] = {};
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  for (std::uint64_t& x : v) {
    while (at < end && *at == ' ') ++at;
    const auto r = std::from_chars(at, end, x);
    if (r.ec != std::errc() || (r.ptr < end && *r.ptr != ' ' && *r.ptr != '\n')) return false;
    at = r.ptr;
  }
  resident = v[1];
  shared = v[2];
  return resident >= shared;
}

bool pointsIntoDri(const std::string& fdPath) {
  char link[256];
  const ssize_t n = ::readlink(fdPath.c_str(), link, sizeof link - 1);
  return n > 0 && std::string_view(link, static_cast<std::size_t>(n)).compare(0, 9, "/dev/dri/") == 0;
}

// What one fdinfo text tells of its DRM client: its id, and per engine the
// busy time in ns and how many engines of that kind it stands for.
struct DrmClient {
  std::uint64_t id = 0;
  std::map<std::string, std::uint64_t> busyNs;
  std::map<std::string, std::uint64_t> capacity;
};

bool parseDrmClient(std::string_view text, DrmClient& out) {
  const auto id = sysfs::leadingU64(sysfs::field(text, "drm-client-id"));
  if (!id) return false;
  out.id = *id;
  static constexpr std::string_view kEngine = "drm-engine-";
  static constexpr std::string_view kCapacity = "capacity-";
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, kEngine.size(), kEngine) != 0) continue;
    line.remove_prefix(kEngine.size());
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view name = line.substr(0, colon);
    const std::string_view v = sysfs::trim(line.substr(colon + 1));
    if (name.compare(0, kCapacity.size(), kCapacity) == 0) {
      name.remove_prefix(kCapacity.size());
      if (const auto n = sysfs::toU64(v); n && *n > 0 && !name.empty()) out.capacity[std::string(name)] = *n;
      continue;
    }
    // Only times in ns count.
    const std::size_t sp = v.find(' ');
    if (sp == std::string_view::npos || sysfs::trim(v.substr(sp)) != "ns") continue;
    if (const auto ns = sysfs::toU64(v.substr(0, sp))) out.busyNs[std::string(name)] = *ns;
  }
  return true;
}

}  // namespace

std::vector<std::int32_t> LinuxSystemSource::listPids() {
  std::vector<std::int32_t> pids;
  DIR* d = ::opendir(path("/proc").c_str());
  if (!d) return pids;
  pids.reserve(512);
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '1' || e->d_name[0] > '9') continue;
    if (const auto pid = pidOf(e->d_name)) pids.push_back(*pid);
  }
  ::closedir(d);
  // Swap in use is SwapTotal − SwapFree, taken once a pass; without both
  // lines it is not known and status is read as before.
  noSwapInUse_ = false;
  if (sysfs::readInto(path("/proc/meminfo"), buf_)) {
    const auto total = sysfs::leadingU64(sysfs::field(buf_, "SwapTotal"));
    const auto free = sysfs::leadingU64(sysfs::field(buf_, "SwapFree"));
    noSwapInUse_ = total && free && *free >= *total;
  }
  return pids;
}

std::optional<ProcUsage> LinuxSystemSource::processUsage(std::int32_t pid) {
  char num[16];
  const auto r = std::to_chars(num, num + sizeof num, pid);
  std::string dir = path("/proc/");
  dir.append(num, r.ptr);
  const std::size_t base = dir.size();

  ProcUsage u;
  dir.append("/stat");
  StatFields st;
  if (!readProcFile(dir, buf_) || !parseStat(buf_, u.name, st)) return std::nullopt;
  const std::uint64_t nsPerTick = 1'000'000'000ull / static_cast<std::uint64_t>(clockTicks_);
  u.cpuNs = (st.utime + st.stime) * nsPerTick;
  u.startTime = st.starttime;
  // The kernel's name may be cut at 15 bytes: made whole from argv[0].
  dir.resize(base);
  completeProcessName(u.name, dir, buf_);

  // The footprint: anonymous memory in RAM plus what of it went to swap
  // (kernel threads have neither line and use nothing of their own). With
  // nothing in swap statm says the same for far less of the kernel's work.
  std::uint64_t resident = 0, shared = 0;
  dir.resize(base);
  dir.append("/statm");
  if (noSwapInUse_ && readProcFile(dir, buf_) && parseStatm(buf_, resident, shared)) {
    u.footprint = (resident - shared) * pageBytes_;
  } else {
    dir.resize(base);
    dir.append("/status");
    if (!readProcFile(dir, buf_)) return std::nullopt;
    const auto rss = sysfs::leadingU64(sysfs::field(buf_, "RssAnon"));
    const auto swap = sysfs::leadingU64(sysfs::field(buf_, "VmSwap"));
    u.footprint = (rss.value_or(0) + swap.value_or(0)) * 1024;
  }

  // Other users' io is closed to us: the process is still listed.
  dir.resize(base);
  dir.append("/io");
  u.ioKnown = false;
  if (readProcFile(dir, buf_)) {
    const auto rd = sysfs::leadingU64(sysfs::field(buf_, "read_bytes"));
    const auto wr = sysfs::leadingU64(sysfs::field(buf_, "write_bytes"));
    if (rd && wr) {
      u.diskRead = *rd;
      u.diskWritten = *wr;
      u.ioKnown = true;
    }
  }
  return u;
}

bool LinuxSystemSource::drmFdsOf(std::int32_t pid, std::vector<std::string>& fds) {
  fds.clear();
  const std::string dir = path("/proc/") + std::to_string(pid) + "/fd";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;  // not ours to look into
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    if (pointsIntoDri(dir + "/" + e->d_name)) fds.emplace_back(e->d_name);
  }
  ::closedir(d);
  return true;
}

std::map<std::int32_t, std::uint64_t> LinuxSystemSource::gpuTimeNs(const std::vector<std::int32_t>& pids) {
  std::map<std::int32_t, std::uint64_t> out;
  // Without a DRM device nothing can hold GPU time.
  if (::access(path("/dev/dri").c_str(), F_OK) != 0) {
    drmFds_.clear();
    drmEngines_.clear();
    drmBusyNs_.clear();
    fdWalked_ = false;
    return out;
  }
  const std::uint64_t now = monotonicNs();
  const bool walk = !fdWalked_ || now >= fdWalkAt_;
  if (walk) {
    // Every fd of every process is a readlink: done once a minute, and new
    // DRM handles are found then.
    drmFds_.clear();
    std::vector<std::string> fds;
    for (std::int32_t pid : pids)
      if (drmFdsOf(pid, fds) && !fds.empty()) drmFds_[pid] = fds;
    fdWalked_ = true;
    fdWalkAt_ = now + kRescanNs;
  } else {
    for (auto it = drmFds_.begin(); it != drmFds_.end();)
      it = std::find(pids.begin(), pids.end(), it->first) == pids.end() ? drmFds_.erase(it) : std::next(it);
  }
  for (auto it = drmFds_.begin(); it != drmFds_.end();) {
    const std::int32_t pid = it->first;
    const std::string pdir = path("/proc/") + std::to_string(pid);
    std::vector<std::string>& fds = it->second;
    // Several fds can share one DRM client: it counts once.
    std::map<std::uint64_t, DrmClient> clients;
    for (auto f = fds.begin(); f != fds.end();) {
      // A remembered fd may since be closed, or reused for another file.
      if (!walk && !pointsIntoDri(pdir + "/fd/" + *f)) {
        f = fds.erase(f);
        continue;
      }
      DrmClient c;
      if (sysfs::readInto(pdir + "/fdinfo/" + *f, buf_) && parseDrmClient(buf_, c))
        clients.emplace(c.id, std::move(c));
      ++f;
    }
    if (!clients.empty()) {
      // A client's engines run side by side (render, video, copy...), so its
      // share is that of its busiest engine over the time since the last
      // pass, an engine group's time spread over the engines in it. A client
      // seen for the first time gives no time: its past is not this pass's.
      auto& seen = drmEngines_[pid];
      std::uint64_t& busy = drmBusyNs_[pid];
      std::map<std::uint64_t, std::map<std::string, std::uint64_t>> next;
      for (auto& [id, c] : clients) {
        const auto before = seen.find(id);
        if (before != seen.end()) {
          std::uint64_t top = 0;
          for (const auto& [engine, ns] : c.busyNs) {
            const auto was = before->second.find(engine);
            if (was == before->second.end() || ns < was->second) continue;
            const auto cap = c.capacity.find(engine);
            const std::uint64_t d = (ns - was->second) / (cap == c.capacity.end() ? 1 : cap->second);
            top = std::max(top, d);
          }
          busy += top;
        }
        next.emplace(id, std::move(c.busyNs));
      }
      seen = std::move(next);
    }
    if (fds.empty()) {
      drmEngines_.erase(pid);
      it = drmFds_.erase(it);
    } else {
      ++it;
    }
  }
  // Every process that ever had a client keeps its figure while it lives, so
  // a pass without its fds is no step back that the next one would undo at once.
  for (auto it = drmBusyNs_.begin(); it != drmBusyNs_.end();) {
    if (std::find(pids.begin(), pids.end(), it->first) == pids.end()) {
      drmEngines_.erase(it->first);
      it = drmBusyNs_.erase(it);
      continue;
    }
    out[it->first] = it->second;
    ++it;
  }
  return out;
}

}  // namespace vl
