#pragma once
// The built-in pictures live in a Qt resource compiled into a static library,
// where nothing registers them unless the program asks. Safe to call often.

namespace vl {

void initSkinResources();

}  // namespace vl
