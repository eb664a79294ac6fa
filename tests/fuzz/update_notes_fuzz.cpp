// The release notes of a stored update offer. Beyond not crashing: at most
// eight notes, each with a text, trimmed, and a tag of at most eight
// characters.

#include <string_view>

#include "fuzz_check.h"
#include "ui/pages/updates_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<vl::UpdateNote> notes = vl::parseUpdateNotes(text);
  VL_FUZZ_CHECK(notes.size() <= 8);
  for (const vl::UpdateNote& n : notes) {
    VL_FUZZ_CHECK(!n.text.isEmpty() && n.text == n.text.trimmed());
    VL_FUZZ_CHECK(n.tag.size() <= 8 && n.tag == n.tag.trimmed());
  }
  return 0;
}
