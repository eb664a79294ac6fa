#include "ui/pages/app_icons.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QPixmap>

#include <algorithm>

#include "ui/common/lru_cache.h"
#include "ui/common/texts.h"

namespace vl {

namespace {

struct IconSources {
  ExePathFn exePath;
  FileIconFn fileIcon;
  // Bundle path -> icon. Paths come from every program the machine runs, so
  // the cache is bounded by use rather than shared by picture: the bound
  // holds whatever icons the platform gives, and it is well above the 40
  // rows the apps table and the overview show at once, so a refresh never
  // drops an icon still on screen.
  LruCache<QString, QIcon> cache{kAppIconCacheSize};
};

// Lives as long as the process: icons are asked for on every table fill.
IconSources& sources() {
  static auto* s = new IconSources;
  return *s;
}

QIcon platformFileIcon(const QString& path) {
  static auto* provider = new QFileIconProvider;
  return provider->icon(QFileInfo(path));
}

}  // namespace

QString gbText(double bytes, int decimals) {
  return num(bytes / 1e9, decimals) + QStringLiteral(" GB");
}

QIcon iconForApp(const AppLoad& app) {
  IconSources& s = sources();
  const std::size_t n = std::min<std::size_t>(app.pids.size(), 3);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string exe = s.exePath ? s.exePath(app.pids[i]) : executablePath(app.pids[i]);
    if (exe.empty()) continue;
    const QString bundle = QString::fromStdString(appBundleOf(exe));
    if (const QIcon* hit = s.cache.find(bundle)) return *hit;
    const QIcon found = s.fileIcon ? s.fileIcon(bundle) : platformFileIcon(bundle);
    if (found.isNull()) continue;
    QIcon icon;
    icon.addPixmap(found.pixmap(16, 16));
    icon.addPixmap(found.pixmap(32, 32));
    s.cache.insert(bundle, icon);
    return icon;
  }
  return QIcon();
}

void setAppIconSources(ExePathFn exePath, FileIconFn fileIcon) {
  IconSources& s = sources();
  s.exePath = std::move(exePath);
  s.fileIcon = std::move(fileIcon);
  s.cache.clear();
}

}  // namespace vl
