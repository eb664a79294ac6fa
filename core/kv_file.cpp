/*
 * Turns the text of a settings file into an ordered list of entries, answers typed lookups from
 * that list and writes it back out as text. load() fetches the bytes, hands them to parse() and
 * records in loadFailed_ and fileVersion_ whether a later save() may replace the file. Getters and
 * setters meet in find(), so a lookup and an edit agree on which entry a key means. Edits stay in
 * memory until save() is called.
 */
#include "core/kv_file.h"

#include <errno.h>

#include <utility>

#include "core/data_file.h"
#include "core/fsx.h"
#include "core/numfmt.h"
#include "core/save_health.h"

namespace vl {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The result is a view into the argument's characters, so it is valid only while they live
// unchanged.
std::string_view strip(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Upper-case letters, inner spaces and an empty key fail: "Size=1" counts as a bad line in
// parse(), while "ui.size=1" passes.
bool validKey(std::string_view k) {
  if (k.empty()) return false;
  for (char c : k) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Small enough that the narrowing to 32 bits in parse() cannot overflow.
constexpr std::int64_t kMaxVersion = 999999;

}  // namespace

KvFile::KvFile(std::string name, std::int32_t writeVersion)
    : name_(std::move(name)), writeVersion_(writeVersion) {}

Status KvFile::load(const std::string& path, Logger* logger) {
  movedAside_ = false;
  DataFile file = loadDataFile(path, kMaxBytes, logger);
  if (file.state == DataFile::Unreadable) {
    // The file is there but unread: remember it so save() never replaces
    // it with what happens to be in memory.
    loadFailed_ = file.why;
    return Status::fail(file.why, name_);
  }
  loadFailed_ = ErrCode::Ok;
  // Nothing was read, yet this is no failure: the object starts empty at writeVersion_, so
  // isNewer() is false and save() may create the file.
  if (file.state != DataFile::Read) {
    entries_.clear();
    fileVersion_ = writeVersion_;
    badLines_ = 0;
    movedAside_ = file.state == DataFile::SetAside;
    return Status::success();
  }
  Status s = parse(file.bytes);
  if (!s.ok()) {
    loadFailed_ = s.code();
    return s;
  }
  // A save drops the lines the parse could not use; the user's text is kept
  // whole beside the fresh file instead. A newer file is never saved, so it
  // stays as it is.
  if (badLines_ > 0 && !isNewer()) {
    // If the move fails, the usable entries stay readable and the load still succeeds, but the
    // recorded code makes save() refuse, which keeps the dropped lines on disk.
    if (!setAsideDataFile(path, ErrCode::FormatBad, logger)) {
      loadFailed_ = ErrCode::FormatBad;
      return Status::success();
    }
    movedAside_ = true;
  }
  return s;
}

// Clears the old entries before the size check, so a refused text leaves the object empty. Bad
// lines are counted, not reported as failure.
Status KvFile::parse(std::string_view text) {
  entries_.clear();
  fileVersion_ = 0;
  badLines_ = 0;
  if (text.size() > kMaxBytes) return Status::fail(ErrCode::FileTooLarge, name_);

  const std::string header = "# vl-" + name_ + " ";
  bool first = true;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(pos, end - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (first) {
      first = false;
      if (line.size() >= header.size() && line.compare(0, header.size(), header) == 0) {
        std::int64_t v = 0;
        // For the name "ui", "# vl-ui 3" gives version 3 and is not stored, since serialize()
        // writes its own header. With "# vl-ui 0" the version becomes 1 and the line is kept as an
        // ordinary comment.
        if (parseInt64(strip(line.substr(header.size())), v) && v >= 1 && v <= kMaxVersion) {
          fileVersion_ = static_cast<std::int32_t>(v);
          continue;
        }
      }
      fileVersion_ = 1;
    }

    std::string_view s = strip(line);
    // Blank lines are neither stored nor counted as bad, so they alone never get a file moved
    // aside.
    if (s.empty()) continue;
    if (s.front() == '#') {
      Entry e;
      e.kind = kComment;
      e.raw = std::string(line);
      entries_.push_back(std::move(e));
      continue;
    }
    // The first equals sign splits the line, so "a=b=c" yields key "a" and value "b=c".
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) {
      ++badLines_;
      continue;
    }
    std::string_view key = strip(s.substr(0, eq));
    std::string_view value = strip(s.substr(eq + 1));
    if (!validKey(key)) {
      ++badLines_;
      continue;
    }
    int at = find(std::string(key));
    // A repeated key keeps its first position and takes the last value: "a=1", "b=2", "a=3"
    // becomes a=3, b=2.
    if (at >= 0) {
      entries_[static_cast<std::size_t>(at)].value = std::string(value);
    } else {
      Entry e;
      e.kind = kKeyValue;
      e.key = std::string(key);
      e.value = std::string(value);
      entries_.push_back(std::move(e));
    }
  }
  // Still 0 only when the text had no line at all; an empty text counts as version 1.
  if (fileVersion_ == 0) fileVersion_ = 1;
  return Status::success();
}

// The header carries writeVersion_, not fileVersion_, so saving an older file raises its version.
std::string KvFile::serialize() const {
  std::string out = "# vl-" + name_ + " " + fmtInt(writeVersion_) + "\n";
  for (const Entry& e : entries_) {
    if (e.kind == kKeyValue) {
      out += e.key;
      out += '=';
      out += e.value;
    } else {
      out += e.raw;
    }
    out += '\n';
  }
  return out;
}

Status KvFile::save(const std::string& path) const {
  if (writeVersion_ < fileVersion_) return Status::fail(ErrCode::FormatNewer, name_);
  if (loadFailed_ != ErrCode::Ok) return Status::fail(loadFailed_, name_);
  // A refusal above is no failed write; what reaches the disk is watched,
  // so a failing save is said once and its recovery too.
  errno = 0;
  // The folder comes first because the temporary file is created beside the target. The chain
  // stops at the first failure, leaving that step's errno for the note below.
  const bool ok = fsx::makeDirs(fsx::parent(path)) && fsx::writeAtomic(path, serialize(), 0600);
  directSaves().note(path, ok, ok ? 0 : errno);
  if (!ok) return Status::fail(ErrCode::WriteFailed, name_);
  return Status::success();
}

// Gives a position in entries_, or -1. Comments are skipped, and erase() shifts later positions,
// so an index must not be kept across it.
int KvFile::find(const std::string& key) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].kind == kKeyValue && entries_[i].key == key) return static_cast<int>(i);
  }
  return -1;
}

bool KvFile::has(const std::string& key) const { return find(key) >= 0; }

std::string KvFile::get(const std::string& key, const std::string& def) const {
  int i = find(key);
  return i >= 0 ? entries_[static_cast<std::size_t>(i)].value : def;
}

// A missing key gives the default without being counted; an unparsable or out-of-range value gives
// it and adds to badValues_. The default itself is not checked against the range. Asking again for
// the same bad value counts again.
std::int64_t KvFile::getInt(const std::string& key, std::int64_t def, std::int64_t min,
                            std::int64_t max) const {
  int i = find(key);
  if (i < 0) return def;
  std::int64_t v = 0;
  if (parseInt64(entries_[static_cast<std::size_t>(i)].value, v) && v >= min && v <= max) return v;
  ++badValues_;
  return def;
}

bool KvFile::getBool(const std::string& key, bool def) const {
  int i = find(key);
  if (i < 0) return def;
  const std::string& v = entries_[static_cast<std::size_t>(i)].value;
  if (v == "1") return true;
  if (v == "0") return false;
  ++badValues_;
  return def;
}

double KvFile::getDouble(const std::string& key, double def, double min, double max) const {
  int i = find(key);
  if (i < 0) return def;
  double v = 0;
  // A NaN would fail both comparisons and so end in the default.
  if (parseDecimal(entries_[static_cast<std::size_t>(i)].value, v) && v >= min && v <= max) return v;
  ++badValues_;
  return def;
}

std::string KvFile::getEnum(const std::string& key, const std::vector<std::string>& allowed,
                            const std::string& def) const {
  int i = find(key);
  if (i < 0) return def;
  const std::string& v = entries_[static_cast<std::size_t>(i)].value;
  for (const std::string& a : allowed) {
    if (a == v) return v;
  }
  ++badValues_;
  return def;
}

void KvFile::set(const std::string& key, const std::string& value) {
  std::string v = value;
  for (char& c : v) {
    // A line break inside a value would split it into two lines at the next load.
    if (c == '\r' || c == '\n') c = ' ';
  }
  // Trimmed as parse() trims, so a value reads back the same after a save. The copy is built
  // before the assignment because the view points into v itself.
  v = std::string(strip(v));
  int i = find(key);
  if (i >= 0) {
    entries_[static_cast<std::size_t>(i)].value = std::move(v);
    return;
  }
  Entry e;
  e.kind = kKeyValue;
  e.key = key;
  e.value = std::move(v);
  entries_.push_back(std::move(e));
}

void KvFile::setInt(const std::string& key, std::int64_t value) { set(key, fmtInt(value)); }

void KvFile::setBool(const std::string& key, bool value) { set(key, value ? "1" : "0"); }

void KvFile::setDouble(const std::string& key, double value) {
  // Six decimals, then trailing zeros and a bare point go: 1.5, 2, 0.123457.
  std::string s = formatFixed(6, value);
  // Zeros are trimmed only behind a point; otherwise "100" would shrink to "1".
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  set(key, s);
}

void KvFile::erase(const std::string& key) {
  int i = find(key);
  if (i >= 0) entries_.erase(entries_.begin() + i);
}

}  // namespace vl
