#include "ui/pages/app_icons.h"

#include <gtest/gtest.h>

#include <QPixmap>

#include <map>
#include <string>
#include <vector>

#include "support/qt_app.h"
#include "ui/common/texts.h"

namespace vl {
namespace {

QIcon redIcon() {
  QPixmap pm(8, 8);
  pm.fill(Qt::red);
  return QIcon(pm);
}

AppLoad appOf(const std::string& name, std::vector<std::uint32_t> pids) {
  AppLoad a;
  a.name = name;
  a.pids = std::move(pids);
  return a;
}

// Icons come from a fake lookup that counts the paths it was asked about:
// no real executable is looked at.
class AppIconsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ensureApp();
    setLang(Lang::En);
  }
  void TearDown() override { setAppIconSources({}, {}); }

  // pid N runs "/bin/appN"; every path has an icon.
  void everyPidItsOwnPath() {
    setAppIconSources([](std::uint32_t pid) { return "/bin/app" + std::to_string(pid); },
                      [this](const QString& path) {
                        asked.push_back(path);
                        return redIcon();
                      });
  }
  // How many lookups asking for pid `pid` costs now.
  std::size_t lookupsFor(std::uint32_t pid) {
    const std::size_t before = asked.size();
    EXPECT_FALSE(iconForApp(appOf("app", {pid})).isNull()) << pid;
    return asked.size() - before;
  }

  std::vector<QString> asked;
};

TEST_F(AppIconsTest, CachedPerPathAndNullIconsNot) {
  int lookups = 0;
  std::map<std::uint32_t, std::string> paths = {
      {10, ""}, {11, "/opt/Foo.app/Contents/MacOS/foo"}, {12, "/usr/bin/bar"}, {13, "/x/none"}};
  setAppIconSources([&](std::uint32_t pid) { return paths[pid]; },
                    [&](const QString& path) {
                      ++lookups;
                      if (path == "/x/none") return QIcon();
                      return redIcon();
                    });
  EXPECT_FALSE(iconForApp(appOf("foo", {10, 11})).isNull());  // the empty path is skipped
  EXPECT_EQ(lookups, 1);
  EXPECT_FALSE(iconForApp(appOf("foo helper", {11})).isNull());
  EXPECT_EQ(lookups, 1);  // same bundle path: from the cache

  const AppLoad none = appOf("none", {13});
  EXPECT_TRUE(iconForApp(none).isNull());
  EXPECT_TRUE(iconForApp(none).isNull());
  EXPECT_EQ(lookups, 3);  // a null icon is not stored

  // Only the first three pids are asked about.
  EXPECT_TRUE(iconForApp(appOf("late", {10, 13, 13, 12})).isNull());
}

// A machine that runs many short-lived programs must not keep an icon for
// every path it ever saw.
TEST_F(AppIconsTest, ManyDistinctPathsStayWithinTheBound) {
  everyPidItsOwnPath();
  const auto n = static_cast<std::uint32_t>(kAppIconCacheSize);
  for (std::uint32_t pid = 1; pid <= 10 * n; ++pid) lookupsFor(pid);
  ASSERT_EQ(asked.size(), 10 * kAppIconCacheSize);
  // The newest `n` paths are all still held...
  for (std::uint32_t pid = 9 * n + 1; pid <= 10 * n; ++pid) EXPECT_EQ(lookupsFor(pid), 0u) << pid;
  // ...and nothing older: the cache holds no more than its bound.
  EXPECT_EQ(lookupsFor(9 * n), 1u);
  EXPECT_EQ(lookupsFor(1), 1u);
}

TEST_F(AppIconsTest, ARecentlyUsedPathStaysCached) {
  everyPidItsOwnPath();
  const auto n = static_cast<std::uint32_t>(kAppIconCacheSize);
  for (std::uint32_t pid = 1; pid <= n; ++pid) lookupsFor(pid);
  // pid 1's path was stored first but is asked for again before new paths
  // arrive: the least recently used go instead.
  EXPECT_EQ(lookupsFor(1), 0u);
  lookupsFor(n + 1);
  lookupsFor(n + 2);
  EXPECT_EQ(lookupsFor(1), 0u);
  EXPECT_EQ(lookupsFor(2), 1u);
}

TEST_F(AppIconsTest, ClearingTheSourcesEmptiesTheCache) {
  everyPidItsOwnPath();
  lookupsFor(5);
  everyPidItsOwnPath();
  EXPECT_EQ(lookupsFor(5), 1u);
}

TEST(AppIconTexts, Gigabytes) {
  test::ensureApp();
  setLang(Lang::En);
  EXPECT_EQ(gbText(1234567890.0, 2), QStringLiteral("1.23 GB"));
  setLang(Lang::Vi);
  EXPECT_EQ(gbText(1500000000.0, 1), QStringLiteral("1,5 GB"));
  setLang(Lang::En);
}

}  // namespace
}  // namespace vl
