/*
 * Maps error codes to fixed names and builds error values whose detail is short printable ASCII.
 * Both forms of Status::fail end in makeErr, so a failed status gets the same treatment whichever
 * is called.
 */
#include "core/errors.h"

namespace vl {

namespace {
// The position is the numeric code, so index 5 must be "ReadFailed". The assertion below checks
// only the count and would not notice two swapped names.
constexpr const char* kNames[] = {
    "Ok",           "FileNotFound",      "AccessDenied",  "DiskFull",
    "WriteFailed",  "ReadFailed",        "FileTooLarge",  "FormatBad",
    "FormatNewer",  "FormatTailDamaged", "NetDisabled",   "NetUnreachable",
    "NetTimeout",   "NetTls",            "NetHttpStatus", "ReplyTooLarge",
    "ReplyBadJson", "ReplyBadField",     "ReplyHostNotAllowed", "OsApiFailed",
    "OsApiMissing", "NotSupportedHere",  "Cancelled",     "Internal",
};
constexpr std::size_t kNameCount = sizeof(kNames) / sizeof(kNames[0]);
static_assert(kNameCount == static_cast<std::size_t>(ErrCode::Internal) + 1, "one name per code");
}  // namespace

const char* errCodeName(ErrCode code) {
  auto i = static_cast<std::size_t>(code);
  return i < kNameCount ? kNames[i] : "Internal";
}

Err makeErr(ErrCode code, std::string_view detail) {
  Err e;
  e.code = code;
  std::size_t n = detail.size() < kErrDetailMax ? detail.size() : kErrDetailMax;
  e.detail.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    auto c = static_cast<unsigned char>(detail[i]);
    e.detail.push_back(c >= 32 && c <= 126 ? static_cast<char>(c) : '?');
  }
  return e;
}

Status Status::fail(ErrCode code, std::string_view detail) {
  Status s;
  s.failed = true;
  s.err = makeErr(code == ErrCode::Ok ? ErrCode::Internal : code, detail);
  return s;
}

// Filtering a detail that makeErr already produced changes nothing; one filled in by hand gets cut
// and filtered here.
Status Status::fail(const Err& e) { return fail(e.code, e.detail); }

}  // namespace vl
