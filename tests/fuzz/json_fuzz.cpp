// The JSON reader of the update document. Beyond not crashing: a refused
// text leaves the output as it was, and an accepted one stays within the
// nesting, entry and string limits with valid UTF-8 in every string.

#include <string>

#include "core/json.h"
#include "fuzz_check.h"

namespace {

// Strict decoding: each lead byte fixes how many continuation bytes follow and which payload bits
// it gives. Starting the two-byte range at 0xC2 refuses C0 and C1, which could only spell ASCII in
// overlong form.
bool validUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n = 0;
    std::uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Tested before the inner loop reads s[i + k]. "E2 82" has n = 2 and size 2, so 0 + 2 >= 2
    // refuses the cut-off sequence.
    if (i + static_cast<std::size_t>(n) >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // The lead byte alone does not rule out overlong or too large values: E0 80 80 decodes to 0,
    // below 0x800, and F4 90 80 80 to 0x110000.
    if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    i += n + 1;
  }
  return true;
}

// The root counts as level 1 and each container adds one, so a value sitting at kJsonRefusedLevel
// means the parser let through nesting it should refuse.
void checkTree(const vl::JsonValue& v, int level) {
  VL_FUZZ_CHECK(level < vl::kJsonRefusedLevel);
  switch (v.type) {
    case vl::JsonValue::kString:
      VL_FUZZ_CHECK(v.text.size() <= vl::kJsonMaxString);
      VL_FUZZ_CHECK(validUtf8(v.text));
      break;
    case vl::JsonValue::kObject:
      VL_FUZZ_CHECK(v.members.size() <= vl::kJsonMaxEntries);
      for (const auto& m : v.members) {
        VL_FUZZ_CHECK(m.first.size() <= vl::kJsonMaxString);
        VL_FUZZ_CHECK(validUtf8(m.first));
        VL_FUZZ_CHECK(v.find(m.first) != nullptr);
        checkTree(m.second, level + 1);
      }
      break;
    case vl::JsonValue::kArray:
      VL_FUZZ_CHECK(v.items.size() <= vl::kJsonMaxEntries);
      for (const vl::JsonValue& item : v.items) checkTree(item, level + 1);
      break;
    default:
      VL_FUZZ_CHECK(v.type >= vl::JsonValue::kNull && v.type <= vl::JsonValue::kNumber);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vl::JsonValue out;
  // A recognisable value set before parsing, so a refused text that was partly written into the
  // output shows up.
  out.type = vl::JsonValue::kString;
  out.text = "before";
  if (!vl::parseJson(text, out)) {
    VL_FUZZ_CHECK(out.type == vl::JsonValue::kString && out.text == "before");
    return 0;
  }
  checkTree(out, 1);
  return 0;
}
