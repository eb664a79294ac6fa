#pragma once
// Failures are values: a fixed table of error codes, an error with a short
// printable detail, and the result type of file operations.

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {

enum class ErrCode : std::uint16_t {
  Ok = 0,
  FileNotFound = 1,
  AccessDenied = 2,
  DiskFull = 3,
  WriteFailed = 4,
  ReadFailed = 5,
  FileTooLarge = 6,
  FormatBad = 7,
  FormatNewer = 8,
  FormatTailDamaged = 9,
  NetDisabled = 10,
  NetUnreachable = 11,
  NetTimeout = 12,
  NetTls = 13,
  NetHttpStatus = 14,
  ReplyTooLarge = 15,
  ReplyBadJson = 16,
  ReplyBadField = 17,
  ReplyHostNotAllowed = 18,
  OsApiFailed = 19,
  OsApiMissing = 20,
  NotSupportedHere = 21,
  Cancelled = 22,
  Internal = 23,
};

// The fixed name of a code ("Ok", "FileNotFound", ...); any value above 23
// yields "Internal". Never null.
const char* errCodeName(ErrCode code);

// Longest detail an error keeps.
constexpr std::size_t kErrDetailMax = 120;

struct Err {
  ErrCode code = ErrCode::Ok;
  std::string detail;  // printable ASCII only, at most kErrDetailMax characters
};

// Copies the detail keeping bytes 32..126; every other byte (controls, each
// byte of a multi-byte character) becomes '?'; cut at 120 characters.
Err makeErr(ErrCode code, std::string_view detail);

// Result of a file operation. Default-constructed it is a success
// (failed false, code Ok, empty detail). A failed status never carries Ok.
struct Status {
  bool failed = false;
  Err err;

  bool ok() const { return !failed; }
  ErrCode code() const { return err.code; }

  static Status success() { return Status{}; }
  // The detail goes through makeErr; code Ok is stored as Internal.
  static Status fail(ErrCode code, std::string_view detail = {});
  static Status fail(const Err& e);
};

}  // namespace vl
