#pragma once
// Reading the line-per-record files (alert log, battery day history): the
// torn last line a cut-short write leaves, the walk over the lines, and the
// version a "# vl-<name> <n>" header names.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vl {

// Drops a last line that has no line end, so a fragment is never read as a
// record; true when one was dropped.
bool dropTornTail(std::string_view& text);

// The lines of a text one by one, without their "\n" or "\r\n"; empty lines
// are passed over. The views point into the text.
class RecordLines {
 public:
  explicit RecordLines(std::string_view text) : text_(text) {}
  bool next(std::string_view& line);

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The version number that starts `rest` (the header after its prefix),
// held at INT32_MAX; 0 when there is no positive number.
std::int32_t headerVersion(std::string_view rest);

}  // namespace vl
