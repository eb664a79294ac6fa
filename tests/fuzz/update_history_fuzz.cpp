// The stored history of update checks. Beyond not crashing: every item has
// a time above 0 and a known outcome, and no version holds a separator.

#include <string_view>

#include "fuzz_check.h"
#include "ui/pages/updates_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const vl::UpdateHistoryItem& item : vl::parseUpdateHistory(text)) {
    VL_FUZZ_CHECK(item.at > 0);
    VL_FUZZ_CHECK(item.outcome >= 0 && item.outcome <= 5);
    VL_FUZZ_CHECK(!item.version.contains(QLatin1Char(';')) && !item.version.contains(QLatin1Char(',')));
  }
  return 0;
}
