/*
 * Tests the path from readings to a worded verdict. It has two entrances: instantVerdict judges
 * one Snapshot and leaves the sentence for evaluate to fill in, while verdictFromAlerts picks one
 * open alert, reads its figures from the evidence text and words it in Vietnamese. Both produce a
 * reason number with optional figures, which sentenceFor turns into text in either language. A
 * missing, malformed or non-finite figure travels as an empty optional, so it alters the wording
 * or shows as "?" instead of being printed.
 */
#include "engine/verdict.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vl {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// Stands for a missing figure in the tables. The optionals are compared whole, so an empty one
// does not pass for 0.
const std::optional<double> none;

// Switches the C library to a decimal-comma locale for one test, so any
// locale-bound formatting or parsing would show.
class DecimalCommaLocale {
 public:
  DecimalCommaLocale() {
    // With a null argument setlocale reports the current locale and changes nothing. The name is
    // copied into a string because a later setlocale call may overwrite the buffer behind the
    // pointer.
    const char* prev = std::setlocale(LC_ALL, nullptr);
    saved_ = prev ? prev : "C";
    // Both conditions matter: the locale may not be installed, and one that loads without a
    // decimal comma would let the test pass without proving anything.
    ok_ = std::setlocale(LC_ALL, "vi_VN.UTF-8") != nullptr &&
          std::string(std::localeconv()->decimal_point) == ",";
  }
  // The C locale belongs to the whole process, so without this the tests that run afterwards would
  // inherit the decimal comma.
  ~DecimalCommaLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  bool ok() const { return ok_; }

 private:
  std::string saved_;
  bool ok_ = false;
};

// The level stays at its default, Good, even for the hot reasons. The sentence tests therefore
// also show that the wording follows the reason and the figures, not the level.
Verdict make(std::uint8_t reason, std::optional<double> value = std::nullopt,
             std::optional<double> perf = std::nullopt, std::string app = {}) {
  Verdict v;
  v.reason = reason;
  v.value = value;
  v.perf = perf;
  v.app = std::move(app);
  return v;
}

TEST(Verdict, Defaults) {
  Verdict v;
  EXPECT_EQ(v.level, Level::Good);
  EXPECT_EQ(v.reason, 0);
  EXPECT_FALSE(v.value);
  EXPECT_FALSE(v.perf);
  EXPECT_TRUE(v.app.empty());
  EXPECT_TRUE(v.sentence.empty());
}

TEST(LevelCode, Codes) {
  // 3 and 255 lie outside the three levels and fall back to "tot", the code for Good.
  const struct {
    int level;
    const char* code;
  } cases[] = {{0, "tot"}, {1, "can-xem"}, {2, "nong"}, {3, "tot"}, {255, "tot"}};
  for (const auto& c : cases) EXPECT_STREQ(levelCode(static_cast<Level>(c.level)), c.code) << c.level;
}

struct SentenceCase {
  Verdict v;
  const char* vi;
  const char* en;
};

TEST(SentenceFor, EveryReasonInBothLanguages) {
  // Reason 3 has three forms: a known temperature is shown without the speed, a speed alone is
  // shown in brackets, and with neither a "?" takes its place. Reasons 1 and 2 switch to wording
  // without a figure when the temperature is missing. Numbers above 8 are worded like reason 0,
  // even when a value is set.
  const SentenceCase cases[] = {
      {make(0), "Máy đang tốt.", "The computer is in good shape."},
      {make(1, 96.4), "CPU 96 °C, máy đang nóng.", "CPU 96 °C, the computer is hot."},
      {make(1), "Hệ điều hành báo máy đang nóng.", "The system reports the computer is hot."},
      {make(2, 88.6), "CPU 89 °C.", "CPU 89 °C."},
      {make(2), "Máy hơi nóng.", "The computer is warm."},
      {make(3, 86.0, 70.0), "CPU 86 °C, đang giảm xung.", "CPU 86 °C, throttling."},
      {make(3, none, 72.4), "CPU đang giảm xung (72% tốc độ).", "CPU is throttling (72% speed)."},
      {make(3), "CPU đang giảm xung (?% tốc độ).", "CPU is throttling (?% speed)."},
      {make(4), "Hệ điều hành báo máy đang nóng.", "The system reports the computer is hot."},
      {make(5), "Máy hơi nóng.", "The computer is warm."},
      {make(6, 64.7), "Pin còn 65% sức chứa thiết kế, nên tính chuyện thay pin.",
       "Battery holds 65% of its design capacity; consider replacing it."},
      {make(6), "Pin còn ?% sức chứa thiết kế, nên tính chuyện thay pin.",
       "Battery holds ?% of its design capacity; consider replacing it."},
      {make(7), "Ổ hệ thống gần đầy.", "The system drive is almost full."},
      {make(8), "RAM gần hết.", "Memory is almost full."},
      {make(9), "Máy đang tốt.", "The computer is in good shape."},
      {make(255, 99.0), "Máy đang tốt.", "The computer is in good shape."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sentenceFor(c.v, Lang::Vi), c.vi) << "reason " << int(c.v.reason);
    EXPECT_EQ(sentenceFor(c.v, Lang::En), c.en) << "reason " << int(c.v.reason);
  }
}

TEST(SentenceFor, AppClauseOnlyWhereItBelongs) {
  // The clause follows reasons 1 to 5 and 8, where an app can be the cause. The name is inserted
  // as given in both languages, so "Trình duyệt" stays untranslated in the English sentence.
  const SentenceCase cases[] = {
      {make(1, 96.4, none, "Editor"),
       "CPU 96 °C, máy đang nóng. Editor là nguyên nhân chính trong 10 phút qua.",
       "CPU 96 °C, the computer is hot. Editor is the main cause over the last 10 minutes."},
      {make(1, none, none, "Editor"),
       "Hệ điều hành báo máy đang nóng. Editor là nguyên nhân chính trong 10 phút qua.",
       "The system reports the computer is hot. Editor is the main cause over the last 10 minutes."},
      {make(2, 85.0, none, "Trình duyệt"),
       "CPU 85 °C. Trình duyệt là nguyên nhân chính trong 10 phút qua.",
       "CPU 85 °C. Trình duyệt is the main cause over the last 10 minutes."},
      {make(3, none, 60.0, "X"), "CPU đang giảm xung (60% tốc độ). X là nguyên nhân chính trong 10 phút qua.",
       "CPU is throttling (60% speed). X is the main cause over the last 10 minutes."},
      {make(4, none, none, "X"), "Hệ điều hành báo máy đang nóng. X là nguyên nhân chính trong 10 phút qua.",
       "The system reports the computer is hot. X is the main cause over the last 10 minutes."},
      {make(5, none, none, "X"), "Máy hơi nóng. X là nguyên nhân chính trong 10 phút qua.",
       "The computer is warm. X is the main cause over the last 10 minutes."},
      {make(8, none, none, "X"), "RAM gần hết. X là nguyên nhân chính trong 10 phút qua.",
       "Memory is almost full. X is the main cause over the last 10 minutes."},
      // Never for the fine verdict, battery and disk.
      {make(0, none, none, "X"), "Máy đang tốt.", "The computer is in good shape."},
      {make(6, 50.0, none, "X"), "Pin còn 50% sức chứa thiết kế, nên tính chuyện thay pin.",
       "Battery holds 50% of its design capacity; consider replacing it."},
      {make(7, none, none, "X"), "Ổ hệ thống gần đầy.", "The system drive is almost full."},
      {make(12, none, none, "X"), "Máy đang tốt.", "The computer is in good shape."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sentenceFor(c.v, Lang::Vi), c.vi) << "reason " << int(c.v.reason);
    EXPECT_EQ(sentenceFor(c.v, Lang::En), c.en) << "reason " << int(c.v.reason);
  }
}

TEST(SentenceFor, AnyOtherLanguageValueIsEnglish) {
  EXPECT_EQ(sentenceFor(make(7), static_cast<Lang>(7)), "The system drive is almost full.");
}

TEST(SentenceFor, RoundsLikeFixedZeroDecimals) {
  // -0.2 rounds to zero but keeps its sign, as printf does with "%.0f". 1234 is printed without a
  // thousands separator and is not limited to a plausible temperature.
  const struct {
    double value;
    const char* text;
  } cases[] = {{96.4, "CPU 96 °C."}, {96.6, "CPU 97 °C."}, {100.0, "CPU 100 °C."},
               {-0.2, "CPU -0 °C."}, {1234.0, "CPU 1234 °C."}};
  for (const auto& c : cases) EXPECT_EQ(sentenceFor(make(2, c.value), Lang::En), c.text) << c.value;
}

// A broken sensor's NaN or infinity must never show up as "nan °C".
TEST(SentenceFor, NonFiniteFiguresAreWordedAsMissing) {
  for (double bad : {kNan, kInf, -kInf}) {
    EXPECT_EQ(sentenceFor(make(1, bad), Lang::En), "The system reports the computer is hot.");
    EXPECT_EQ(sentenceFor(make(2, bad), Lang::Vi), "Máy hơi nóng.");
    EXPECT_EQ(sentenceFor(make(3, bad, bad), Lang::En), "CPU is throttling (?% speed).");
    // The two figures are judged separately: a broken temperature does not discard a good speed,
    // so this falls back to the speed form.
    EXPECT_EQ(sentenceFor(make(3, bad, 70.0), Lang::En), "CPU is throttling (70% speed).");
    EXPECT_EQ(sentenceFor(make(6, bad), Lang::En),
              "Battery holds ?% of its design capacity; consider replacing it.");
  }
}

TEST(SourceLabel, BothLanguages) {
  const struct {
    int src;
    const char* vi;
    const char* en;
  } cases[] = {
      {0, "máy không báo", "not reported"},
      {1, "bộ quản lý pin", "battery gauge"},
      {2, "cảm biến CPU", "CPU sensor"},
      {3, "vùng nhiệt ACPI", "ACPI thermal zone"},
      {4, "mức nhiệt của hệ điều hành", "system thermal state"},
      {5, "bộ đếm hệ điều hành", "system counters"},
      {6, "số nguồn điện do hệ điều hành báo", "power status from the system"},
      {7, "thông tin hệ thống", "system information"},
      {8, "thuộc tính thiết bị lưu trữ", "storage device properties"},
      {9, "tính từ số khác", "derived from other values"},
      {10, "máy không báo", "not reported"},
      {255, "máy không báo", "not reported"},
  };
  // Source numbers without a label of their own, here 10 and 255, read the same as source 0.
  for (const auto& c : cases) {
    EXPECT_STREQ(sourceLabel(static_cast<Source>(c.src), Lang::Vi), c.vi) << c.src;
    EXPECT_STREQ(sourceLabel(static_cast<Source>(c.src), Lang::En), c.en) << c.src;
  }
}

TEST(BatteryHealth, Cases) {
  const struct {
    // Health is full / design * 100 with a ceiling of 100: 35 / 50 gives 70, while 60 / 50 would
    // be 120 and is cut. A design capacity that is zero, negative, missing or non-finite gives no
    // result; a 0 there would look like a completely worn battery.
    std::optional<double> design, full, health;
  } cases[] = {
      {50.0, 35.0, 70.0}, {50.0, 60.0, 100.0}, {50.0, 50.0, 100.0}, {0.0, 40.0, none},
      {-5.0, 40.0, none}, {none, 40.0, none},  {50.0, none, none},   {kNan, 40.0, none},
      {50.0, kNan, none}, {kInf, 40.0, none},  {50.0, kInf, none},
  };
  for (const auto& c : cases) {
    Battery b;
    b.present = true;
    // A missing capacity is left unset instead of being written as 0, because a design of 0 is a
    // case of its own in the table.
    if (c.design) b.designWh.set(*c.design, Source::BatteryGauge);
    if (c.full) b.fullWh.set(*c.full, Source::BatteryGauge);
    auto h = batteryHealthPercent(b);
    // The assertion ends the test on a mismatch, so below it a value in h guarantees one in
    // c.health and both can be dereferenced.
    ASSERT_EQ(h.has_value(), c.health.has_value())
        << c.design.value_or(-1) << " / " << c.full.value_or(-1);
    if (h) {
      EXPECT_DOUBLE_EQ(*h, *c.health);
    }
  }
}

// Only the readings a case names are filled in.
struct Sample {
  std::optional<double> cpuC_, perf_, load_, design_, full_;
  std::optional<std::int32_t> os_;
  std::optional<std::uint64_t> free_, total_, used_, installed_;

  // The setters return the object so a case can chain them on a temporary. The result is copied
  // into the table within the same expression, before the temporary is destroyed.
  Sample& cpuC(double v) { cpuC_ = v; return *this; }
  Sample& perf(double v) { perf_ = v; return *this; }
  Sample& load(double v) { load_ = v; return *this; }
  Sample& os(std::int32_t v) { os_ = v; return *this; }
  // Both capacities are set together. snapshotOf checks only design_ before it reads full_, so a
  // setter for the design alone would make it dereference an empty optional.
  Sample& battery(double design, double full) { design_ = design; full_ = full; return *this; }
  Sample& disk(std::uint64_t free, std::uint64_t total) { free_ = free; total_ = total; return *this; }
  // Leaves the total missing. Without it there is no share to work out, so even 0 bytes free must
  // not be reported as a full drive.
  Sample& diskFreeOnly(std::uint64_t free) { free_ = free; return *this; }
  Sample& ram(std::uint64_t used, std::uint64_t installed) { used_ = used; installed_ = installed; return *this; }
};

Snapshot snapshotOf(const Sample& in) {
  Snapshot s;
  s.unixTime = 1700000000;
  if (in.cpuC_) s.thermal.cpuC.set(*in.cpuC_, Source::CpuSensor);
  if (in.perf_) s.thermal.perfPercent.set(*in.perf_, Source::OsCounters);
  if (in.load_) s.load.cpuPercent.set(*in.load_, Source::OsCounters);
  if (in.os_) s.thermal.osLevel.set(*in.os_, Source::OsThermalState);
  // The battery is marked present only when a case supplies capacities, so the other cases
  // describe a machine without one.
  if (in.design_) {
    s.battery.present = true;
    s.battery.designWh.set(*in.design_, Source::BatteryGauge);
    s.battery.fullWh.set(*in.full_, Source::BatteryGauge);
  }
  if (in.free_) s.load.diskFree.set(*in.free_, Source::StorageProperties);
  if (in.total_) s.load.diskTotal.set(*in.total_, Source::StorageProperties);
  if (in.used_) s.load.ramUsed.set(*in.used_, Source::OsCounters);
  if (in.installed_) s.load.ramTotal.set(*in.installed_, Source::OsCounters);
  // This comes after the readings have been filled in, so the snapshot is finalized with the
  // values the case supplied.
  finalizeSnapshot(s, 0);
  return s;
}

// The order shows where several rules hold at once. CPU at 95 beats OS level 3, OS level 2 beats a
// CPU at 94.9, throttling beats a merely warm CPU, and a full drive beats full memory. Moving a
// rule changes which reason the user sees.
TEST(InstantVerdict, FirstRuleThatHoldsDecides) {
  // Throttling needs both a speed below 85 and a load of at least 50. 84.9 with load 50 qualifies;
  // a speed of 85, a load of 49.9 or an unknown load does not, since a processor also slows down
  // when it has little to do.
  const struct {
    const char* name;
    // The drive counts as full below 5 % free: 49 of 1000 is 4.9 % and triggers, 50 is exactly 5 %
    // and does not. Memory triggers at 93 % used but not at 92 %. A total of 0 leaves both rules
    // silent, as no share can be computed from it.
    Sample in;
    Level level;
    int reason;
    // The figures belong to the rule that decided. Heat verdicts keep the temperature and the
    // speed where known. A worn battery puts its health there, 20 / 40 * 100 = 50, instead of the
    // 60 °C, and the fine and drive verdicts clear both.
    std::optional<double> value, perf;
  } cases[] = {
      {"nothing known", Sample(), Level::Good, 0, none, none},
      {"cool cpu clears figures", Sample().cpuC(50.0).perf(100.0), Level::Good, 0, none, none},
      {"hot at 95", Sample().cpuC(95.0).perf(80.0).load(90.0).os(3), Level::Hot, 1, 95.0, 80.0},
      {"os level 2", Sample().cpuC(94.9).os(2), Level::Hot, 4, 94.9, none},
      {"warm at 85", Sample().cpuC(85.0).perf(95.0).load(90.0), Level::Check, 2, 85.0, 95.0},
      {"warm and throttling", Sample().cpuC(85.0).perf(84.9).load(50.0), Level::Check, 3, 85.0, 84.9},
      {"throttling alone", Sample().perf(80.0).load(50.0), Level::Check, 3, none, 80.0},
      {"perf 85 is not throttling", Sample().perf(85.0).load(90.0), Level::Good, 0, none, none},
      {"light load is not throttling", Sample().perf(50.0).load(49.9), Level::Good, 0, none, none},
      {"throttling needs load", Sample().perf(50.0), Level::Good, 0, none, none},
      {"os level 1", Sample().cpuC(70.0).os(1), Level::Check, 5, 70.0, none},
      {"worn battery", Sample().cpuC(60.0).perf(100.0).battery(40.0, 20.0), Level::Check, 6,
       50.0, none},
      {"battery at 71 is fine", Sample().battery(100.0, 71.0), Level::Good, 0, none, none},
      {"disk almost full", Sample().cpuC(60.0).disk(49, 1000), Level::Check, 7, none, none},
      {"disk at 5 %", Sample().disk(50, 1000), Level::Good, 0, none, none},
      {"disk total 0", Sample().disk(0, 0), Level::Good, 0, none, none},
      {"disk free alone", Sample().diskFreeOnly(0), Level::Good, 0, none, none},
      {"memory almost full", Sample().ram(93, 100), Level::Check, 8, none, none},
      {"memory at 92 %", Sample().ram(92, 100), Level::Good, 0, none, none},
      {"memory installed 0", Sample().ram(5, 0), Level::Good, 0, none, none},
      {"disk before memory", Sample().disk(1, 100).ram(99, 100), Level::Check, 7, none, none},
      // Non-finite readings count as missing.
      {"nan cpu with os level 2", Sample().cpuC(kNan).os(2), Level::Hot, 4, none, none},
      {"infinite cpu", Sample().cpuC(kInf), Level::Good, 0, none, none},
      {"nan perf", Sample().perf(kNan).load(90.0), Level::Good, 0, none, none},
      {"infinite design capacity", Sample().battery(kInf, 30.0), Level::Good, 0, none, none},
  };
  for (const auto& c : cases) {
    Verdict v = instantVerdict(snapshotOf(c.in), "App");
    EXPECT_EQ(v.level, c.level) << c.name;
    EXPECT_EQ(v.reason, c.reason) << c.name;
    EXPECT_EQ(v.value, c.value) << c.name;
    EXPECT_EQ(v.perf, c.perf) << c.name;
    // The app is carried along even when the verdict is Good; whether it is mentioned is settled
    // later, when the sentence is built.
    EXPECT_EQ(v.app, "App") << c.name;
    EXPECT_TRUE(v.sentence.empty()) << c.name;
  }
}

TEST(Evaluate, WordsTheInstantVerdict) {
  EXPECT_EQ(evaluate(snapshotOf(Sample().cpuC(96.4)), "Editor", Lang::En).sentence,
            "CPU 96 °C, the computer is hot. Editor is the main cause over the last 10 minutes.");
  EXPECT_EQ(evaluate(snapshotOf(Sample()), "Editor", Lang::Vi).sentence, "Máy đang tốt.");
  // The NaN temperature counts as missing, so no rule holds and the verdict is the fine one.
  EXPECT_EQ(evaluate(snapshotOf(Sample().cpuC(kNan)), "", Lang::En).sentence, "The computer is in good shape.");
}

TEST(EvidenceValue, Parsing) {
  // A key matches at the start or after a semicolon and must be followed directly by "=". That way
  // "cpu" finds 55.0 instead of stopping at "cpuC", and "xcpuC" is not taken for "cpuC". The
  // number ends at the first character that cannot continue it, so "12abc" gives 12 and "12.5.3"
  // gives 12.5.
  const struct {
    const char* evidence;
    const char* key;
    std::optional<double> value;
  } cases[] = {
      {"cpuC=87.5;x=1", "cpuC", 87.5},
      {"perf=80.0;cpu=55.0;cpuC=90.1", "cpuC", 90.1},
      {"perf=80.0;cpu=55.0;cpuC=90.1", "perf", 80.0},
      {"perf=80.0;cpu=55.0;cpuC=90.1", "cpu", 55.0},
      {"xcpuC=50;cpuC=80", "cpuC", 80.0},
      {"xcpuC=50", "cpuC", none},
      {"a=1;cpuC=-3.5", "cpuC", -3.5},
      {"cpuC=+4.5", "cpuC", 4.5},
      {"cpuC=12abc", "cpuC", 12.0},
      {"cpuC=12.5.3", "cpuC", 12.5},
      {"health=69", "health", 69.0},
      {"perf=70", "cpuC", none},
      {"", "cpuC", none},
      {"cpuC", "cpuC", none},
      // Malformed or non-finite figures count as missing, never as 0 or NaN.
      {"cpuC=", "cpuC", none},
      {"cpuC=;x=1", "cpuC", none},
      {"cpuC=abc", "cpuC", none},
      {"cpuC=--5", "cpuC", none},
      {"cpuC=+-5", "cpuC", none},
      {"cpuC=nan", "cpuC", none},
      {"cpuC=inf", "cpuC", none},
      {"cpuC=-inf", "cpuC", none},
      {"cpuC=1e999", "cpuC", none},
      {"cpuC=87,5", "cpuC", 87.0},
      {"cpuC=x;cpuC=5", "cpuC", none},
  };
  // The first matching key settles the result: "cpuC=x;cpuC=5" gives nothing, not 5. "1e999" is
  // too large for a double and is dropped like a written infinity.
  for (const auto& c : cases) EXPECT_EQ(evidenceValue(c.evidence, c.key), c.value) << c.evidence;
}

// A closedAt of 0 means the alert is still open. The severity is a plain number so that the tables
// stay short.
Alert alert(AlertKind kind, int sev, std::string evidence = {}, std::int64_t closedAt = 0,
            std::uint32_t id = 1) {
  Alert a;
  a.id = id;
  a.kind = kind;
  a.severity = static_cast<Severity>(sev);
  a.openedAt = a.updatedAt = 1700000000;
  a.closedAt = closedAt;
  a.evidence = std::move(evidence);
  return a;
}

TEST(VerdictFromAlerts, WinnerAndFields) {
  // Closed alerts and those of severity 0 drop out first. Among the rest the highest severity
  // wins, then the lower kind, then the one that comes earlier. The order in the list therefore
  // matters only when severity and kind are equal.
  const struct {
    const char* name;
    std::vector<Alert> alerts;
    // The level comes from the winner's severity, 1 for Check and 2 for Hot, provided its kind has
    // a reason. Memory at severity 2 is therefore Hot, although a single snapshot reports the same
    // reason as Check.
    Level level;
    // The reason comes from the kind, and for heat also from the severity: CpuHot gives 1 at
    // severity 2 and 2 at severity 1, OsThermal gives 4 and 5. Memory keeps reason 8 at both
    // severities.
    int reason;
    // Only figures the reason uses are taken from the evidence: cpuC for heat, cpuC and perf for
    // throttling, health for the battery. The "free" and "used" shares of the drive and memory
    // alerts are not carried over.
    std::optional<double> value, perf;
    const char* sentence;
  } cases[] = {
      {"no alerts", {}, Level::Good, 0, none, none, "Máy đang tốt."},
      {"only severity 0",
       {alert(AlertKind::DiskFull, 0, "free=8.0"), alert(AlertKind::PluggedLong, 0, "days=4")},
       Level::Good, 0, none, none, "Máy đang tốt."},
      {"closed alerts ignored", {alert(AlertKind::CpuHot, 2, "cpuC=99.0", 1700000500)}, Level::Good,
       0, none, none, "Máy đang tốt."},
      {"cpu hot", {alert(AlertKind::CpuHot, 2, "cpuC=96.4")}, Level::Hot, 1, 96.4, none,
       "CPU 96 °C, máy đang nóng. Editor là nguyên nhân chính trong 10 phút qua."},
      {"cpu warm", {alert(AlertKind::CpuHot, 1, "cpuC=87.5")}, Level::Check, 2, 87.5, none,
       "CPU 88 °C. Editor là nguyên nhân chính trong 10 phút qua."},
      {"throttling with temperature", {alert(AlertKind::Throttling, 1, "perf=80.0;cpu=55.0;cpuC=90.1")},
       Level::Check, 3, 90.1, 80.0,
       "CPU 90 °C, đang giảm xung. Editor là nguyên nhân chính trong 10 phút qua."},
      {"throttling without temperature", {alert(AlertKind::Throttling, 1, "perf=80.0;cpu=55.0")},
       Level::Check, 3, none, 80.0,
       "CPU đang giảm xung (80% tốc độ). Editor là nguyên nhân chính trong 10 phút qua."},
      {"os hot", {alert(AlertKind::OsThermal, 2, "os=2")}, Level::Hot, 4, none, none,
       "Hệ điều hành báo máy đang nóng. Editor là nguyên nhân chính trong 10 phút qua."},
      {"os warm", {alert(AlertKind::OsThermal, 1, "os=1")}, Level::Check, 5, none, none,
       "Máy hơi nóng. Editor là nguyên nhân chính trong 10 phút qua."},
      {"battery worn", {alert(AlertKind::BatteryWorn, 1, "health=64.7")}, Level::Check, 6, 64.7, none,
       "Pin còn 65% sức chứa thiết kế, nên tính chuyện thay pin."},
      {"disk", {alert(AlertKind::DiskFull, 1, "free=4.0")}, Level::Check, 7, none, none,
       "Ổ hệ thống gần đầy."},
      {"memory", {alert(AlertKind::RamFull, 1, "used=93.0")}, Level::Check, 8, none, none,
       "RAM gần hết. Editor là nguyên nhân chính trong 10 phút qua."},
      {"kind without a reason", {alert(AlertKind::PluggedLong, 1, "days=3")}, Level::Good, 0, none,
       none, "Máy đang tốt."},
      {"unknown kind", {alert(static_cast<AlertKind>(40), 2)}, Level::Good, 0, none, none,
       "Máy đang tốt."},
      {"lower kind wins at equal severity",
       {alert(AlertKind::RamFull, 1, "used=93.0"), alert(AlertKind::CpuHot, 1, "cpuC=86.0")},
       Level::Check, 2, 86.0, none, "CPU 86 °C. Editor là nguyên nhân chính trong 10 phút qua."},
      {"severity before kind",
       {alert(AlertKind::CpuHot, 1, "cpuC=86.0"), alert(AlertKind::RamFull, 2, "used=99.0")},
       Level::Hot, 8, none, none, "RAM gần hết. Editor là nguyên nhân chính trong 10 phút qua."},
      {"earlier wins at equal rank",
       {alert(AlertKind::CpuHot, 1, "cpuC=86.0", 0, 1), alert(AlertKind::CpuHot, 1, "cpuC=89.0", 0, 2)},
       Level::Check, 2, 86.0, none, "CPU 86 °C. Editor là nguyên nhân chính trong 10 phút qua."},
      {"known kind beats unknown kind at equal severity",
       {alert(static_cast<AlertKind>(40), 1), alert(AlertKind::CalibrationDue, 1, "drift=1"),
        alert(AlertKind::DiskFull, 1, "free=4.0")},
       Level::Check, 7, none, none, "Ổ hệ thống gần đầy."},
      // Broken figures in the evidence never reach the sentence.
      {"nan in evidence", {alert(AlertKind::CpuHot, 2, "cpuC=nan")}, Level::Hot, 1, none, none,
       "Hệ điều hành báo máy đang nóng. Editor là nguyên nhân chính trong 10 phút qua."},
      {"malformed health", {alert(AlertKind::BatteryWorn, 1, "health=")}, Level::Check, 6, none, none,
       "Pin còn ?% sức chứa thiết kế, nên tính chuyện thay pin."},
  };
  // A kind without a reason loses to a known kind of the same severity, even when it is listed
  // first. On its own it gives the fine verdict, whatever its severity.
  for (const auto& c : cases) {
    Verdict v = verdictFromAlerts(c.alerts, "Editor");
    EXPECT_EQ(v.level, c.level) << c.name;
    EXPECT_EQ(v.reason, c.reason) << c.name;
    // The comparison is exact, so "64.7" in the evidence must parse to the same double as the
    // literal 64.7 in the table.
    EXPECT_EQ(v.value, c.value) << c.name;
    EXPECT_EQ(v.perf, c.perf) << c.name;
    EXPECT_EQ(v.app, "Editor") << c.name;
    EXPECT_EQ(v.sentence, c.sentence) << c.name;
  }
}

TEST(VerdictFromAlerts, EmptyAppGivesNoClause) {
  Verdict v = verdictFromAlerts({alert(AlertKind::CpuHot, 2, "cpuC=97.0")}, "");
  EXPECT_EQ(v.sentence, "CPU 97 °C, máy đang nóng.");
  // The same verdict can be worded again in another language, because the reason and figures stay
  // in it beside the Vietnamese sentence.
  EXPECT_EQ(sentenceFor(v, Lang::En), "CPU 97 °C, the computer is hot.");
}

// Under a decimal-comma locale a locale-bound parser would read "95.6" as 95
// and a locale-bound formatter would write "61,5".
TEST(VerdictLocale, FiguresIgnoreTheLocale) {
  // This must come before the calls under test and live until the end of the body. Its destructor
  // also runs when the test is skipped.
  DecimalCommaLocale loc;
  // Locales are installed separately on each machine, so a missing one skips the test instead of
  // failing it.
  if (!loc.ok()) GTEST_SKIP() << "vi_VN.UTF-8 locale not available (is LOCPATH set?)";
  EXPECT_EQ(evidenceValue("cpuC=87.5;x=1", "cpuC"), 87.5);
  EXPECT_EQ(evidenceValue("cpuC=87,5", "cpuC"), 87.0);
  Verdict v = verdictFromAlerts({alert(AlertKind::CpuHot, 2, "cpuC=95.6")}, "");
  EXPECT_EQ(v.value, 95.6);
  // 96 proves that the fraction was read: a parser that stopped at the point would have stored 95
  // and printed "CPU 95 °C".
  EXPECT_EQ(v.sentence, "CPU 96 °C, máy đang nóng.");
  // 1234.5 lies exactly between two integers and goes to the even one, 1234. By the same rule 87.5
  // appears as 88 in the alert table, so rounding halves upwards would break this line but not
  // that one.
  EXPECT_EQ(sentenceFor(make(6, 1234.5), Lang::En),
            "Battery holds 1234% of its design capacity; consider replacing it.");
}

}  // namespace
}  // namespace vl
