// The one path every loader takes: what it finds, what it sets aside or
// keeps, and the line each of those leaves in the diagnostic log.
#include "core/data_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/file_log.h"
#include "core/fsx.h"
#include "support/bad_files.h"
#include "support/files.h"
#include "support/temp_dir.h"

namespace vl {
namespace {

using test::slurp;
using test::TempDir;

struct LogFixture : ::testing::Test {
  TempDir dir;
  std::string data = dir.file("data");
  std::shared_ptr<FileLogger> log;
  void SetUp() override {
    ASSERT_TRUE(fsx::makeDirs(data));
    FileLoggerOptions o;
    o.folder = data;
    o.homeDir = dir.path();
    o.dataDir = data;
    log = std::make_shared<FileLogger>(o);
    // With no logger given, the loaders write to the process-wide one.
    shareGlobalLogger(log);
  }
  void TearDown() override { shareGlobalLogger(nullptr); }
  std::string logText() const { return slurp(log->path()); }
};

TEST_F(LogFixture, WhatALoadFindsAndTheLineItLeaves) {
  const std::string ok = fsx::join(data, "noise.csv");
  ASSERT_TRUE(fsx::writeAll(ok, "1,2,3,4\n"));
  DataFile f = loadDataFile(ok, 100, nullptr);
  EXPECT_EQ(f.state, DataFile::Read);
  EXPECT_EQ(f.bytes, "1,2,3,4\n");
  EXPECT_EQ(loadDataFile(fsx::join(data, "missing.csv"), 100, nullptr).state, DataFile::Missing);

  const std::string big = fsx::join(data, "pin.csv");
  ASSERT_TRUE(fsx::writeAll(big, std::string(101, 'x')));
  // A reader that is not the file's writer leaves it alone, silently.
  f = loadDataFile(big, 100, nullptr, false);
  EXPECT_EQ(f.state, DataFile::Unreadable);
  EXPECT_EQ(f.why, ErrCode::FileTooLarge);
  EXPECT_TRUE(fsx::exists(big));
  EXPECT_FALSE(fsx::exists(log->path()));
  f = loadDataFile(big, 100, nullptr);
  EXPECT_EQ(f.state, DataFile::SetAside);
  EXPECT_EQ(slurp(big + ".bad"), std::string(101, 'x'));

  const std::string pipe = fsx::join(data, "may.ini");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  f = loadDataFile(pipe, 100, nullptr);
  EXPECT_EQ(f.state, DataFile::Unreadable);
  EXPECT_EQ(f.why, ErrCode::ReadFailed);

  // Two files in trouble within a minute are two whole lines, never folded
  // into one summary; paths never reach the log.
  const std::string text = logText();
  EXPECT_NE(text.find(" W FileTooLarge pin.csv pin.csv set aside as pin.csv.bad; a fresh one is written\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" W ReadFailed may.ini may.ini could not be read (not a regular file); kept as it is, "
                      "not written this run\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find(dir.path()), std::string::npos) << text;
}

TEST_F(LogFixture, ACopyAsideThatCannotBeMadeKeepsTheFile) {
  const std::string p = fsx::join(data, "alerts.ini");
  ASSERT_TRUE(fsx::writeAll(p, "garbage"));
  ASSERT_TRUE(fsx::makeDirs(p + ".bad/in-the-way"));
  EXPECT_FALSE(setAsideDataFile(p, ErrCode::FormatBad, nullptr));
  EXPECT_EQ(slurp(p), "garbage");
  EXPECT_NE(logText().find("alerts.ini could not be set aside (a folder is in the way); kept as it is"),
            std::string::npos)
      << logText();
}

TEST_F(LogFixture, NoPermissionIsAccessDenied) {
  const std::string p = fsx::join(data, "cau-hinh.ini");
  std::string skip;
  if (!test::placeUnreadable(test::Unreadable::NoPermission, p, "lang=en\n", skip)) {
    GTEST_SKIP() << skip;
  }
  DataFile f = loadDataFile(p, 100, nullptr);
  test::restoreAccess(p);
  EXPECT_EQ(f.state, DataFile::Unreadable);
  EXPECT_EQ(f.why, ErrCode::AccessDenied);
  EXPECT_NE(logText().find("AccessDenied cau-hinh.ini cau-hinh.ini could not be read (permission denied)"),
            std::string::npos)
      << logText();
}

}  // namespace
}  // namespace vl
