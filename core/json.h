#pragma once
// A strict, bounded JSON reader (RFC 8259) for documents from the network:
// fixed limits on nesting, entries and string length, and checked UTF-8, so
// hostile input can neither run long nor allocate without bound.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vl {

struct JsonValue {
  static constexpr std::int32_t kNull = 0;
  static constexpr std::int32_t kBool = 1;
  static constexpr std::int32_t kNumber = 2;
  static constexpr std::int32_t kString = 3;
  static constexpr std::int32_t kObject = 4;
  static constexpr std::int32_t kArray = 5;

  std::int32_t type = kNull;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<std::pair<std::string, JsonValue>> members;  // file order, repeats kept
  std::vector<JsonValue> items;

  // First member with exactly this key; null when none or not an object.
  const JsonValue* find(const std::string& key) const;
};

// The top value is level 1; a value at this level or deeper is refused.
constexpr int kJsonRefusedLevel = 9;
constexpr std::size_t kJsonMaxEntries = 64;
constexpr std::size_t kJsonMaxString = 4096;

// True when `text` is exactly one JSON value with optional white space
// around it; `out` is then replaced. On false `out` is left as it was.
bool parseJson(const std::string& text, JsonValue& out);

}  // namespace vl
