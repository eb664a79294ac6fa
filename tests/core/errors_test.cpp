/*
 * Pins down the error types: the name behind each code from 0 to 23, the cleaning of a detail
 * text, and the rules for a failed Status. The name tests cast plain integers, which lets them
 * probe values past the table as well. A Status failure can start from a code and text or from a
 * ready-made Err, and neither route may end up carrying Ok.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace vl {
namespace {

TEST(ErrCodeName, EveryCodeHasItsFixedName) {
  const char* names[] = {"Ok",           "FileNotFound",   "AccessDenied",  "DiskFull",
                         "WriteFailed",  "ReadFailed",     "FileTooLarge",  "FormatBad",
                         "FormatNewer",  "FormatTailDamaged", "NetDisabled", "NetUnreachable",
                         "NetTimeout",   "NetTls",         "NetHttpStatus", "ReplyTooLarge",
                         "ReplyBadJson", "ReplyBadField",  "ReplyHostNotAllowed", "OsApiFailed",
                         "OsApiMissing", "NotSupportedHere", "Cancelled",   "Internal"};
  // The loop index is the numeric code, so an enumerator inserted in the middle shifts the later
  // names and fails here.
  for (int i = 0; i < 24; ++i) {
    EXPECT_STREQ(errCodeName(static_cast<ErrCode>(i)), names[i]) << "code " << i;
  }
  EXPECT_EQ(static_cast<int>(ErrCode::FormatNewer), 8);
  EXPECT_EQ(static_cast<int>(ErrCode::ReplyHostNotAllowed), 18);
}

TEST(ErrCodeName, ValuesAboveTheTableAreInternal) {
  for (int v : {24, 25, 100, 65535}) {
    EXPECT_STREQ(errCodeName(static_cast<ErrCode>(v)), "Internal") << v;
  }
}

TEST(MakeErr, KeepsOnlyPrintableAsciiAndCutsAt120) {
  struct Case {
    std::string in;
    std::string want;
  } cases[] = {
      {"may", "may"},
      {"\xc3\xa9", "??"},  // each byte of a multi-byte character
      {"a\tb\nc\x7f" "d", "a?b?c?d"},
      {std::string("x\0y", 3), "x?y"},
      {" ~", " ~"},
      {std::string(200, 'k'), std::string(120, 'k')},
      {std::string(119, 'k') + "\xc3\xa9", std::string(119, 'k') + "?"},
      {"", ""},
  };
  // The limit counts bytes, and a replaced byte takes one: 119 k's plus a two-byte character make
  // 121, so one '?' survives.
  for (const Case& c : cases) {
    Err e = makeErr(ErrCode::FileTooLarge, c.in);
    EXPECT_EQ(e.code, ErrCode::FileTooLarge);
    EXPECT_EQ(e.detail, c.want);
  }
}

TEST(Status, DefaultIsSuccess) {
  Status s;
  EXPECT_TRUE(s.ok());
  EXPECT_FALSE(s.failed);
  EXPECT_EQ(s.err.code, ErrCode::Ok);
  EXPECT_TRUE(s.err.detail.empty());
  EXPECT_TRUE(Status::success().ok());
}

TEST(Status, FailedNeverCarriesOk) {
  Status a = Status::fail(ErrCode::Ok, "x");
  EXPECT_TRUE(a.failed);
  EXPECT_EQ(a.code(), ErrCode::Internal);
  Status b = Status::fail(Err{ErrCode::Ok, "y"});
  EXPECT_EQ(b.code(), ErrCode::Internal);
  EXPECT_EQ(b.err.detail, "y");
}

TEST(Status, FailFromErrSanitisesAHandBuiltDetail) {
  Status s = Status::fail(Err{ErrCode::ReadFailed, "t\xe1\xba\xa1m\n" + std::string(300, 'z')});
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.code(), ErrCode::ReadFailed);
  EXPECT_EQ(s.err.detail.size(), 120u);
  // Three bytes of one character become three '?' and the newline a fourth; after these six, 114
  // of the 300 z's fit.
  EXPECT_EQ(s.err.detail.substr(0, 6), "t???m?");
}

}  // namespace
}  // namespace vl
