#pragma once
// Saving never stops in silence. The saves of each file are watched as
// streaks: the first failure of a streak and the save that ends it each give
// one line on standard error and one record in the diagnostic log, never one
// per write. While a file's last few saves have all failed, the window says
// that saving fails.

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vl {

class Logger;

// Failed saves in a row after which the window says that saving fails.
constexpr int kSaveFailsShown = 3;

// The two moments worth a line. `error` is the errno of the failed call, 0
// when unknown. Null logger: the process-wide one.
void reportSaveFailing(const std::string& path, int error, Logger* logger = nullptr);
void reportSaveWorking(const std::string& path, Logger* logger = nullptr);

// The file's name without its folder, as the window and the log show it.
std::string savedFileName(const std::string& path);

// Streaks of failed saves per path. Thread-safe; reports outside its lock.
class SaveHealth {
 public:
  // Records one save of `path` and reports a streak's start or end.
  void note(const std::string& path, bool ok, int error = 0);
  // Failed saves of `path` since its last good one.
  int failsInRow(const std::string& path) const;
  // Names of the files whose last `atLeast` saves failed, in path order.
  std::vector<std::string> failing(int atLeast = kSaveFailsShown) const;

 private:
  mutable std::mutex m_;
  std::map<std::string, int> inRow_;
};

// Saves made outside the background writer: the GUI thread's small settings
// files and the start-up migration's.
SaveHealth& directSaves();

}  // namespace vl
