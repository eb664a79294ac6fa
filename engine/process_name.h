#pragma once
// The name a process is shown and grouped by. The kernel keeps at most 15
// bytes of it (/proc/PID/stat), so a name of exactly that length may be cut:
// it is then made whole from the base name of argv[0], as ps and htop do,
// when that starts with the kernel's name; a process that renamed itself
// keeps the kernel's name. Control characters become blanks, so a name is
// always one line. The sampler and the end action's re-check both name a
// process this way, so their names compare.

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// The longest name the kernel keeps.
constexpr std::size_t kKernelNameMax = 15;
// How much of /proc/PID/cmdline is read to find argv[0].
constexpr std::size_t kCmdlineReadMax = 4096;

// The name between the first '(' and the last ')' of a /proc/PID/stat text;
// false when the text has no such pair.
bool kernelNameOf(std::string_view statText, std::string& name);

// The name to show, from the kernel's name and the first bytes of the
// process's cmdline (empty when it has none or it was not read): the base
// name of argv[0] when the kernel's name is 15 bytes long and a prefix of it,
// else the kernel's name; control characters blanked either way.
std::string wholeProcessName(std::string_view kernelName, std::string_view cmdlineHead);

// Each control character (below 0x20, 0x7F, and U+0080 to U+009F written in
// UTF-8) replaced by one blank.
void blankControls(std::string& name);

// Turns the kernel's name of the process whose /proc folder is procDir (no
// trailing '/') into wholeProcessName's: its cmdline is read only for a
// 15-byte name, at most kCmdlineReadMax bytes, without waiting. buf is
// reused between calls.
void completeProcessName(std::string& name, const std::string& procDir, std::string& buf);

}  // namespace vl
