/*
 * Writes scrubbed diagnostic records to a size-limited file and holds the process-wide logger. The
 * first record of a code and component is written at once; repeats within the window are only
 * counted, and the count is written when a later record opens a new window or on flush. One mutex
 * per FileLogger covers both the pending counts and the file writes. The global logger is an
 * atomic pointer, optionally backed by a shared owner under a separate mutex.
 */
#include "core/file_log.h"

#include <atomic>

#include "core/errors.h"
#include "core/fsx.h"
#include "core/numfmt.h"

namespace vl {

namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameByte(char a, char b) {
  if (isSep(a) && isSep(b)) return true;
  return lower(a) == lower(b);
}

// Case-insensitive ASCII compare of text[at, at + word.size()) with word.
bool wordAt(const std::string& text, std::size_t at, const char* word) {
  std::size_t i = 0;
  for (; word[i] != '\0'; ++i) {
    // Only the text is lowered, so `word` must be given in lower case.
    if (at + i >= text.size() || lower(text[at + i]) != word[i]) return false;
  }
  return true;
}

// Turns "/Users/<name>" and "/home/<name>" (with a drive letter before it
// when present) into "~", leaving the rest of the path.
std::string replaceUserFolders(const std::string& t) {
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    // The word must start a path component, so "superusers/x" is left alone.
    const bool boundary = i == 0 || t[i - 1] == ' ' || isSep(t[i - 1]);
    std::size_t wlen = 0;
    if (boundary) {
      if (wordAt(t, i, "users")) wlen = 5;
      else if (wordAt(t, i, "home")) wlen = 4;
    }
    if (wlen > 0 && i + wlen < t.size() && isSep(t[i + wlen])) {
      std::size_t nameStart = i + wlen + 1;
      std::size_t nameEnd = nameStart;
      while (nameEnd < t.size() && !isSep(t[nameEnd]) && t[nameEnd] != ' ') ++nameEnd;
      if (nameEnd > nameStart) {
        // The span starts at the component's leading separator, and at a
        // drive letter with ':' before that.
        std::size_t cut = out.size();
        // In "open C:\Users\me\x.txt" the output so far is "open C:\"; dropping the separator and
        // then "C:" leaves "open ", and the result is "open ~\x.txt".
        if (i > 0 && isSep(t[i - 1]) && cut > 0) {
          --cut;
          if (cut >= 2 && out[cut - 1] == ':' && isAlpha(out[cut - 2])) cut -= 2;
        }
        out.resize(cut);
        out += '~';
        i = nameEnd;
        continue;
      }
    }
    out += t[i];
    ++i;
  }
  return out;
}

std::string redactAddresses(const std::string& t) {
  std::string out;
  std::size_t i = 0;
  while (i < t.size()) {
    if (t[i] == ' ') {
      out += ' ';
      ++i;
      continue;
    }
    std::size_t end = t.find(' ', i);
    if (end == std::string::npos) end = t.size();
    const std::string word = t.substr(i, end - i);
    // The whole word goes, attached punctuation included: "to a@b, ok" becomes "to <redacted> ok".
    out += word.find('@') != std::string::npos ? std::string("<redacted>") : word;
    i = end;
  }
  return out;
}

std::string printable(const std::string& t) {
  std::string out;
  for (char ch : t) {
    if (out.size() >= kLogDetailMax) break;
    const unsigned char c = static_cast<unsigned char>(ch);
    // Line breaks become spaces too, which keeps a record on one line.
    if (c < 32) out += ' ';
    else if (c >= 127) out += '?';
    else out += ch;
  }
  return out;
}

std::atomic<Logger*> gLogger{nullptr};
std::mutex gSharedMutex;
std::shared_ptr<Logger> gShared;

}  // namespace

std::string replacePathToken(const std::string& text, const std::string& folder,
                             const std::string& token) {
  std::string f = folder;
  while (f.size() > 1 && isSep(f.back())) f.pop_back();
  // An empty folder would match at a space without advancing and loop forever, and a lone "/"
  // would match bare separators.
  if (f.size() <= 1) return text;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool match = i + f.size() <= text.size();
    for (std::size_t k = 0; match && k < f.size(); ++k) {
      if (!sameByte(text[i + k], f[k])) match = false;
    }
    if (match) {
      const std::size_t end = i + f.size();
      // The match must end at a component boundary: "/srv/app" matches in "/srv/app/x" but not in
      // "/srv/application".
      if (end == text.size() || text[end] == ' ' || isSep(text[end])) {
        out += token;
        i = end;
        continue;
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

std::string scrubDetail(const std::string& text, const std::string& homeDir,
                        const std::string& dataDir) {
  // The data folder goes first because it can lie inside the home folder; replacing home first
  // would change the prefix this search needs. The cut to length comes last, so it cannot split a
  // path or address before it is recognised.
  std::string t = replacePathToken(text, dataDir, "%DATA%");
  t = replacePathToken(t, homeDir, "~");
  t = replaceUserFolders(t);
  t = redactAddresses(t);
  return printable(t);
}

FileLogger::FileLogger(const FileLoggerOptions& options) : opts_(options) {
  fsx::makeDirs(opts_.folder);
}

FileLogger::~FileLogger() { flush(); }

std::string FileLogger::path() const { return fsx::join(opts_.folder, kLogFileName); }

std::string FileLogger::backupPath() const { return fsx::join(opts_.folder, kLogBackupName); }

// Callers hold mutex_. The size is checked before the append, so the file can pass maxBytes by
// part of a line; a missing file reports -1 and is not rotated.
void FileLogger::writeLine(const std::string& line) {
  const std::string p = path();
  if (fsx::fileSize(p) >= opts_.maxBytes) fsx::rotateFile(p, backupPath());
  fsx::appendLine(p, line, false);
}

namespace {

// The count leaves out the burst's first record, which has its own line, and the time is that of
// the last repeat.
std::string summaryLine(const std::string& key, const FileLogger::Pending& p) {
  return isoUtc(p.last) + " " + logLevelLetter(p.level) + " " + key + " x" + fmtInt(p.count);
}

}  // namespace

void FileLogger::log(const LogLine& rec) {
  if (rec.level == LogLevel::Info && !opts_.keepInfo) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // Detail is not part of the key, so records differing only in detail fold together and only the
  // first detail is written.
  const std::string key = std::string(errCodeName(rec.code)) + " " +
                          scrubDetail(rec.component != nullptr ? rec.component : "", "", "");
  auto it = pending_.find(key);
  if (it != pending_.end()) {
    Pending& p = it->second;
    // The window runs from the first record, not the latest, so a steady fault still gets a line
    // per window. With 60 s and a first record at 100, 159 is folded and 160 starts anew. A clock
    // set back also starts a new window.
    if (rec.time - p.first < opts_.repeatWindowSec && rec.time >= p.first) {
      ++p.count;
      p.last = rec.time;
      return;
    }
    if (p.count > 0) writeLine(summaryLine(key, p));
  }
  Pending& p = pending_[key];
  p.first = rec.time;
  p.last = rec.time;
  p.count = 0;
  p.level = rec.level;
  const std::string detail = scrubDetail(rec.detail, opts_.homeDir, opts_.dataDir);
  std::string line = isoUtc(rec.time) + " " + logLevelLetter(rec.level) + " " + key;
  if (!detail.empty()) line += " " + detail;
  writeLine(line);
}

void FileLogger::flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& kv : pending_) {
    if (kv.second.count > 0) {
      writeLine(summaryLine(kv.first, kv.second));
      // The entry itself stays, so repeats in the same window keep folding, and a second flush
      // does not write the same count again.
      kv.second.count = 0;
    }
  }
}

// Takes no ownership: the logger must outlive its use through this pointer.
void setGlobalLogger(Logger* logger) { gLogger.store(logger); }

Logger* globalLogger() { return gLogger.load(); }

void shareGlobalLogger(std::shared_ptr<Logger> logger) {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  gShared = std::move(logger);
  gLogger.store(gShared.get());
}

std::shared_ptr<Logger> sharedGlobalLogger() {
  std::lock_guard<std::mutex> lock(gSharedMutex);
  // A plain setGlobalLogger leaves gShared as it was; comparing the pointers keeps that older
  // owner from being handed out.
  return gShared && gShared.get() == gLogger.load() ? gShared : nullptr;
}

void logCheckFailed(const std::string& file, int line, const Clock* clock) {
  Logger* logger = globalLogger();
  if (logger == nullptr) return;
  std::size_t cut = file.find_last_of("/\\");
  const std::string base = cut == std::string::npos ? file : file.substr(cut + 1);
  LogLine rec;
  rec.time = clock != nullptr ? clock->nowUnix() : 0;
  rec.level = LogLevel::Error;
  rec.code = ErrCode::Internal;
  // The shared component gives all failed checks one key, so a FileLogger folds different places
  // within one window and writes only the first location.
  rec.component = "check";
  rec.detail = base + ":" + fmtInt(line);
  logger->log(rec);
}

}  // namespace vl
