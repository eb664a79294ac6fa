/*
 * Wraps a file read and a stat in non-fatal gtest expectations, so a failure is recorded and the
 * test carries on.
 */
#include "support/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/fsx.h"

namespace vl {
namespace test {

std::string slurp(const std::string& path) {
  std::string out;
  EXPECT_TRUE(fsx::readAll(path, out)) << path;
  return out;
}

unsigned modeOf(const std::string& path) {
  // Zeroed so that a failed stat gives mode 0.
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return static_cast<unsigned>(st.st_mode & 07777);
}

}  // namespace test
}  // namespace vl
