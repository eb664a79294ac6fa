#pragma once
// Locale-independent number text for everything the core writes or reads.
// The C library's locale follows the user's (Qt sets it), so printf("%f") and
// strtod would write and expect "1,5" under a decimal-comma locale; these
// helpers never do.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl {

// Same text as "%.*f" in the C locale, whatever the current locale:
// formatFixed(1, 61.5) == "61.5", formatFixed(0, 2) == "2". decimals is clamped
// to 0..20.
// NaN and infinities give "nan", "inf", "-inf".
std::string formatFixed(int decimals, double value);
// The decimals come first: a call with a fractional first argument is the
// other order by mistake, and would otherwise compile with the value cut.
std::string formatFixed(double, double) = delete;

// Decimal text of an integer.
std::string fmtInt(std::int64_t value);

// Strict whole-text parsers: no blanks, no trailing characters; false on
// anything else (out untouched).
// Base-10 int64 with an optional '+' or '-'; false on overflow.
bool parseInt64(std::string_view text, std::int64_t& out);
// Optional sign, digits with an optional fraction and an optional exponent
// ("1.5", "-.5", "3e2"); no comma, no "inf"/"nan"; false when out of range.
bool parseDouble(std::string_view text, double& out);
// The plain decimal form: optional sign, digits with at most one '.', at
// least one digit; no exponent ("1.5", "-.5", "7.", "+3").
bool parseDecimal(std::string_view text, double& out);

// The number a text starts with, as atol reads it (blanks, sign, digits);
// saturated instead of overflowing; 0 when there is none. For headers whose
// version may be followed by other text.
std::int64_t leadingInt(std::string_view text);

// The fields of one comma-separated record line, empty ones kept; always at
// least one. The views point into `line`.
std::vector<std::string_view> splitCommas(std::string_view line);

}  // namespace vl
