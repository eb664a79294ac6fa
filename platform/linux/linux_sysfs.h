#pragma once
// Small readers for the one-value text files of /proc and /sys.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {
namespace sysfs {

// Whole content of a small file into out (reusing its capacity); false when
// it cannot be opened or read. EINTR is retried.
bool readInto(const std::string& path, std::string& out);
// Without leading and trailing blanks, line feeds and NULs.
std::string_view trim(std::string_view s);
// Strict decimal numbers of a whole (trimmed) text.
std::optional<std::uint64_t> toU64(std::string_view s);
std::optional<std::int64_t> toI64(std::string_view s);
// A whole (trimmed) text of hexadecimal digits without "0x", as sysfs
// writes sizes such as block_size_bytes.
std::optional<std::uint64_t> hexU64(std::string_view s);
// The value after "key:" on the line that starts with key (e.g. the
// "MemTotal" of /proc/meminfo), blanks trimmed; empty when not found.
std::string_view field(std::string_view text, std::string_view key);
// Leading decimal number of a text (blanks first skipped), e.g. "812 kB".
std::optional<std::uint64_t> leadingU64(std::string_view s);

}  // namespace sysfs
}  // namespace vl
