#pragma once
// A fresh temporary folder for one test, removed with everything in it when
// the object goes away.

#include <string>

namespace vl {
namespace test {

class TempDir {
 public:
  TempDir();  // under TMPDIR (or /tmp), named "vl-test-XXXXXX"
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name (name may hold sub-folders; nothing is created).
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace test
}  // namespace vl
