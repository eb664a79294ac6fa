/*
 * Checks number formatting against printf and number parsing against fixed grammars, first under
 * decimal-comma locales and then in the C locale. The parse tables preset the output to a marker
 * value, so a row proves both the verdict and that a refused text leaves the output untouched. The
 * C library's locale is state shared by the whole process, so the fixture that changes it has to
 * put it back before the printf comparison runs.
 */
#include "core/numfmt.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Switches the C library to a decimal-comma locale for one test.
class CommaLocale : public ::testing::TestWithParam<const char*> {
 protected:
  // A locale missing on the machine skips the test instead of failing it; GoogleTest still calls
  // TearDown then.
  void SetUp() override {
    if (!std::setlocale(LC_ALL, GetParam())) GTEST_SKIP() << "locale " << GetParam() << " is not available";
    char probe[16];
    // Proves that the switch took effect: if this still printed a point, the test could pass
    // without testing anything.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale should write a decimal comma";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(CommaLocale, FormatAndParseKeepThePoint) {
  EXPECT_EQ(formatFixed(1, 1.5), "1.5");
  EXPECT_EQ(formatFixed(2, 1234567.25), "1234567.25");
  double d = 0;
  ASSERT_TRUE(parseDouble("1.5", d));
  EXPECT_EQ(d, 1.5);
  // The comma is refused even where the locale writes one, and the text is not cut short and read
  // as 1.
  EXPECT_FALSE(parseDouble("1,5", d));
  ASSERT_TRUE(parseDecimal("-0.25", d));
  EXPECT_EQ(d, -0.25);
}

INSTANTIATE_TEST_SUITE_P(Locales, CommaLocale, ::testing::Values("vi_VN.UTF-8", "de_DE.UTF-8"));

TEST(FormatFixed, MatchesPrintfInTheCLocale) {
  struct Case {
    double v;
    int dec;
  } cases[] = {{0.0, 1}, {61.55, 1}, {-3.14159, 3}, {2.0, 0}, {0.1234567, 6},
               {1e20, 2}, {-0.0, 1}, {0.05, 1}, {123.456, 6}};
  for (const Case& c : cases) {
    char want[128];
    std::snprintf(want, sizeof want, "%.*f", c.dec, c.v);
    EXPECT_EQ(formatFixed(c.dec, c.v), want) << c.v << " " << c.dec;
  }
  EXPECT_EQ(formatFixed(-3, 2.5), "2");  // clamped to 0 decimals, printf rounds half to even
  EXPECT_EQ(formatFixed(1, std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(formatFixed(1, -std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(formatFixed(1, std::nan("")), "nan");
  // The largest double has 309 digits before the point; the point and one decimal make 311
  // characters.
  EXPECT_EQ(formatFixed(1, std::numeric_limits<double>::max()).size(), 311u);
}

TEST(FmtInt, WritesPlainDecimal) {
  EXPECT_EQ(fmtInt(0), "0");
  EXPECT_EQ(fmtInt(-42), "-42");
  // The minimum has no positive counterpart in 64 bits, so negating it before writing the digits
  // would overflow.
  EXPECT_EQ(fmtInt(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(ParseInt64, AcceptsOnlyAWholeNumber) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t want;
  } cases[] = {
      {"0", true, 0},
      {"+7", true, 7},
      {"-12", true, -12},
      {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", true, std::numeric_limits<std::int64_t>::min()},
      {"9223372036854775808", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"--1", false, 0},
      {"12abc", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"1.0", false, 0},
      {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 99, so a 99 afterwards means that nothing was written.
    std::int64_t v = 99;
    EXPECT_EQ(parseInt64(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.want : 99) << '"' << c.text << '"';
  }
}

struct DoubleCase {
  const char* text;
  bool decimalOk;
  bool doubleOk;
  double want;
};

TEST(ParseDecimalAndDouble, FollowTheirGrammars) {
  const DoubleCase cases[] = {
      {"1.5", true, true, 1.5},
      {"-.5", true, true, -0.5},
      {"+3", true, true, 3},
      {"7.", true, true, 7},
      {"0.3", true, true, 0.3},
      {"000012.50", true, true, 12.5},
      {"1e3", false, true, 1000},
      {"-2.5E-1", false, true, -0.25},
      {"1,5", false, false, 0},
      {".", false, false, 0},
      {"", false, false, 0},
      {"-", false, false, 0},
      {"1.2.3", false, false, 0},
      {"1e", false, false, 0},
      {"e3", false, false, 0},
      {" 1", false, false, 0},
      {"1 ", false, false, 0},
      {"inf", false, false, 0},
      {"nan", false, false, 0},
      {"+-1", false, false, 0},
      {"1e999", false, false, 0},
      {"0x1p3", false, false, 0},
  };
  for (const DoubleCase& c : cases) {
    // Values are compared exactly: 0.3 has to come out as the same double as the literal.
    double a = 99, b = 99;
    EXPECT_EQ(parseDecimal(c.text, a), c.decimalOk) << '"' << c.text << '"';
    EXPECT_EQ(a, c.decimalOk ? c.want : 99.0) << '"' << c.text << '"';
    EXPECT_EQ(parseDouble(c.text, b), c.doubleOk) << '"' << c.text << '"';
    EXPECT_EQ(b, c.doubleOk ? c.want : 99.0) << '"' << c.text << '"';
  }
}

TEST(ParseDecimal, HugeIntegerPartIsRejectedNotInfinite) {
  double v = 1;
  // 400 nines fit the decimal grammar but exceed the largest double, about 1.8e308, so only the
  // range refuses them.
  EXPECT_FALSE(parseDecimal(std::string(400, '9'), v));
  EXPECT_EQ(v, 1);
}

}  // namespace
}  // namespace vl
