/*
 * Counts failed saves in a row for each path and reports only the changes between working and
 * failing. A report goes to standard error and, with an error code derived from errno, to the log.
 * The counts are shared between threads behind one mutex, while the reports need no lock.
 */
#include "core/save_health.h"

#include <errno.h>

#include <cstdio>

#include "core/data_file.h"
#include "core/errors.h"

namespace vl {

namespace {

ErrCode codeFor(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT: return ErrCode::DiskFull;
    case EACCES:
    case EPERM:
    case EROFS: return ErrCode::AccessDenied;
    default: return ErrCode::WriteFailed;
  }
}

// One whole line per call, so lines from two threads never interleave.
void tellStderr(const std::string& text) {
  const std::string line = "velmora: " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

std::string savedFileName(const std::string& path) {
  // Both separators are accepted: "data/may.ini" and "data\may.ini" give "may.ini".
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void reportSaveFailing(const std::string& path, int error, Logger* logger) {
  std::string text = savedFileName(path) + " could not be saved";
  if (error != 0) text += " (" + fileErrorText(error) + ")";
  text += "; later saves keep trying";
  tellStderr(text);
  logFileNote(path, codeFor(error), text, logger);
}

void reportSaveWorking(const std::string& path, Logger* logger) {
  const std::string text = savedFileName(path) + " is saved again";
  tellStderr(text);
  logFileNote(path, ErrCode::Ok, text, logger);
}

void SaveHealth::note(const std::string& path, bool ok, int error) {
  bool started = false;
  bool ended = false;
  {
    std::lock_guard<std::mutex> lock(m_);
    // A path seen for the first time gets a count of 0, so a first good save reports nothing.
    int& inRow = inRow_[path];
    if (ok) {
      ended = inRow > 0;
      inRow = 0;
    } else {
      // Fail, fail, good moves the count 0, 1, 2, 0: only the first failure sets started and only
      // the good save sets ended.
      started = inRow == 0;
      ++inRow;
    }
  }
  if (started) reportSaveFailing(path, error);
  if (ended) reportSaveWorking(path);
}

int SaveHealth::failsInRow(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_);
  // A lookup with find adds no entry for an unknown path.
  auto it = inRow_.find(path);
  return it == inRow_.end() ? 0 : it->second;
}

std::vector<std::string> SaveHealth::failing(int atLeast) const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<std::string> names;
  for (const auto& entry : inRow_) {
    // Paths that work again stay in the map with count 0, so atLeast must be 1 or more to name
    // only failing files.
    if (entry.second >= atLeast) names.push_back(savedFileName(entry.first));
  }
  return names;
}

SaveHealth& directSaves() {
  static SaveHealth health;
  return health;
}

}  // namespace vl
