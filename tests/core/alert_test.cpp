/*
 * Checks that alert kinds and severities turn into fixed numbers and text codes and back, and that
 * evidence text is cut down to an allowed set of bytes. The numbers and codes are written out by
 * hand, so changing either side in the code under test fails here. Each parser returns a success
 * flag and writes through its second argument.
 */
#include "core/alert.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(AlertCodes, KindsRoundTrip) {
  const struct {
    AlertKind kind;
    int value;
    const char* code;
  } cases[] = {
      {AlertKind::CpuHot, 0, "nhiet-cao"},
      {AlertKind::Throttling, 1, "giam-xung"},
      {AlertKind::OsThermal, 2, "nhiet-he-dieu-hanh"},
      {AlertKind::BatteryWorn, 3, "pin-chai"},
      {AlertKind::DiskFull, 4, "o-day"},
      {AlertKind::RamFull, 5, "ram-day"},
      {AlertKind::PluggedLong, 6, "cam-sac-lau"},
      {AlertKind::CalibrationDue, 7, "nen-hieu-chuan"},
  };
  // A match in both directions is needed: the kind must give this number and code, and the code
  // must lead back to the same kind.
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.kind), c.value);
    EXPECT_STREQ(alertKindCode(c.kind), c.code);
    AlertKind back = AlertKind::CpuHot;
    ASSERT_TRUE(alertKindFromCode(c.code, back)) << c.code;
    EXPECT_EQ(back, c.kind);
  }
}

TEST(AlertCodes, SeveritiesRoundTrip) {
  const struct {
    Severity sev;
    int value;
    const char* code;
  } cases[] = {
      {Severity::Info, 0, "thong-tin"},
      {Severity::Check, 1, "can-xem"},
      {Severity::Serious, 2, "nghiem-trong"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.sev), c.value);
    EXPECT_STREQ(severityCode(c.sev), c.code);
    Severity back = Severity::Info;
    ASSERT_TRUE(severityFromCode(c.code, back)) << c.code;
    EXPECT_EQ(back, c.sev);
  }
}

TEST(AlertCodes, OutOfRangeValuesFallBack) {
  // The two fallbacks differ: an unknown kind becomes the first one, value 0, while an unknown
  // severity becomes the highest, value 2.
  for (int v : {8, 9, 255}) EXPECT_STREQ(alertKindCode(static_cast<AlertKind>(v)), "nhiet-cao") << v;
  for (int v : {3, 200, 255})
    EXPECT_STREQ(severityCode(static_cast<Severity>(v)), "nghiem-trong") << v;
}

TEST(AlertCodes, OnlyExactCodesParse) {
  for (const char* bad : {"", "Nhiet-cao", "NHIET-CAO", " nhiet-cao", "nhiet-cao ", "nhiet",
                          "nhiet-cao\n", "thong-tin", "0"}) {
    // Starting from a kind other than the fallback would expose a parser that writes its output
    // before it knows the code is good.
    AlertKind kind = AlertKind::RamFull;
    EXPECT_FALSE(alertKindFromCode(bad, kind)) << '"' << bad << '"';
    EXPECT_EQ(kind, AlertKind::RamFull) << "left untouched on failure";
  }
  for (const char* bad : {"", "Can-xem", " can-xem", "can-xem ", "can", "nhiet-cao", "1"}) {
    Severity sev = Severity::Check;
    EXPECT_FALSE(severityFromCode(bad, sev)) << '"' << bad << '"';
    EXPECT_EQ(sev, Severity::Check);
  }
}

TEST(AlertRecords, Defaults) {
  Alert a;
  EXPECT_EQ(a.id, 0u);
  EXPECT_EQ(a.closedAt, 0);
  EXPECT_TRUE(a.isOpen());
  EXPECT_FALSE(a.seen);
  AlertEvent e;
  EXPECT_EQ(e.type, AlertEvent::kOpen);
  EXPECT_EQ(AlertEvent::kSeverityChange, 1);
  EXPECT_EQ(AlertEvent::kClose, 2);
  EXPECT_EQ(AlertEvent::kSeen, 3);
}

TEST(SanitizeEvidence, KeepsOnlyTheAllowedBytes) {
  // Spaces, parentheses, commas, slashes and non-ASCII bytes vanish without a replacement. The
  // explicit length 3 keeps the zero byte inside the input.
  const struct {
    std::string in, out;
  } cases[] = {
      {"cpu=97.5; app=Editor (x)", "cpu=97.5;app=Editorx"},
      {"perf=80.0;cpu=55.0;cpuC=90.1", "perf=80.0;cpu=55.0;cpuC=90.1"},
      {"a+b-c.d:e;f=g_h", "a+b-c.d:e;f=g_h"},
      {"x,y/z\\w\t\n\"'!?%#", "xyzw"},
      {"app=Trình duyệt", "app=Trnhduyt"},
      {std::string("a\0b", 3), "ab"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeEvidence(c.in), c.out) << c.in;
}

TEST(SanitizeEvidence, StopsAfter120KeptBytes) {
  EXPECT_EQ(sanitizeEvidence(std::string(200, 'a')), std::string(120, 'a'));
  // Dropped bytes do not count toward the limit.
  std::string spaced;
  for (int i = 0; i < 130; ++i) spaced += "b ";
  EXPECT_EQ(sanitizeEvidence(spaced), std::string(120, 'b'));
  // The c's and the d make 120 kept bytes, so the f is cut.
  EXPECT_EQ(sanitizeEvidence(std::string(119, 'c') + "déf"), std::string(119, 'c') + "d");
}

}  // namespace
}  // namespace vl
