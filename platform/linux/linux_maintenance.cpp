// The disk check on Linux: there is none. A mounted file system cannot be
// checked read-only by a user (fsck wants it unmounted and needs root), and
// the system checks its file systems itself at boot, so the check is
// reported as not available instead of being run to fail.

#include "platform/maintenance.h"

namespace vl {

ToolCommand platformDiskCheck() { return {}; }

}  // namespace vl
