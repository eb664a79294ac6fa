// Saves that fail are said once when a streak starts and once when it ends,
// on standard error and in the log; the small settings files report their
// own saves, and only what reached the disk counts.
#include "core/save_health.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/file_log.h"
#include "core/fsx.h"
#include "core/kv_file.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

struct RecordingLogger : Logger {
  std::vector<LogLine> lines;
  void log(const LogLine& line) override { lines.push_back(line); }
};

// Catches what the process-wide logger and standard error receive.
class SaveHealthTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setGlobalLogger(&logger);
    ::testing::internal::CaptureStderr();
  }
  void TearDown() override {
    stderrText();
    setGlobalLogger(nullptr);
  }
  std::string stderrText() {
    if (!capturing) return said;
    capturing = false;
    said = ::testing::internal::GetCapturedStderr();
    return said;
  }

  RecordingLogger logger;
  bool capturing = true;
  std::string said;
};

TEST_F(SaveHealthTest, OneLineWhenAStreakStartsAndOneWhenItEnds) {
  struct Case {
    const char* name;
    std::vector<bool> saves;
    std::vector<ErrCode> codes;  // of the records, in order
    int inRow;
    bool shown;  // among failing(3)
  };
  const Case cases[] = {
      {"all good", {true, true}, {}, 0, false},
      {"two failures", {false, false}, {ErrCode::DiskFull}, 2, false},
      {"three failures", {false, false, false}, {ErrCode::DiskFull}, 3, true},
      {"failures then a good one", {false, false, false, true}, {ErrCode::DiskFull, ErrCode::Ok}, 0, false},
      {"a second streak is said again",
       {false, true, false, false, false},
       {ErrCode::DiskFull, ErrCode::Ok, ErrCode::DiskFull},
       3,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SaveHealth health;
    logger.lines.clear();
    const std::string path = std::string("/data/") + c.name + "/may.ini";
    for (bool ok : c.saves) health.note(path, ok, ok ? 0 : ENOSPC);
    ASSERT_EQ(logger.lines.size(), c.codes.size());
    for (std::size_t i = 0; i < c.codes.size(); ++i) {
      EXPECT_EQ(logger.lines[i].code, c.codes[i]);
      EXPECT_EQ(logger.lines[i].level, LogLevel::Warn);  // kept by the file log
      EXPECT_STREQ(logger.lines[i].component, "may.ini");
    }
    EXPECT_EQ(health.failsInRow(path), c.inRow);
    EXPECT_EQ(health.failing(3), c.shown ? std::vector<std::string>{"may.ini"} : std::vector<std::string>{});
  }
  const std::string err = stderrText();
  EXPECT_NE(err.find("velmora: may.ini could not be saved (no space left)"), std::string::npos) << err;
  EXPECT_NE(err.find("velmora: may.ini is saved again\n"), std::string::npos) << err;
}

TEST_F(SaveHealthTest, TheReasonNamesWhatStoodInTheWay) {
  struct Case {
    int error;
    ErrCode code;
    const char* text;
  };
  const Case cases[] = {
      {ENOSPC, ErrCode::DiskFull, "alerts.ini could not be saved (no space left); later saves keep trying"},
      {EROFS, ErrCode::AccessDenied, "alerts.ini could not be saved (read-only file system); later saves keep trying"},
      {ENOTDIR, ErrCode::WriteFailed, "alerts.ini could not be saved (a file is in the way); later saves keep trying"},
      {0, ErrCode::WriteFailed, "alerts.ini could not be saved; later saves keep trying"},
  };
  for (const Case& c : cases) {
    logger.lines.clear();
    reportSaveFailing("/x/alerts.ini", c.error);
    ASSERT_EQ(logger.lines.size(), 1u);
    EXPECT_EQ(logger.lines[0].code, c.code) << c.text;
    EXPECT_EQ(logger.lines[0].detail, c.text);
  }
}

// A key/value save reports what reached the disk: a failed write starts a
// streak, the next good one ends it; a save refused for a newer file is no
// write at all.
TEST_F(SaveHealthTest, KeyValueSavesReportTheirWrites) {
  test::TempDir dir;
  const std::string blocked = dir.file("in-the-way/noise.ini");
  ASSERT_TRUE(fsx::writeAll(dir.file("in-the-way"), "a file, not a folder"));
  KvFile file("noise", 1);
  file.setBool("enabled", true);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(file.save(blocked).ok());
  EXPECT_EQ(directSaves().failsInRow(blocked), 3);
  EXPECT_EQ(logger.lines.size(), 1u);

  const std::string good = dir.file("noise.ini");
  ASSERT_TRUE(file.save(good).ok());
  EXPECT_EQ(directSaves().failsInRow(good), 0);
  EXPECT_EQ(logger.lines.size(), 1u);  // a first good save is nothing to say

  const std::string later = dir.file("later.ini");
  KvFile newer("noise", 1);
  ASSERT_TRUE(fsx::writeAll(later, "# vl-noise 9\n"));
  ASSERT_TRUE(newer.load(later).ok());
  EXPECT_FALSE(newer.save(later).ok());
  EXPECT_EQ(directSaves().failsInRow(later), 0);

  ASSERT_TRUE(fsx::removeFile(dir.file("in-the-way")));
  ASSERT_TRUE(file.save(blocked).ok());
  EXPECT_EQ(directSaves().failsInRow(blocked), 0);
  ASSERT_EQ(logger.lines.size(), 2u);
  EXPECT_EQ(logger.lines[1].detail, "noise.ini is saved again");
}

}  // namespace
}  // namespace vl
