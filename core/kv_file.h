#pragma once
// Small settings files: a "# vl-<name> <version>" first line, then
// key=value lines and comments. Line order is kept, so a rewrite changes
// only what was set; typed getters fall back to the caller's default and
// count what they rejected; a file of a newer version, or one that exists
// but could not be read, is never overwritten. A file whose content is the
// problem (too large, or lines a save would drop) is moved aside on load.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"

namespace vl {

class Logger;

class KvFile {
 public:
  static constexpr std::uint8_t kComment = 0;
  static constexpr std::uint8_t kKeyValue = 1;
  static constexpr std::size_t kMaxBytes = 65536;

  struct Entry {
    std::uint8_t kind = kKeyValue;
    std::string key;
    std::string value;
    std::string raw;  // comment line as read; empty for key/value entries
  };

  KvFile(std::string name, std::int32_t writeVersion);

  // Missing file: empty, of the current version. A file that cannot be
  // read (permission, I/O error, not a regular file): "ReadFailed" or
  // "AccessDenied", object unchanged, and save() refuses until a later load
  // succeeds. A file over kMaxBytes, or one whose parse dropped lines (and
  // is not of a newer version), is moved to "<path>.bad": the load succeeds
  // with what could be used (nothing for an oversized one) and movedAside()
  // tells the caller that a save is due. Problems go to `logger` (null: the
  // process-wide logger).
  Status load(const std::string& path, Logger* logger = nullptr);
  Status parse(std::string_view text);
  std::string serialize() const;
  // Refuses ("FormatNewer") a file of a newer version and, after a failed
  // load, the code of that failure; else makeDirs + writeAtomic (0600).
  Status save(const std::string& path) const;

  bool has(const std::string& key) const;
  std::string get(const std::string& key, const std::string& def) const;
  std::int64_t getInt(const std::string& key, std::int64_t def, std::int64_t min, std::int64_t max) const;
  bool getBool(const std::string& key, bool def) const;
  double getDouble(const std::string& key, double def, double min, double max) const;
  std::string getEnum(const std::string& key, const std::vector<std::string>& allowed,
                      const std::string& def) const;

  void set(const std::string& key, const std::string& value);
  void setInt(const std::string& key, std::int64_t value);
  void setBool(const std::string& key, bool value);
  void setDouble(const std::string& key, double value);

  int find(const std::string& key) const;
  void erase(const std::string& key);

  const std::string& name() const { return name_; }
  std::int32_t writeVersion() const { return writeVersion_; }
  std::int32_t fileVersion() const { return fileVersion_; }
  std::int32_t badLines() const { return badLines_; }
  std::int32_t badValues() const { return badValues_; }
  // The file version is above the one this program writes.
  bool isNewer() const { return fileVersion_ > writeVersion_; }
  // The last load found the file but could not read it whole.
  bool loadFailed() const { return loadFailed_ != ErrCode::Ok; }
  // The last load found a file whose content is the problem (too large, or
  // lines a save would drop) but could not move it aside: loadFailed() too,
  // though the file itself could be read.
  bool keptDamaged() const {
    return loadFailed_ == ErrCode::FormatBad || loadFailed_ == ErrCode::FileTooLarge;
  }
  // The last load moved the file aside: nothing is at the path until the
  // next save writes the fresh content.
  bool movedAside() const { return movedAside_; }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::string name_;
  std::int32_t writeVersion_ = 0;
  std::int32_t fileVersion_ = 0;
  std::int32_t badLines_ = 0;
  mutable std::int32_t badValues_ = 0;
  std::vector<Entry> entries_;
  ErrCode loadFailed_ = ErrCode::Ok;
  bool movedAside_ = false;
};

}  // namespace vl
