#pragma once
// Helpers shared by the overview, machine and care pages: gigabyte texts and
// the icon of an app, looked up once per executable while it stays in use.

#include <QIcon>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/app_load.h"

namespace vl {

// vl::num of bytes / 1,000,000,000 with `decimals` digits, then " GB".
QString gbText(double bytes, int decimals);

// How many executable paths keep their icon: the least recently used beyond
// this is looked up again when next asked for.
constexpr std::size_t kAppIconCacheSize = 64;

// The icon of the app's first three processes' executable (bundle) path:
// cached per path; a null icon (not cached) when no path gives one.
QIcon iconForApp(const AppLoad& app);

// Test seams: the executable path of a pid and the icon of a file path.
// Empty functions restore the real lookups. Clearing also empties the cache.
using ExePathFn = std::function<std::string(std::uint32_t pid)>;
using FileIconFn = std::function<QIcon(const QString& path)>;
void setAppIconSources(ExePathFn exePath, FileIconFn fileIcon);

}  // namespace vl
