#pragma once
// How every loader treats the data file it reads. A file whose content is
// the problem (over its size limit, or holding what a rewrite would drop) is
// moved aside to "<name>.bad", replacing an older one, so a fresh file can
// be written and nothing is lost. A file that exists but cannot be read
// (permission, I/O error, or a folder, pipe or device in its place) is kept
// untouched and must not be written for the rest of the run. Either way a
// line goes to the diagnostic log, so saving never stops in silence.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/errors.h"

namespace vl {

class Logger;

struct DataFile {
  enum State : std::uint8_t {
    Missing,     // no file: start fresh
    Read,        // `bytes` holds the whole content
    SetAside,    // over the limit: now at "<name>.bad"; start fresh
    Unreadable,  // kept as it is; do not write it this run
  };
  State state = Missing;
  std::string bytes;
  ErrCode why = ErrCode::Ok;  // Unreadable: AccessDenied, ReadFailed or FileTooLarge
};

// Reads a data file with fsx::readLimited; a file that cannot be read is
// reported. A file over maxBytes is set aside when `setAsideTooLarge` holds
// (the loader is the file's writer), else it is left as it is and comes
// back Unreadable with FileTooLarge, unlogged. Null logger: the
// process-wide one.
DataFile loadDataFile(const std::string& path, std::size_t maxBytes, Logger* logger,
                      bool setAsideTooLarge = true);

// For a file read whole whose next rewrite would drop part of it: moves it
// aside and logs why. False when it could not be moved; that is logged as a
// file kept and not written this run.
bool setAsideDataFile(const std::string& path, ErrCode why, Logger* logger);

// Logs that the file is kept untouched and not written this run.
void reportKeptFile(const std::string& path, ErrCode why, const std::string& reason, Logger* logger);

// One warning about a file, with the file's name as its component so that
// two files in trouble never fold together in the log. Null logger: the
// process-wide one.
void logFileNote(const std::string& path, ErrCode code, const std::string& detail, Logger* logger);

// A short fixed text for the errno of a failed file operation ("permission
// denied", "I/O error", ...), never localised.
std::string fileErrorText(int error);

}  // namespace vl
