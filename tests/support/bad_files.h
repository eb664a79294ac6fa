#pragma once
// Things that can stand in a data file's place and must never make a loader
// wait or lose what is there: a pipe, a link to an endless device, a folder,
// and a file its owner may not read. Shared by every loader's tests.

#include <string>
#include <vector>

namespace vl {
namespace test {

enum class Unreadable { Fifo, DevZero, Folder, NoPermission };

struct UnreadableCase {
  Unreadable kind;
  const char* name;
  const char* tag;  // usable in a file name
};

// Every kind, in a fixed order.
const std::vector<UnreadableCase>& unreadableCases();

// Puts a thing of `kind` at `path` (the file "NoPermission" holds `content`).
// False with `skip` set when this machine cannot show it: a file without
// read permission is still readable for root.
bool placeUnreadable(Unreadable kind, const std::string& path, const std::string& content, std::string& skip);

// What stands at `path` now, without following a link: "fifo", "link",
// "folder", "file" or "none". A loader that kept the thing leaves it as it was.
std::string kindAt(const std::string& path);

// Makes a file readable again so the temporary folder can be removed.
void restoreAccess(const std::string& path);
// Removes what placeUnreadable put at `path`.
void removePlaced(const std::string& path);

}  // namespace test
}  // namespace vl
