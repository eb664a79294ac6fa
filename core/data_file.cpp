/*
 * Turns one attempt to read a data file into a state that tells the caller whether it may write
 * that file afterwards. loadDataFile maps the read status to that state, and for an oversized file
 * it may first go through setAsideDataFile. Problems that get reported end in logFileNote, which
 * picks a logger and sends one warning. The only state kept between calls is the mutex-guarded set
 * of component names.
 */
#include "core/data_file.h"

#include <errno.h>

#include <memory>
#include <mutex>
#include <set>

#include "core/clock.h"
#include "core/file_log.h"
#include "core/fsx.h"
#include "core/log.h"
#include "core/numfmt.h"

namespace vl {

namespace {

std::string baseName(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Log records carry their component as constant text, and the file log
// folds records by code and component: each file name gets one lasting
// copy, so two files in trouble in the same minute never fold together.
const char* componentFor(const std::string& name) {
  // Nodes of a std::set stay put when others are inserted and nothing is erased here, so a
  // returned pointer stays valid after the lock is released. A repeated name yields the pointer of
  // its first copy.
  static std::mutex m;
  static std::set<std::string> names;
  std::lock_guard<std::mutex> lock(m);
  return names.insert(name).first->c_str();
}

}  // namespace

void logFileNote(const std::string& path, ErrCode code, const std::string& detail, Logger* logger) {
  // A share of the process-wide logger keeps it alive while a thread that
  // outlives the entry (the writer of an abandoned sampler) logs through it.
  std::shared_ptr<Logger> held;
  // The caller's logger comes first, then the shared process-wide one, then the plain global
  // pointer; with none of them the note is dropped.
  Logger* sink = logger;
  if (sink == nullptr) {
    held = sharedGlobalLogger();
    sink = held ? held.get() : globalLogger();
  }
  if (sink == nullptr) return;
  LogLine line;
  line.time = systemClock().nowUnix();
  line.level = LogLevel::Warn;
  line.code = code;
  line.component = componentFor(baseName(path));
  line.detail = detail;
  sink->log(line);
}

std::string fileErrorText(int error) {
  switch (error) {
    case EACCES: return "permission denied";
    case EPERM: return "not permitted";
    case EIO: return "I/O error";
    case ELOOP: return "too many symbolic links";
    case ENAMETOOLONG: return "name too long";
    case EMFILE:
    case ENFILE: return "too many open files";
    case ENOMEM: return "out of memory";
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST: return "a folder is in the way";
    case EROFS: return "read-only file system";
    case ENOSPC: return "no space left";
    case ENOTDIR: return "a file is in the way";
    case ENOENT: return "no such file or folder";
    case EBUSY: return "busy";
    default: return "error " + fmtInt(error);
  }
}

void reportKeptFile(const std::string& path, ErrCode why, const std::string& reason, Logger* logger) {
  logFileNote(path, why, baseName(path) + " could not be read (" + reason + "); kept as it is, not written this run",
          logger);
}

bool setAsideDataFile(const std::string& path, ErrCode why, Logger* logger) {
  const std::string name = baseName(path);
  if (!fsx::setAside(path)) {
    logFileNote(path, why, name + " could not be set aside (" + fileErrorText(errno) + "); kept as it is, not written this run",
            logger);
    return false;
  }
  logFileNote(path, why, name + " set aside as " + name + ".bad; a fresh one is written", logger);
  return true;
}

DataFile loadDataFile(const std::string& path, std::size_t maxBytes, Logger* logger, bool setAsideTooLarge) {
  DataFile f;
  const fsx::ReadResult r = fsx::readLimited(path, maxBytes, f.bytes);
  switch (r.status) {
    case fsx::ReadStatus::Ok:
      f.state = DataFile::Read;
      break;
    case fsx::ReadStatus::Missing:
      f.state = DataFile::Missing;
      break;
    case fsx::ReadStatus::TooLarge:
      // With the flag false the && stops before the file is touched or logged. A 2 MiB pin.csv,
      // over its 1 MiB limit, thus comes back Unreadable to History::loadData, while loadForWrite
      // gets SetAside and starts fresh. A failed move also lands in the else branch;
      // setAsideDataFile has already logged it, so no second report is made here.
      if (setAsideTooLarge && setAsideDataFile(path, ErrCode::FileTooLarge, logger)) {
        f.state = DataFile::SetAside;
      } else {
        f.state = DataFile::Unreadable;
        f.why = ErrCode::FileTooLarge;
      }
      break;
    case fsx::ReadStatus::NotRegular:
      f.state = DataFile::Unreadable;
      f.why = ErrCode::ReadFailed;
      reportKeptFile(path, f.why, "not a regular file", logger);
      break;
    case fsx::ReadStatus::Failed:
      f.state = DataFile::Unreadable;
      // Only the two permission errors become AccessDenied; EIO, for example, gives ReadFailed.
      f.why = r.error == EACCES || r.error == EPERM ? ErrCode::AccessDenied : ErrCode::ReadFailed;
      reportKeptFile(path, f.why, fileErrorText(r.error), logger);
      break;
  }
  return f;
}

}  // namespace vl
