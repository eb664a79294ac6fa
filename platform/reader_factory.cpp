// The program's reader: the system reader over the running Linux machine.

#include <memory>

#include "engine/platform.h"
#include "platform/linux/linux_system_source.h"
#include "platform/system_reader.h"

namespace vl {

std::unique_ptr<Reader> makeReader() {
  return std::make_unique<SystemReader>(std::make_unique<LinuxSystemSource>("/"));
}

}  // namespace vl
