#pragma once

#include <cstdint>

namespace vl {

// The user-interface language. The verdict sentences take it as an argument;
// the current value is kept by the interface layer. Any value other than Vi
// is worded in English.
enum class Lang : std::uint8_t { Vi = 0, En = 1 };

}  // namespace vl
