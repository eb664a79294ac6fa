#include "platform/linux/linux_system_source.h"

#include <dirent.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>

#include "platform/linux/linux_sysfs.h"

namespace vl {

namespace {

// Names in a folder, sorted so the first match is the same on every scan.
std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string unquote(std::string_view v) {
  v = sysfs::trim(v);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

// The value of KEY=value in an os-release text.
std::string osReleaseValue(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    if (line.size() > key.size() && startsWith(line, key) && line[key.size()] == '=')
      return unquote(line.substr(key.size() + 1));
    at = end + 1;
  }
  return {};
}

}  // namespace

LinuxSystemSource::LinuxSystemSource(std::string root, std::function<std::uint64_t()> monotonic)
    : root_(std::move(root)), monotonic_(std::move(monotonic)) {
  while (!root_.empty() && root_.back() == '/') root_.pop_back();
  const long tck = ::sysconf(_SC_CLK_TCK);
  if (tck > 0) clockTicks_ = tck;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page > 0) pageBytes_ = static_cast<std::uint64_t>(page);
}

std::string LinuxSystemSource::path(const std::string& rel) const { return root_ + rel; }

// ---------------------------------------------------------------- battery

void LinuxSystemSource::findBatteries() {
  batteryDirs_.clear();
  const std::string base = path("/sys/class/power_supply");
  for (const std::string& n : listDir(base)) {
    const std::string dir = base + "/" + n;
    if (!sysfs::readInto(dir + "/type", buf_) || sysfs::trim(buf_) != "Battery") continue;
    // A wireless mouse or keyboard reports its own battery with scope Device.
    if (sysfs::readInto(dir + "/scope", buf_) && sysfs::trim(buf_) == "Device") continue;
    batteryDirs_.push_back(dir);
  }
}

void LinuxSystemSource::findExternalSupplies(std::uint64_t now) {
  externalOnline_.clear();
  externalScanAt_ = now + kRescanNs;
  const std::string base = path("/sys/class/power_supply");
  for (const std::string& n : listDir(base)) {
    const std::string dir = base + "/" + n;
    if (!sysfs::readInto(dir + "/type", buf_)) continue;
    const std::string_view type = sysfs::trim(buf_);
    // Mains, USB and its variants (USB_C, USB_PD, ...).
    if (type != "Mains" && !startsWith(type, "USB")) continue;
    if (sysfs::readInto(dir + "/scope", buf_) && sysfs::trim(buf_) == "Device") continue;
    // Many USB-C sources have only "present": they say nothing about power.
    const std::string online = dir + "/online";
    if (sysfs::readInto(online, buf_) && sysfs::toI64(buf_)) externalOnline_.push_back(online);
  }
}

std::optional<bool> LinuxSystemSource::externalPower(std::uint64_t now) {
  if (now >= externalScanAt_) findExternalSupplies(now);
  std::optional<bool> online;
  for (auto f = externalOnline_.begin(); f != externalOnline_.end();) {
    std::optional<std::int64_t> v;
    if (sysfs::readInto(*f, buf_)) v = sysfs::toI64(buf_);
    if (!v) {
      // Left out until the next scan; the others still tell the state.
      f = externalOnline_.erase(f);
      continue;
    }
    online = online.value_or(false) || *v != 0;
    ++f;
  }
  return online;
}

BatteryProps LinuxSystemSource::batteryAt(const std::string& dir) {
  const auto num = [this, &dir](const char* leaf) -> std::optional<std::int64_t> {
    if (!sysfs::readInto(dir + "/" + leaf, buf_)) return std::nullopt;
    return sysfs::toI64(buf_);
  };

  BatteryProps p;
  if (const auto present = num("present")) p.installed = *present != 0;

  std::optional<std::int64_t> microVolts = num("voltage_now");
  if (!microVolts || *microVolts <= 0) microVolts = num("voltage_min_design");
  if (microVolts && *microVolts > 0) p.voltageMv = static_cast<double>(*microVolts) / 1000.0;

  // Charge in µAh is the gauge's own unit; energy in µWh is turned back into
  // charge at the same voltage, so the reader's mAh × V gives it again.
  const auto charge = [&](const char* chargeLeaf, const char* energyLeaf) -> std::optional<double> {
    if (const auto uah = num(chargeLeaf)) return static_cast<double>(*uah) / 1000.0;
    if (const auto uwh = num(energyLeaf); uwh && p.voltageMv)
      return static_cast<double>(*uwh) / *p.voltageMv;
    return std::nullopt;
  };
  p.designMah = charge("charge_full_design", "energy_full_design");
  p.rawMaxMah = charge("charge_full", "energy_full");
  p.rawCurrentMah = charge("charge_now", "energy_now");

  p.cycleCount = num("cycle_count");
  if (const auto tenths = num("temp")) p.temperatureCenti = *tenths * 10;

  if (sysfs::readInto(dir + "/status", buf_)) {
    const std::string_view st = sysfs::trim(buf_);
    if (st == "Charging" || st == "Discharging" || st == "Not charging" || st == "Full") {
      p.isCharging = st == "Charging";
      p.isDischarging = st == "Discharging";
    }
  }

  // Linux gives one current, signed by some drivers and not by others: it
  // serves as the averaged figure, whose sign the reader takes from the status.
  if (const auto ua = num("current_now")) {
    p.amperageMa = *ua / 1000;
  } else if (const auto uw = num("power_now"); uw && p.voltageMv) {
    p.amperageMa = static_cast<std::int64_t>(static_cast<double>(*uw) / *p.voltageMv);
  }
  return p;
}

std::vector<BatteryProps> LinuxSystemSource::batteries() {
  const std::uint64_t now = monotonicNs();
  // The batteries found are kept until one stops answering (removed) or the
  // next scan is due, which also finds one put in since.
  bool lost = false;
  for (const std::string& dir : batteryDirs_) {
    if (!sysfs::readInto(dir + "/type", buf_)) {
      lost = true;
      break;
    }
  }
  if (lost || now >= batteryScanAt_) {
    findBatteries();
    // One that just went away may be a swap or a driver reload, so the next
    // call looks once more; after that only once per interval.
    batteryScanAt_ = lost ? now : now + kRescanNs;
  }
  std::vector<BatteryProps> out;
  if (batteryDirs_.empty()) return out;
  out.reserve(batteryDirs_.size());
  for (const std::string& dir : batteryDirs_) out.push_back(batteryAt(dir));
  // External power: any Mains or USB supply online, among those that say.
  const std::optional<bool> ac = externalPower(now);
  for (BatteryProps& p : out) p.externalConnected = ac;
  return out;
}

std::optional<std::uint64_t> LinuxSystemSource::thermalPressure() {
  // Linux has no system-wide thermal-pressure level.
  return std::nullopt;
}

// ---------------------------------------------------------------- temperature

bool LinuxSystemSource::findTempInputs() {
  tempInputs_.clear();
  zoneInputs_.clear();
  const std::string hw = path("/sys/class/hwmon");
  for (const std::string& n : listDir(hw)) {
    const std::string dir = hw + "/" + n;
    if (!sysfs::readInto(dir + "/name", buf_)) continue;
    const std::string chip(sysfs::trim(buf_));
    const bool core = chip == "coretemp";
    const bool amd = chip == "k10temp" || chip == "zenpower";
    if (!core && !amd) continue;
    std::string tctl, tdie;
    for (const std::string& f : listDir(dir)) {
      if (!startsWith(f, "temp") || f.size() < 11 || f.compare(f.size() - 6, 6, "_label") != 0) continue;
      if (!sysfs::readInto(dir + "/" + f, buf_)) continue;
      const std::string_view label = sysfs::trim(buf_);
      const std::string input = dir + "/" + f.substr(0, f.size() - 6) + "_input";
      if (core && startsWith(label, "Package id")) tempInputs_.push_back(input);
      if (amd && label == "Tdie") tdie = input;
      if (amd && label == "Tctl") tctl = input;
    }
    // Tdie is the die itself; Tctl may carry a fan-control offset.
    if (!tdie.empty())
      tempInputs_.push_back(tdie);
    else if (!tctl.empty())
      tempInputs_.push_back(tctl);
  }
  const std::string tz = path("/sys/class/thermal");
  for (const std::string& n : listDir(tz)) {
    if (!startsWith(n, "thermal_zone")) continue;
    const std::string dir = tz + "/" + n;
    if (sysfs::readInto(dir + "/type", buf_) && sysfs::trim(buf_) == "x86_pkg_temp")
      zoneInputs_.push_back(dir + "/temp");
  }
  return !tempInputs_.empty() || !zoneInputs_.empty();
}

std::optional<double> LinuxSystemSource::cpuTemperature() {
  const std::uint64_t now = monotonicNs();
  const bool none = tempInputs_.empty() && zoneInputs_.empty();
  if ((none || tempRescanPending_) && now >= tempScanAt_) {
    tempRescanPending_ = false;
    if (!findTempInputs()) {
      tempScanAt_ = now + kRescanNs;
      tempRetried_ = false;
      return std::nullopt;
    }
  } else if (none) {
    return std::nullopt;
  }
  bool failed = false;
  const auto best = [this, &failed](std::vector<std::string>& inputs) -> std::optional<double> {
    std::optional<double> top;
    for (auto f = inputs.begin(); f != inputs.end();) {
      std::optional<std::int64_t> milli;
      if (sysfs::readInto(*f, buf_)) milli = sysfs::toI64(buf_);
      if (!milli) {
        // Only the input that failed is dropped: the others keep answering.
        failed = true;
        f = inputs.erase(f);
        continue;
      }
      const double c = static_cast<double>(*milli) / 1000.0;
      if (plausibleCpuTemp(c) && (!top || c > *top)) top = c;
      ++f;
    }
    return top;
  };
  std::optional<double> t = best(tempInputs_);
  if (!t) t = best(zoneInputs_);
  if (!failed) {
    tempRetried_ = false;
  } else if (tempInputs_.empty() && zoneInputs_.empty()) {
    // Every sensor stopped answering (driver reloaded, hwmon renumbered): the
    // next call looks again, but if what it finds fails too, the interval.
    tempScanAt_ = tempRetried_ ? now + kRescanNs : now;
    tempRetried_ = !tempRetried_;
    tempRescanPending_ = false;
  } else if (!tempRescanPending_) {
    // A dropped sensor that recovers is found again by the next scan.
    tempRescanPending_ = true;
    tempScanAt_ = now + kRescanNs;
  }
  return t;
}

// ---------------------------------------------------------------- load

std::optional<CpuTicks> LinuxSystemSource::cpuTicks() {
  if (!sysfs::readInto(path("/proc/stat"), buf_)) return std::nullopt;
  std::string_view text = buf_;
  if (!startsWith(text, "cpu ")) return std::nullopt;
  std::string_view line = text.substr(0, text.find('\n'));
  line.remove_prefix(4);
  std::uint64_t v[8] = {};
  int n = 0;
  while (n < 8) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    line.remove_prefix(i);
    const auto x = sysfs::leadingU64(line);
    if (!x) break;
    v[n++] = *x;
    const std::size_t sp = line.find(' ');
    line = sp == std::string_view::npos ? std::string_view() : line.substr(sp);
  }
  if (n < 4) return std::nullopt;
  // user nice system idle iowait irq softirq steal: waiting for I/O is idle,
  // interrupts and stolen time are busy.
  CpuTicks t;
  t.user = v[0];
  t.nice = v[1];
  t.system = v[2] + v[5] + v[6] + v[7];
  t.idle = v[3] + v[4];
  return t;
}

bool LinuxSystemSource::readMeminfo(std::uint64_t& totalKb, std::uint64_t& availKb) {
  if (!sysfs::readInto(path("/proc/meminfo"), buf_)) return false;
  const auto total = sysfs::leadingU64(sysfs::field(buf_, "MemTotal"));
  const auto avail = sysfs::leadingU64(sysfs::field(buf_, "MemAvailable"));
  if (!total || !avail || *total == 0) return false;
  totalKb = *total;
  availKb = *avail;
  return true;
}

std::uint64_t LinuxSystemSource::memoryBlocksBytes() {
  // MemTotal leaves out what firmware and the kernel keep for themselves;
  // the memory blocks add up to what is fitted.
  const std::string base = path("/sys/devices/system/memory");
  if (!sysfs::readInto(base + "/block_size_bytes", buf_)) return 0;
  const std::optional<std::uint64_t> blockSize = sysfs::hexU64(buf_);
  if (!blockSize || *blockSize == 0) return 0;
  std::uint64_t online = 0;
  for (const std::string& n : listDir(base)) {
    if (!startsWith(n, "memory") || n.size() == 6 || !sysfs::toU64(std::string_view(n).substr(6))) continue;
    const std::string dir = base + "/" + n;
    if (sysfs::readInto(dir + "/online", buf_)) {
      if (sysfs::toU64(buf_) == std::optional<std::uint64_t>(1)) ++online;
    } else if (sysfs::readInto(dir + "/state", buf_) && sysfs::trim(buf_) == "online") {
      ++online;
    }
  }
  if (online > UINT64_MAX / *blockSize) return 0;
  return online * *blockSize;
}

std::uint64_t LinuxSystemSource::installedMemory() {
  if (installedBytes_ == 0) {
    installedBytes_ = memoryBlocksBytes();
    std::uint64_t total = 0, avail = 0;
    if (installedBytes_ == 0 && readMeminfo(total, avail)) installedBytes_ = total * 1024;
  }
  return installedBytes_;
}

// /proc/meminfo counts in kB, so its "pages" are kilobytes.
std::uint64_t LinuxSystemSource::pageSize() { return 1024; }

std::optional<VmPages> LinuxSystemSource::vmPages() {
  std::uint64_t total = 0, avail = 0;
  if (!readMeminfo(total, avail)) return std::nullopt;
  VmPages p;
  p.internal = total > avail ? total - avail : 0;  // in use = MemTotal - MemAvailable
  return p;
}

std::optional<DiskSpace> LinuxSystemSource::systemDisk() {
  struct statvfs st {};
  if (::statvfs((root_ + "/").c_str(), &st) != 0) return std::nullopt;
  DiskSpace d;
  d.blockSize = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
  d.totalBlocks = st.f_blocks;
  d.availableBlocks = st.f_bavail;
  return d;
}

std::uint64_t LinuxSystemSource::monotonicNs() {
  if (monotonic_) return monotonic_();
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000ull + static_cast<std::uint64_t>(ts.tv_nsec);
}

std::int32_t LinuxSystemSource::logicalCpus() {
  if (logicalCpus_ > 0) return logicalCpus_;
  if (!sysfs::readInto(path("/proc/stat"), buf_)) return 0;
  std::int32_t n = 0;
  std::string_view text = buf_;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text.size() - at > 3 && text.compare(at, 3, "cpu") == 0 && text[at + 3] >= '0' && text[at + 3] <= '9') ++n;
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) break;
    at = nl + 1;
  }
  logicalCpus_ = n;
  return n;
}

// ---------------------------------------------------------------- static facts

StaticFacts LinuxSystemSource::staticFacts() {
  StaticFacts f;
  if (sysfs::readInto(path("/proc/cpuinfo"), buf_)) {
    const std::string_view text = buf_;
    const std::string_view brand = sysfs::field(text, "model name");
    if (!brand.empty()) f.cpuBrand = std::string(brand);
    std::int64_t logical = 0;
    std::set<std::pair<std::string, std::string>> cores;
    std::string physId;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string_view::npos) end = text.size();
      const std::string_view line = text.substr(at, end - at);
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        const std::string_view key = sysfs::trim(line.substr(0, colon));
        const std::string_view val = sysfs::trim(line.substr(colon + 1));
        if (key == "processor") ++logical;
        if (key == "physical id") physId = std::string(val);
        if (key == "core id") cores.emplace(physId, std::string(val));
      }
      at = end + 1;
    }
    if (logical > 0) f.logicalCpus = logical;
    if (!cores.empty()) f.physicalCpus = static_cast<std::int64_t>(cores.size());
  }
  if (const std::uint64_t installed = installedMemory()) f.memBytes = installed;

  if (sysfs::readInto(path("/etc/os-release"), buf_) || sysfs::readInto(path("/usr/lib/os-release"), buf_)) {
    f.osName = osReleaseValue(buf_, "NAME");
    f.osVersion = osReleaseValue(buf_, "VERSION_ID");
  }
  if (f.osName.empty()) f.osName = "Linux";

  utsname u{};
  if (::uname(&u) == 0) {
    const std::string m = u.machine;
    f.arch = m == "x86_64" ? "x64" : (m == "aarch64" ? "arm64" : m);
  }
  if (sysfs::readInto(path("/sys/class/dmi/id/product_name"), buf_) ||
      sysfs::readInto(path("/sys/firmware/devicetree/base/model"), buf_))
    f.model = std::string(sysfs::trim(buf_));
  return f;
}

}  // namespace vl
