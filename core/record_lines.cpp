/*
 * Trims a text back to its last line end, walks its lines as views, and reads a capped version
 * number from a header.
 */
#include "core/record_lines.h"

#include <limits>

#include "core/numfmt.h"

namespace vl {

bool dropTornTail(std::string_view& text) {
  if (text.empty() || text.back() == '\n') return false;
  const std::size_t lastLf = text.rfind('\n');
  text = lastLf == std::string_view::npos ? std::string_view() : text.substr(0, lastLf + 1);
  return true;
}

bool RecordLines::next(std::string_view& line) {
  while (pos_ < text_.size()) {
    std::size_t lf = text_.find('\n', pos_);
    if (lf == std::string_view::npos) lf = text_.size();
    line = text_.substr(pos_, lf - pos_);
    // A last line without a line end leaves pos_ one past the size, and the loop test above then
    // ends the walk.
    pos_ = lf + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) return true;
  }
  return false;
}

std::int32_t headerVersion(std::string_view rest) {
  const std::int64_t v = leadingInt(rest);
  if (v <= 0) return 0;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(v > kMax ? kMax : v);
}

}  // namespace vl
