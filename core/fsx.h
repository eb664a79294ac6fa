#pragma once
// The core's file layer over POSIX. Paths are byte texts; both '/' and '\\'
// count as separators. Nothing throws: results are bool or plain values.

#include <cstdint>
#include <string>
#include <string_view>

namespace vl {
namespace fsx {

// Folder part of a path: parent("/a") == "/", parent("a") == "",
// parent("/") == "", parent("/x/y/") == "/x", parent("a//b") == "a".
std::string parent(const std::string& path);
// b when a is empty; a + b when a ends with a separator; else a + "/" + b.
std::string join(const std::string& a, const std::string& b);
// Value of an environment variable, empty when unset.
std::string env(const std::string& name);
// TMPDIR when set and non-empty, else "/tmp"; trailing '/' trimmed.
std::string tempDir();

bool exists(const std::string& path);
// Size in bytes, -1 when the path cannot be queried.
std::int64_t fileSize(const std::string& path);
// Whole file content. False when it cannot be opened or a read fails
// (EINTR is retried); on false `out` is left untouched. For the kernel's
// own files (/proc); data files go through readLimited.
bool readAll(const std::string& path, std::string& out);

// What a bounded read of a data file found.
enum class ReadStatus : std::uint8_t {
  Ok,          // `out` holds the whole content
  Missing,     // no such file, also when it vanished after an earlier look
  TooLarge,    // a regular file above the limit; its content was not read
  NotRegular,  // a folder, pipe, device or socket stands in the file's place
  Failed,      // it exists but could not be opened or read; see `error`
};

struct ReadResult {
  ReadStatus status = ReadStatus::Missing;
  int error = 0;  // errno of a Failed open or read
};

// Reads a data file without ever waiting on it: opened non-blocking, checked
// to be a regular file on the open descriptor, and read only when its size
// is at most maxBytes; no more than maxBytes + 1 bytes are ever read, so a
// file that grows meanwhile is too large as well. `out` changes only on Ok.
ReadResult readLimited(const std::string& path, std::size_t maxBytes, std::string& out);

// Where a file whose content is the problem is kept: path + ".bad".
std::string asidePath(const std::string& path);
// Renames the file to asidePath(path), replacing an older one there.
bool setAside(const std::string& path);
// Plain create-or-truncate write (mode 0600 when created).
bool writeAll(const std::string& path, std::string_view text);
bool replace(const std::string& from, const std::string& to);
// False when `from` is missing; else rename over `to`.
bool rotateFile(const std::string& from, const std::string& to);
// True when removed or already absent.
bool removeFile(const std::string& path);
// Removes an empty folder; true when removed or already absent.
bool removeDir(const std::string& path);
// Creates a folder (0755) with its missing parents; true if it exists after.
bool makeDirs(const std::string& path);

// Atomic whole-file replace: writes path + ".tmp" with `mode`, flushes it to
// the device, renames it over `path` and flushes the folder. On any failure
// the temporary file is removed and the target is left as it was. A stale
// temporary that is not a plain file (a pipe, a link) is removed first,
// never opened through.
bool writeAtomic(const std::string& path, std::string_view text, unsigned mode = 0600);

// Appends one line (a line feed is added unless present). A last line torn
// by an earlier crash is closed with a line feed first, so the new line
// starts on its own. File created with mode 0600. Fails, without waiting,
// when something other than a regular file stands at the path.
bool appendLine(const std::string& path, std::string_view line, bool fullSync);

// Like appendLine, but a torn last line is dropped instead of closed: the
// file is truncated back to just after its last line feed (to empty when it
// has none) before appending, so a fragment never becomes a record. Used by
// the history files.
bool appendRecord(const std::string& path, std::string_view line, bool fullSync);

// Removes regular files named "*.tmp" (name longer than four characters)
// in `folder` modified at least maxAgeSeconds ago; returns how many.
int cleanStaleTmp(const std::string& folder, std::int64_t maxAgeSeconds);

}  // namespace fsx

// HOME when set and non-empty, else the home folder from the password
// database, else empty.
std::string homeDir();
// homeDir() + "/Library/Application Support/Quorvell/velmora".
std::string dataDir();

}  // namespace vl
