#pragma once
// The diagnostic file log: one line per record in "chan-doan.log" with one
// rotated backup, bursts of one kind folded into a summary line, and every
// detail scrubbed of personal paths and addresses before it is written.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "core/clock.h"
#include "core/log.h"

namespace vl {

struct FileLoggerOptions {
  std::string folder;
  std::string homeDir;
  std::string dataDir;
  std::int64_t maxBytes = 1024 * 1024;  // rotate at this size
  std::int32_t repeatWindowSec = 60;    // folding window
  bool keepInfo = false;                // write Info records too
};

class FileLogger final : public Logger {
 public:
  struct Pending {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int32_t count = 0;
    LogLevel level = LogLevel::Info;
  };

  explicit FileLogger(const FileLoggerOptions& options);
  ~FileLogger() override;
  FileLogger(const FileLogger&) = delete;
  FileLogger& operator=(const FileLogger&) = delete;

  void log(const LogLine& line) override;
  // Writes the summary of every folded burst not yet written.
  void flush();

  std::string path() const;        // folder + "chan-doan.log"
  std::string backupPath() const;  // folder + "chan-doan.1.log"

 private:
  void writeLine(const std::string& line);

  FileLoggerOptions opts_;
  std::mutex mutex_;
  std::map<std::string, Pending> pending_;
};

constexpr const char kLogFileName[] = "chan-doan.log";
constexpr const char kLogBackupName[] = "chan-doan.1.log";
constexpr std::size_t kLogDetailMax = 120;

// Data folder -> "%DATA%", home -> "~", any user folder -> "~", words with
// an at sign -> "<redacted>", then at most 120 printable ASCII bytes.
std::string scrubDetail(const std::string& text, const std::string& homeDir,
                        const std::string& dataDir);
// Replaces each whole-path occurrence of `folder` (either separator, ASCII
// case ignored) by `token`.
std::string replacePathToken(const std::string& text, const std::string& folder,
                             const std::string& token);

// One process-wide logger, null at start; set once before use.
void setGlobalLogger(Logger* logger);
Logger* globalLogger();
// The same logger held as a shared owner, for threads that may outlive the
// code that set it (an abandoned sampling thread). Sharing one also sets the
// plain pointer; null clears both. sharedGlobalLogger() is null while the
// plain pointer was set some other way.
void shareGlobalLogger(std::shared_ptr<Logger> logger);
std::shared_ptr<Logger> sharedGlobalLogger();

// Reports a failed internal check to the process-wide logger, stamped with
// the clock's time when one is given (else time 0).
void logCheckFailed(const std::string& file, int line, const Clock* clock = nullptr);

}  // namespace vl
