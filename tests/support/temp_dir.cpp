/*
 * Makes a uniquely named folder on construction and deletes its tree on destruction; file() only
 * joins names onto its path.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace vl {
namespace test {

TempDir::TempDir() {
  const char* base = getenv("TMPDIR");
  std::string root = (base && *base) ? base : "/tmp";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::string tmpl = root + "/vl-test-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed under " + root);
  path_ = buf.data();
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  // Filesystem errors land here instead of being thrown, as an exception leaving a destructor ends
  // the program.
  std::error_code ec;
  // A test may have left a folder without permissions; open it up first.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Links are left out because permissions() follows them and could change a folder outside this
    // tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace test
}  // namespace vl
