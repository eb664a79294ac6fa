/*
 * Reads small text files into a caller's string and picks values out of that text. The views that
 * trim and field return point into the text they were given, so a caller must convert or copy them
 * before reading into the same string again. Failure shows as false, an empty view or nullopt, and
 * no state is kept between calls.
 */
#include "platform/linux/linux_sysfs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace vl {
namespace sysfs {

bool readInto(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // /proc files report size 0, so read in chunks until the end.
  std::size_t used = 0;
  if (out.capacity() < 4096) out.reserve(4096);
  out.resize(out.capacity());
  bool ok = true;
  for (;;) {
    // A full buffer must grow before the next read: asking read() for 0 bytes returns 0, which
    // would pass for the end and cut the text short.
    if (used == out.size()) out.resize(out.size() * 2);
    const ssize_t n = ::read(fd, &out[used], out.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A failed read leaves out empty rather than half filled, but a failed open returns earlier and
  // leaves the old content.
  out.resize(ok ? used : 0);
  return ok;
}

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::uint64_t> toU64(std::string_view s) {
  s = trim(s);
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Parsing stops at the first non-digit, so "812 kB" ends early and is refused, as are "-5" and
  // overflow.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> toI64(std::string_view s) {
  s = trim(s);
  std::int64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> hexU64(std::string_view s) {
  s = trim(s);
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string_view field(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0) {
      std::string_view rest = line.substr(key.size());
      // "key:" or "key<blanks>:" as in /proc/cpuinfo.
      std::size_t i = 0;
      while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
      // Without the colon check, key "Swap" would match "SwapTotal: 5".
      if (i < rest.size() && rest[i] == ':') return trim(rest.substr(i + 1));
    }
    at = end + 1;
  }
  return {};
}

std::optional<std::uint64_t> leadingU64(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  std::uint64_t v = 0;
  const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  // An empty view from field ends here as nullopt, so a missing key needs no separate test.
  if (r.ec != std::errc() || r.ptr == s.data() + i) return std::nullopt;
  return v;
}

}  // namespace sysfs
}  // namespace vl
