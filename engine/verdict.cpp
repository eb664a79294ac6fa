/*
 * Turns measurements into a verdict made of a level, a reason code, the figures behind it and a
 * sentence in Vietnamese or English. There are two ways in: evaluate ranks a single snapshot
 * against fixed limits through instantVerdict, while verdictFromAlerts picks one open alert and
 * reads its figures back out of the evidence text. Both finish in sentenceFor, which chooses its
 * wording from the reason and never looks at the level, so reason and figures have to be set
 * before it runs. The functions keep no state between calls; they share only constant text tables.
 */
#include "engine/verdict.h"

#include <charconv>
#include <cmath>

#include "core/numfmt.h"

namespace vl {
namespace {

// Finite values only: a NaN or infinite figure is worded and ranked as missing.
std::optional<double> finite(const std::optional<double>& v) {
  if (v && std::isfinite(*v)) return v;
  return std::nullopt;
}

// Whole number as "%.0f" writes it in the C locale, whatever the global locale.
std::string wholeNumber(double v) { return formatFixed(0, v); }

std::string numberOrMark(const std::optional<double>& v) {
  auto f = finite(v);
  return f ? wholeNumber(*f) : std::string("?");
}

// Sentence fragments for one language. The tables below fill it by position, so a new or moved
// member needs the same change in both. Spaces and units belong to the fragments, because
// sentenceFor joins them to the numbers without adding any.
struct Texts {
  const char* fine;
  const char* hotPrefix;    // "CPU "
  const char* hotWithC;     // after n
  const char* osHot;
  const char* warmWithC;
  const char* warm;
  const char* throttleWithC;
  const char* throttleOpen;
  const char* throttleClose;
  const char* batteryOpen;
  const char* batteryClose;
  const char* diskFull;
  const char* ramFull;
  const char* appClause;
};

constexpr Texts kVi = {
    "Máy đang tốt.",
    "CPU ",
    " °C, máy đang nóng.",
    "Hệ điều hành báo máy đang nóng.",
    " °C.",
    "Máy hơi nóng.",
    " °C, đang giảm xung.",
    "CPU đang giảm xung (",
    "% tốc độ).",
    "Pin còn ",
    "% sức chứa thiết kế, nên tính chuyện thay pin.",
    "Ổ hệ thống gần đầy.",
    "RAM gần hết.",
    " là nguyên nhân chính trong 10 phút qua.",
};

constexpr Texts kEn = {
    "The computer is in good shape.",
    "CPU ",
    " °C, the computer is hot.",
    "The system reports the computer is hot.",
    " °C.",
    "The computer is warm.",
    " °C, throttling.",
    "CPU is throttling (",
    "% speed).",
    "Battery holds ",
    "% of its design capacity; consider replacing it.",
    "The system drive is almost full.",
    "Memory is almost full.",
    " is the main cause over the last 10 minutes.",
};

// Reads the number at the start of text and ignores what follows, so "91.5;perf=60" gives 91.5.
// out is written only on success.
bool parseNumberPrefix(std::string_view text, double& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  // A leading '+' is a valid sign of a decimal number but from_chars rejects it.
  if (first != last && *first == '+') {
    ++first;
    // Without this check "+-5" would be read as -5 once the plus is skipped.
    if (first != last && (*first == '-' || *first == '+')) return false;
  }
  double v = 0;
  auto res = std::from_chars(first, last, v, std::chars_format::general);
  if (res.ec != std::errc() || !std::isfinite(v)) return false;
  out = v;
  return true;
}

Level levelForSeverity(unsigned sev) { return sev >= 2 ? Level::Hot : Level::Check; }

}  // namespace

const char* levelCode(Level level) {
  switch (static_cast<unsigned>(level)) {
    case 2: return "nong";
    case 1: return "can-xem";
    default: return "tot";
  }
}

std::string sentenceFor(const Verdict& v, Lang lang) {
  // Language value 0 selects Vietnamese; every other value falls back to English.
  const Texts& t = static_cast<unsigned>(lang) == 0 ? kVi : kEn;
  const auto value = finite(v.value);
  std::string s;
  bool withApp = true;
  switch (v.reason) {
    case reason::CpuHot:
      // Without a usable temperature the wording switches to the system's own report, so no
      // sentence shows a gap where the number belongs.
      s = value ? t.hotPrefix + wholeNumber(*value) + t.hotWithC : t.osHot;
      break;
    case reason::CpuWarm:
      s = value ? t.hotPrefix + wholeNumber(*value) + t.warmWithC : t.warm;
      break;
    case reason::Throttling:
      s = value ? t.hotPrefix + wholeNumber(*value) + t.throttleWithC
                : t.throttleOpen + numberOrMark(v.perf) + t.throttleClose;
      break;
    case reason::OsHot:
      s = t.osHot;
      break;
    case reason::OsWarm:
      s = t.warm;
      break;
    case reason::BatteryWorn:
      s = t.batteryOpen + numberOrMark(v.value) + t.batteryClose;
      withApp = false;
      break;
    case reason::DiskFull:
      s = t.diskFull;
      withApp = false;
      break;
    case reason::RamFull:
      s = t.ramFull;
      break;
    default:
      s = t.fine;
      withApp = false;
      break;
  }
  // The app is named only for reasons a running program can cause; battery, disk and the all-fine
  // sentence cleared withApp above.
  if (withApp && !v.app.empty()) {
    s += ' ';
    s += v.app;
    s += t.appClause;
  }
  return s;
}

const char* sourceLabel(Source src, Lang lang) {
  static constexpr const char* kViLabels[10] = {
      "máy không báo",
      "bộ quản lý pin",
      "cảm biến CPU",
      "vùng nhiệt ACPI",
      "mức nhiệt của hệ điều hành",
      "bộ đếm hệ điều hành",
      "số nguồn điện do hệ điều hành báo",
      "thông tin hệ thống",
      "thuộc tính thiết bị lưu trữ",
      "tính từ số khác",
  };
  static constexpr const char* kEnLabels[10] = {
      "not reported",
      "battery gauge",
      "CPU sensor",
      "ACPI thermal zone",
      "system thermal state",
      "system counters",
      "power status from the system",
      "system information",
      "storage device properties",
      "derived from other values",
  };
  auto i = static_cast<unsigned>(src);
  // An out-of-range source takes the "not reported" label instead of indexing past the table.
  if (i > 9) i = 0;
  return static_cast<unsigned>(lang) == 0 ? kViLabels[i] : kEnLabels[i];
}

std::optional<double> batteryHealthPercent(const Battery& b) {
  const auto design = finiteValue(b.designWh);
  const auto full = finiteValue(b.fullWh);
  if (!design || !full || *design <= 0) return std::nullopt;
  const double h = *full / *design * 100.0;
  // Full charge can exceed the design figure: 52 Wh over 50 Wh gives 104, reported as 100.
  return h > 100.0 ? 100.0 : h;
}

Verdict instantVerdict(const Snapshot& s, const std::string& app) {
  Verdict v;
  v.app = app;
  const auto cpuC = finiteValue(s.thermal.cpuC);
  const auto perf = finiteValue(s.thermal.perfPercent);
  const auto load = finiteValue(s.load.cpuPercent);
  const auto& osLevel = s.thermal.osLevel.value;
  // Needs both figures: a low speed with little load is not counted as throttling, and a missing
  // reading makes this false.
  const bool throttling = perf && load && *perf < 85 && *load >= 50;

  auto set = [&v](Level level, std::uint8_t r) {
    v.level = level;
    v.reason = r;
  };
  v.value = cpuC;
  v.perf = perf;
  // The first match wins, so the order is the ranking. At 88 °C with system level 2 the result is
  // OsHot, because that test comes before the 85-degree one.
  if (cpuC && *cpuC >= 95) {
    set(Level::Hot, reason::CpuHot);
  } else if (osLevel && *osLevel >= 2) {
    set(Level::Hot, reason::OsHot);
  } else if (cpuC && *cpuC >= 85) {
    set(Level::Check, throttling ? reason::Throttling : reason::CpuWarm);
  } else if (throttling) {
    set(Level::Check, reason::Throttling);
  } else if (osLevel && *osLevel == 1) {
    set(Level::Check, reason::OsWarm);
  } else if (auto health = batteryHealthPercent(s.battery); health && *health < 70) {
    set(Level::Check, reason::BatteryWorn);
    // value now carries the health percentage, which the battery sentence prints; the CPU
    // temperature stored earlier would be worded as battery capacity.
    v.value = health;
    v.perf.reset();
  } else {
    // Disk, memory and all-fine verdicts carry no figures, so the CPU values set before the chain
    // are cleared.
    v.value.reset();
    v.perf.reset();
    const auto& free = s.load.diskFree.value;
    const auto& total = s.load.diskTotal.value;
    const auto& used = s.load.ramUsed.value;
    const auto& installed = s.load.ramTotal.value;
    // The zero test guards the division. Both limits are strict: 20 free of 500 is 0.04 and counts
    // as full, while exactly 0.05 does not.
    if (free && total && *total != 0 &&
        static_cast<double>(*free) / static_cast<double>(*total) < 0.05) {
      set(Level::Check, reason::DiskFull);
    } else if (used && installed && *installed != 0 &&
               static_cast<double>(*used) / static_cast<double>(*installed) > 0.92) {
      set(Level::Check, reason::RamFull);
    }
  }
  return v;
}

Verdict evaluate(const Snapshot& s, const std::string& app, Lang lang) {
  Verdict v = instantVerdict(s, app);
  v.sentence = sentenceFor(v, lang);
  return v;
}

std::optional<double> evidenceValue(std::string_view evidence, std::string_view key) {
  if (key.empty()) return std::nullopt;
  std::string needle(key);
  needle += '=';
  std::size_t from = 0;
  while (from <= evidence.size()) {
    const std::size_t at = evidence.find(needle, from);
    if (at == std::string_view::npos) return std::nullopt;
    // Rejects a hit inside a longer key. Looking for cpuC in "xcpuC=9;cpuC=91" skips the hit at 1
    // and accepts the one at 8, giving 91.
    if (at == 0 || evidence[at - 1] == ';') {
      double v = 0;
      if (parseNumberPrefix(evidence.substr(at + needle.size()), v)) return v;
      // The first properly placed key decides; a later duplicate is not tried when its number is
      // malformed.
      return std::nullopt;
    }
    from = at + needle.size();
  }
  return std::nullopt;
}

Verdict verdictFromAlerts(const std::vector<Alert>& alerts, const std::string& app) {
  const Alert* best = nullptr;
  unsigned bestRank = 0;
  for (const Alert& a : alerts) {
    const unsigned sev = static_cast<unsigned>(a.severity);
    if (!a.isOpen() || sev == 0) continue;
    const unsigned kind = static_cast<unsigned>(a.kind);
    // Severity outweighs kind: severity 2 with kind 3 ranks 206, severity 1 with kind 0 ranks 109.
    // At equal severity the lower kind number wins, so renumbering the kinds changes which alert
    // is shown.
    const unsigned rank = sev * 100 + (kind < kAlertKindCount ? 9 - kind : 0);
    // The strict comparison keeps the earlier alert in the list when ranks are equal.
    if (!best || rank > bestRank) {
      best = &a;
      bestRank = rank;
    }
  }

  Verdict v;
  v.app = app;
  if (best) {
    const unsigned sev = static_cast<unsigned>(best->severity);
    const bool serious = sev >= 2;
    // The level follows the alert's severity, not its reason, so a throttling alert of severity 2
    // gives Hot here while instantVerdict gives Check.
    v.level = levelForSeverity(sev);
    switch (best->kind) {
      case AlertKind::CpuHot:
        v.reason = serious ? reason::CpuHot : reason::CpuWarm;
        v.value = evidenceValue(best->evidence, "cpuC");
        break;
      case AlertKind::Throttling:
        v.reason = reason::Throttling;
        v.value = evidenceValue(best->evidence, "cpuC");
        v.perf = evidenceValue(best->evidence, "perf");
        break;
      case AlertKind::OsThermal:
        v.reason = serious ? reason::OsHot : reason::OsWarm;
        break;
      case AlertKind::BatteryWorn:
        v.reason = reason::BatteryWorn;
        v.value = evidenceValue(best->evidence, "health");
        break;
      case AlertKind::DiskFull:
        v.reason = reason::DiskFull;
        break;
      case AlertKind::RamFull:
        v.reason = reason::RamFull;
        break;
      default:
        // A kind without a case keeps reason Fine, so the level is put back to Good to agree with
        // the all-fine sentence.
        v.level = Level::Good;
        break;
    }
  }
  v.sentence = sentenceFor(v, Lang::Vi);
  return v;
}

}  // namespace vl
