/*
 * Turns numbers into text and back with std::to_chars and std::from_chars, which ignore the
 * current locale. The two decimal parsers first check the whole text against their own grammar and
 * only then pass it to one shared conversion, so words such as "inf", which from_chars would
 * accept, never get there. The strict parsers fill a local first and write the caller's variable
 * only on success. The functions share no state, so they need no order of calls.
 */
#include "core/numfmt.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vl {

std::string formatFixed(int decimals, double value) {
  if (decimals < 0) decimals = 0;
  if (decimals > 20) decimals = 20;
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // Largest double has 309 integer digits.
  char buf[400];
  // A sign, 309 integer digits, the point and 20 decimals take 331 characters, so the clamp above
  // is what keeps any value within the buffer.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "nan";
  return std::string(buf, r.ptr);
}

std::string fmtInt(std::int64_t value) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

bool parseInt64(std::string_view text, std::int64_t& out) {
  // from_chars takes '-' but not '+'; a '+' followed by another sign is not a number.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  // from_chars stops at the first character it cannot use and still reports success: "12x" would
  // pass as 12 without the check on the end pointer.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whole-text conversion of an already validated number; the sign is taken
// off first because from_chars does not accept '+'.
bool convert(std::string_view text, double& out) {
  bool neg = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    neg = text.front() == '-';
    text.remove_prefix(1);
  }
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  if (!std::isfinite(v)) return false;
  out = neg ? -v : v;
  return true;
}

// digits with at most one '.', at least one digit; returns the length taken.
std::size_t scanMantissa(std::string_view t, std::size_t i, bool& ok) {
  std::size_t digits = 0;
  bool point = false;
  while (i < t.size()) {
    if (isDigit(t[i])) {
      ++digits;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++i;
  }
  // A lone "." has no digit and is refused, while "7." and ".5" have one and pass.
  ok = digits > 0;
  return i;
}

}  // namespace

bool parseDecimal(std::string_view text, double& out) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool ok = false;
  i = scanMantissa(text, i, ok);
  if (!ok || i != text.size()) return false;
  return convert(text, out);
}

bool parseDouble(std::string_view text, double& out) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool ok = false;
  i = scanMantissa(text, i, ok);
  if (!ok) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // An exponent mark needs at least one digit after it, so "3e" and "3e+" are refused.
    if (i == start) return false;
  }
  if (i != text.size()) return false;
  return convert(text, out);
}

std::int64_t leadingInt(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::int64_t v = 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  for (; i < s.size() && isDigit(s[i]); ++i) {
    int d = s[i] - '0';
    // The test runs before the multiplication, so v * 10 + d cannot overflow. With v =
    // 922337203685477580, d = 7 gives exactly the maximum and d = 8 saturates; further digits
    // leave it there. A negative number is therefore held at -kMax.
    v = v > (kMax - d) / 10 ? kMax : v * 10 + d;
  }
  return neg ? -v : v;
}

std::vector<std::string_view> splitCommas(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    // "a,,b," gives "a", "", "b" and "": after the last comma, start equals the length, where find
    // and substr are still valid.
    std::size_t comma = line.find(',', start);
    if (comma == std::string_view::npos) {
      out.push_back(line.substr(start));
      return out;
    }
    out.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace vl
