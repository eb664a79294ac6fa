#pragma once
// For the loaders that read a named file themselves: each input is written
// to one file in a private temporary folder (in memory when /dev/shm is
// there), removed when the process ends.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vl {
namespace fuzz {

inline std::string& folder() {
  static std::string dir;
  return dir;
}

inline void removeFolder() {
  if (folder().empty()) return;
  // Only the one file each target writes lives there.
  const std::string file = folder() + "/input";
  ::unlink(file.c_str());
  ::rmdir(folder().c_str());
}

// The path of the input file, its folder made on first use.
inline const std::string& inputPath() {
  static const std::string path = [] {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = base + "/vl-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    folder() = tmpl;
    std::atexit(removeFolder);
    return tmpl + "/input";
  }();
  return path;
}

inline void writeInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(inputPath().c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace fuzz
}  // namespace vl
