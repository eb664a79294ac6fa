#pragma once
// Small file helpers shared by the tests. Each records a test failure when
// the file cannot be read, so a missing file never passes for an empty one.

#include <string>

namespace vl {
namespace test {

// The whole content of a file; "" (and a failure) when it cannot be read.
std::string slurp(const std::string& path);
// The permission bits (07777) of a file; 0 (and a failure) when there is none.
unsigned modeOf(const std::string& path);
// The content of a file under tests/fixtures/, e.g. fixture("history/a.csv").
// Inline because VL_FIXTURES is defined for each test program, not for the
// support library that compiles this header too.
#ifdef VL_FIXTURES
inline std::string fixture(const std::string& relativePath) {
  return slurp(std::string(VL_FIXTURES) + "/" + relativePath);
}
#endif

}  // namespace test
}  // namespace vl
