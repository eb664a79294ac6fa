/*
 * Turns a byte text into a JsonValue tree by recursive descent, in one forward pass with no
 * backtracking. parseJson hands the text to a Parser, whose value() looks at one character and
 * picks the reader for that kind; array() and object() call value() again one level deeper. The
 * readers share a single cursor, p_, and each leaves it just past what it consumed, so the caller
 * checks the separator that follows. The first false travels straight up and ends the parse.
 * Numbers are matched against the grammar first and converted afterwards.
 */
#include "core/json.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/numfmt.h"

namespace vl {

// Linear scan in file order, so with a repeated key the earliest one wins. The pointer refers into
// members and goes stale once that vector changes.
const JsonValue* JsonValue::find(const std::string& key) const {
  if (type != kObject) return nullptr;
  for (const auto& m : members) {
    if (m.first == key) return &m.second;
  }
  return nullptr;
}

namespace {

// At this cap exp * 10 + 9 is still about 7.2e17, far below the int64 limit near 9.2e18, so the
// digit loop cannot overflow.
constexpr std::int64_t kExpCap = std::int64_t{1} << 56;

// Converts a number the grammar already matched, whatever the user's locale
// is. Out of range it gives what strtod gives: a signed infinity for too
// large, a signed zero for too small, so such a document is still read.
double toDouble(std::string_view s) {
  double v = 0;
  // The grammar has already been checked, so a failure here is taken to mean out of range, and the
  // rest only decides between too large and too small.
  if (parseDouble(s, v)) return v;
  const bool neg = !s.empty() && s.front() == '-';
  if (neg) s.remove_prefix(1);
  // Decimal magnitude: the first non-zero digit's place plus the exponent.
  // JSON allows no leading zeros, so a nonzero integer part sets the place.
  const std::size_t point = s.find_first_of(".eE");
  const std::string_view whole = s.substr(0, point);
  std::int64_t place = 0;
  if (whole != "0") {
    // "123" gives place 2, the power of ten of its first digit.
    place = static_cast<std::int64_t>(whole.size()) - 1;
  } else if (point != std::string_view::npos && s[point] == '.') {
    // For "0.001" the point is at 1 and the first non-zero digit at 4, so place is -3.
    const std::size_t first = s.find_first_not_of('0', point + 1);
    place = -static_cast<std::int64_t>(first - point);
  }
  const std::size_t e = s.find_first_of("eE");
  std::int64_t exp = 0;
  if (e != std::string_view::npos) {
    std::size_t i = e + 1;
    const bool negExp = s[i] == '-';
    if (s[i] == '+' || s[i] == '-') ++i;
    // Saturated well inside int64; a text long enough to offset it cannot exist.
    for (; i < s.size(); ++i) exp = std::min<std::int64_t>(exp * 10 + (s[i] - '0'), kExpCap);
    if (negExp) exp = -exp;
  }
  // "1e400" gives 0 + 400 and so infinity, while "0.001e-400" gives -3 - 400 and so zero. The sign
  // is put back afterwards, which keeps -0.0 distinct.
  const double mag = place + exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return neg ? -mag : mag;
}

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  bool parseTop(JsonValue& out) {
    if (!value(1, out)) return false;
    skipWs();
    // Anything left after the trailing white space, such as a second value, refuses the whole
    // text.
    return p_ == t_.size();
  }

 private:
  bool atEnd() const { return p_ >= t_.size(); }
  // Needs a prior atEnd() check. The unsigned type matters for the comparisons with 0x80, which a
  // signed char would fail.
  unsigned char cur() const { return static_cast<unsigned char>(t_[p_]); }

  void skipWs() {
    while (!atEnd()) {
      char c = t_[p_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++p_;
    }
  }

  bool literal(std::string_view word) {
    // substr shortens at the end of the text, so a cut-off word simply compares unequal. What
    // follows the word is left to the caller: in "nullx" the x is neither a separator nor the end.
    if (t_.substr(p_, word.size()) != word) return false;
    p_ += word.size();
    return true;
  }

  bool value(int level, JsonValue& out) {
    // Stops the recursion before it goes deeper: levels 1 to 8 are read, level 9 is refused.
    if (level >= kJsonRefusedLevel) return false;
    skipWs();
    if (atEnd()) return false;
    char c = t_[p_];
    switch (c) {
      case '"':
        out.type = JsonValue::kString;
        return string(out.text);
      case '[':
        return array(level, out);
      case '{':
        return object(level, out);
      case 't':
        out.type = JsonValue::kBool;
        out.boolean = true;
        return literal("true");
      case 'f':
        out.type = JsonValue::kBool;
        out.boolean = false;
        return literal("false");
      case 'n':
        out.type = JsonValue::kNull;
        return literal("null");
      // Every other character lands here, stray ones included; number() refuses whatever is not a
      // minus or a digit.
      default:
        out.type = JsonValue::kNumber;
        return number(out.number);
    }
  }

  bool array(int level, JsonValue& out) {
    out.type = JsonValue::kArray;
    ++p_;  // '['
    skipWs();
    // The empty array is settled before the loop, so a ']' after a comma reaches value() and
    // fails. That is how "[1,]" is refused.
    if (!atEnd() && t_[p_] == ']') {
      ++p_;
      return true;
    }
    for (;;) {
      // Tested before the next item is parsed, so 64 items pass and the 65th costs no work.
      if (out.items.size() >= kJsonMaxEntries) return false;
      JsonValue item;
      if (!value(level + 1, item)) return false;
      out.items.push_back(std::move(item));
      skipWs();
      if (atEnd()) return false;
      char c = t_[p_++];
      if (c == ']') return true;
      if (c != ',') return false;
    }
  }

  bool object(int level, JsonValue& out) {
    out.type = JsonValue::kObject;
    ++p_;  // '{'
    skipWs();
    if (!atEnd() && t_[p_] == '}') {
      ++p_;
      return true;
    }
    for (;;) {
      skipWs();
      if (out.members.size() >= kJsonMaxEntries) return false;
      // After a comma a quote must follow, which refuses a trailing comma as well as bare keys.
      if (atEnd() || t_[p_] != '"') return false;
      std::string key;
      if (!string(key)) return false;
      skipWs();
      if (atEnd() || t_[p_] != ':') return false;
      ++p_;
      JsonValue v;
      if (!value(level + 1, v)) return false;
      out.members.emplace_back(std::move(key), std::move(v));
      skipWs();
      if (atEnd()) return false;
      char c = t_[p_++];
      if (c == '}') return true;
      if (c != ',') return false;
    }
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  bool number(double& out) {
    std::size_t start = p_;
    if (!atEnd() && t_[p_] == '-') ++p_;
    if (atEnd()) return false;
    // A leading zero stands alone: in "01" the 1 stays unread and the caller refuses it as a
    // separator.
    if (t_[p_] == '0') {
      ++p_;
    } else if (t_[p_] >= '1' && t_[p_] <= '9') {
      while (!atEnd() && isDigit(t_[p_])) ++p_;
    } else {
      return false;
    }
    if (!atEnd() && t_[p_] == '.') {
      ++p_;
      if (atEnd() || !isDigit(t_[p_])) return false;
      while (!atEnd() && isDigit(t_[p_])) ++p_;
    }
    if (!atEnd() && (t_[p_] == 'e' || t_[p_] == 'E')) {
      ++p_;
      if (!atEnd() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
      if (atEnd() || !isDigit(t_[p_])) return false;
      while (!atEnd() && isDigit(t_[p_])) ++p_;
    }
    out = toDouble(t_.substr(start, p_ - start));
    return true;
  }

  static int hexVal(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits at the current position.
  bool hex4(std::uint32_t& unit) {
    // The subtraction cannot wrap, because p_ never moves past the end of the text.
    if (t_.size() - p_ < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      int v = hexVal(t_[p_ + static_cast<std::size_t>(i)]);
      if (v < 0) return false;
      unit = unit * 16 + static_cast<std::uint32_t>(v);
    }
    p_ += 4;
    return true;
  }

  // Expects a code point of at most 0x10FFFF that is no surrogate; escape() ensures both. For
  // example 0xE9 becomes the bytes C3 A9.
  static void appendUtf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
      s += static_cast<char>(cp);
    } else if (cp < 0x800) {
      s += static_cast<char>(0xC0 | (cp >> 6));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      s += static_cast<char>(0xE0 | (cp >> 12));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (cp >> 18));
      s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  bool escape(std::string& s) {
    if (atEnd()) return false;
    char c = t_[p_++];
    switch (c) {
      case '"': s += '"'; return true;
      case '/': s += '/'; return true;
      case '\\': s += '\\'; return true;
      case 'b': s += '\b'; return true;
      case 'f': s += '\f'; return true;
      case 'n': s += '\n'; return true;
      case 'r': s += '\r'; return true;
      case 't': s += '\t'; return true;
      case 'u': break;
      default: return false;
    }
    std::uint32_t unit = 0;
    if (!hex4(unit)) return false;
    // An escaped zero is refused here and a raw one by the control character test in string(), so
    // decoded text never contains a NUL.
    if (unit == 0) return false;
    // A low surrogate is valid only as the second half of a pair, which is read below.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    std::uint32_t cp = unit;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (t_.size() - p_ < 2 || t_[p_] != '\\' || t_[p_ + 1] != 'u') return false;
      p_ += 2;
      std::uint32_t low = 0;
      if (!hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // D83D followed by DE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
      cp = 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00);
    }
    appendUtf8(s, cp);
    return true;
  }

  bool cont(std::size_t at) const {
    if (at >= t_.size()) return false;
    unsigned char b = static_cast<unsigned char>(t_[at]);
    return b >= 0x80 && b <= 0xBF;
  }

  // Copies one well-formed multi-byte UTF-8 sequence.
  bool utf8(std::string& s) {
    unsigned char b0 = cur();
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // C0 and C1 are left out because they could only start overlong forms of ASCII; F5 and above
    // would exceed 0x10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      n = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      n = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      n = 4;
      cp = b0 & 0x07;
    } else {
      return false;
    }
    for (std::size_t i = 1; i < n; ++i) {
      if (!cont(p_ + i)) return false;
      cp = (cp << 6) | (static_cast<unsigned char>(t_[p_ + i]) & 0x3F);
    }
    // The lead byte alone does not settle the range: E0 80 80 decodes to 0, an overlong form, and
    // ED A0 80 to the surrogate D800.
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    s.append(t_.data() + p_, n);
    p_ += n;
    return true;
  }

  bool string(std::string& s) {
    s.clear();
    ++p_;  // opening quote
    for (;;) {
      if (atEnd()) return false;
      unsigned char b = cur();
      if (b == '"') {
        ++p_;
        return true;
      }
      if (b < 0x20) return false;
      if (b == '\\') {
        ++p_;
        if (!escape(s)) return false;
      } else if (b >= 0x80) {
        if (!utf8(s)) return false;
      } else {
        s += static_cast<char>(b);
        ++p_;
      }
      // Counts decoded bytes, not characters. Testing after each step means the string can pass
      // the limit by at most one sequence, four bytes, before the parse stops.
      if (s.size() > kJsonMaxString) return false;
    }
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

bool parseJson(const std::string& text, JsonValue& out) {
  // Parsing fills a local value, since the readers write type and contents before they know
  // whether the rest is valid; `out` is touched only after full success.
  JsonValue v;
  Parser p(text);
  if (!p.parseTop(v)) return false;
  out = std::move(v);
  return true;
}

}  // namespace vl
