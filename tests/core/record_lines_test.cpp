/*
 * Tests splitting stored text into records: an unfinished last line is dropped first, then the
 * remaining lines are walked without their line ends and without empty lines. A version number
 * read from the rest of a header line is tested separately.
 */
#include "core/record_lines.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

// Copies each view into a string, so the result can be compared as a list.
std::vector<std::string> allLines(std::string_view text) {
  std::vector<std::string> out;
  RecordLines lines(text);
  std::string_view line;
  while (lines.next(line)) out.emplace_back(line);
  return out;
}

TEST(RecordLines, TornTailAndLineWalk) {
  struct Case {
    const char* name;
    std::string_view text;
    bool torn;
    std::vector<std::string> lines;
  } cases[] = {
      {"nothing", "", false, {}},
      {"whole lines", "a\nb\n", false, {"a", "b"}},
      {"fragment after the last line end is dropped", "a\nb,1,2", true, {"a"}},
      {"a lone fragment leaves nothing", "a,1,2", true, {}},
      {"carriage returns and empty lines", "a\r\n\r\n\nb\r\n", false, {"a", "b"}},
      {"a lone carriage return is a torn line", "a\n\r", true, {"a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string_view text = c.text;
    // Has to run before the walk, because it shortens the local view. "a\nb,1,2" becomes "a\n",
    // and the walk then yields just "a".
    EXPECT_EQ(dropTornTail(text), c.torn);
    EXPECT_EQ(allLines(text), c.lines);
  }
}

// Leading spaces and trailing text are tolerated. Texts without a usable positive number give 0,
// and larger numbers stop at 2147483647, so 2147483648 does not wrap to a negative version.
TEST(RecordLines, HeaderVersion) {
  struct Case {
    std::string_view rest;
    std::int32_t want;
  } cases[] = {
      {"1", 1},          {"7 extra", 7}, {"  3", 3}, {"0", 0}, {"-2", 0}, {"", 0}, {"x1", 0},
      {"2147483648", 2147483647}, {"99999999999999999999999", 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(headerVersion(c.rest), c.want) << c.rest;
}

}  // namespace
}  // namespace vl
