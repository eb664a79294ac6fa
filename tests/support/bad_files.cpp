/*
 * Puts awkward filesystem objects where a data file belongs, reports what stands there, and clears
 * them away. Each call works from the path alone. The case table is built once and never changes.
 */
#include "support/bad_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/fsx.h"

namespace vl {
namespace test {

const std::vector<UnreadableCase>& unreadableCases() {
  static const std::vector<UnreadableCase> cases = {
      {Unreadable::Fifo, "fifo", "fifo"},
      {Unreadable::DevZero, "link to /dev/zero", "zero"},
      {Unreadable::Folder, "folder", "folder"},
      {Unreadable::NoPermission, "no read permission", "noperm"},
  };
  return cases;
}

bool placeUnreadable(Unreadable kind, const std::string& path, const std::string& content, std::string& skip) {
  switch (kind) {
    case Unreadable::Fifo:
      return ::mkfifo(path.c_str(), 0600) == 0;
    case Unreadable::DevZero:
      return ::symlink("/dev/zero", path.c_str()) == 0;
    case Unreadable::Folder:
      // The inner folder keeps this one non-empty, so a bare rmdir fails on it.
      return fsx::makeDirs(path + "/inner");
    case Unreadable::NoPermission:
      if (::geteuid() == 0) {
        skip = "running as root, which reads any file: the unreadable-file case cannot be shown here";
        return false;
      }
      // Content goes in first: mode 0 would stop the owner opening the file for writing.
      return fsx::writeAll(path, content) && ::chmod(path.c_str(), 0) == 0;
  }
  return false;
}

std::string kindAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "none";
  if (S_ISFIFO(st.st_mode)) return "fifo";
  if (S_ISLNK(st.st_mode)) return "link";
  if (S_ISDIR(st.st_mode)) return "folder";
  return "file";
}

void restoreAccess(const std::string& path) {
  struct stat st {};
  // chmod follows links, so the regular-file check keeps it off /dev/zero.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::chmod(path.c_str(), 0600);
}

void removePlaced(const std::string& path) {
  // The inner folder goes first, since rmdir needs an empty folder.
  fsx::removeDir(path + "/inner");
  if (!fsx::removeFile(path)) fsx::removeDir(path);
}

}  // namespace test
}  // namespace vl
