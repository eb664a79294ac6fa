#pragma once
// The read-only disk check, run as a child process one task at a time, and
// the maintenance log "maintenance.log": one appended line per finished,
// failed or cancelled task and per memory trim.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>

class QProcess;

namespace vl {

enum class MaintKind : int { Check = 0, Optimize = 1, Memory = 2 };

enum class MaintResult : int { Ok = 0, Issues = 1, Done = 2, Failed = 3, Cancelled = 4 };

// One log record. `at` is unix seconds (above 0 when valid); `value` is the
// megabytes a memory trim gave back, 0 otherwise, never negative.
struct MaintEntry {
  qint64 at = 0;
  MaintKind kind = MaintKind::Check;
  MaintResult result = MaintResult::Ok;
  qint64 value = 0;
};

// Memory available before and after a trim, in bytes.
struct MemTrimResult {
  bool ok = false;
  qint64 before = 0;
  qint64 after = 0;
};

// A tool to run: a fixed program path and its arguments (never a shell).
struct ToolCommand {
  QString program;
  QStringList arguments;
};

class Maintenance : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxEntries = 50;
  // Tens of thousands of records; a larger log is set aside unread.
  static constexpr std::size_t kMaxLogBytes = 1024u * 1024u;

  struct Options {
    ToolCommand check;  // the read-only disk check
    QString logPath;    // empty: dataDir() + "/maintenance.log"
  };
  // The program's own table: the system disk utility verifying "/".
  static Options defaults();

  explicit Maintenance(QObject* parent = nullptr);
  Maintenance(Options options, QObject* parent = nullptr);
  ~Maintenance() override;

  // Reloads `entries` from the log: the newest 50 valid lines, newest first.
  // A log over kMaxLogBytes is moved to "<log>.bad" and the history starts
  // empty; one that cannot be read sets `logUnreadable`.
  void load();
  // Only the disk check can run here.
  static bool supported(MaintKind kind);
  // Starts a Check when nothing runs; anything else is ignored.
  void start(MaintKind kind);
  // Kills the running task and records it as Cancelled.
  void cancel();
  // Puts the record first in `entries` and appends its line to the log,
  // unless the last load could not read the log (then in memory only).
  void append(const MaintEntry& entry);
  // Newest record of `kind` that was not cancelled; false (out untouched)
  // when there is none.
  bool lastOf(MaintKind kind, MaintEntry& out) const;
  // Records a memory trim that gave back `megabytes` (negative counts as 0).
  void recordMemory(long long megabytes);
  // Ends the running task with `result`.
  void finish(MaintResult result);

  const QString& logPath() const { return logPath_; }

 signals:
  // Percent done; -1 means busy without a percentage.
  void progress(int percent);
  // The running state or the records changed.
  void changed();

 public:
  QProcess* proc = nullptr;   // the running check; null when none
  QList<MaintEntry> entries;  // newest first, at most 50
  MaintKind current = MaintKind::Check;
  bool running = false;
  // The last load found the log but could not read it; nothing is written
  // to it until a load succeeds.
  bool logUnreadable = false;

 private:
  void onProcessFinished(QProcess* p, int exitCode, bool crashed);
  void onProcessFailedToStart(QProcess* p);
  void endTask(MaintResult result);

  ToolCommand check_;
  QString logPath_;
};

// "at|kind|result", plus "|value" for memory records; no line feed.
QString encodeEntry(const MaintEntry& entry);
// True and `out` filled only for a valid line.
bool decodeEntry(const QString& line, MaintEntry& out);

// Result of the disk check from its exit code and output.
MaintResult parseDiskutilVerify(int exitCode, const QString& output);
// Result (as int) of a tool run by its exit code.
int parseWindowsExit(MaintKind kind, int exitCode);
// Number of the last "EXITCODE=<n>" in the text; -1 when none.
int parseExitMarker(const QString& text);
// Largest "<n> percent" / "<n>%" of at most 100; -1 when none.
int parsePercent(const QString& text);

// Nearest whole MiB, halves up; 0 for 0 or less.
long long bytesToMb(long long bytes);
bool memTrimSupported();
MemTrimResult trimMemoryNow();

}  // namespace vl
