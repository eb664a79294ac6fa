// A settings store file that cannot be read never holds up the start and is
// never replaced: the store lives in a private folder for that run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include <cstdio>
#include <string>

#include "core/fsx.h"
#include "support/bad_files.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/window/app_entry.h"

namespace vl {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

TEST(SettingsStore, UnreadableFileIsKeptAndTheRunUsesAPrivateStore) {
  test::ensureApp();
  QCoreApplication::setOrganizationName("Quorvell");
  QCoreApplication::setApplicationName("Velmora");
  test::TempDir config;
  test::TempDir run;
  const std::string folder = config.file("Quorvell");
  ASSERT_TRUE(fsx::makeDirs(folder));
  const std::string app = folder + "/Velmora.conf";
  const std::string org = config.file("Quorvell.conf");

  // Readable files, or none, are the store's own business.
  EXPECT_FALSE(divertUnreadableSettings(q(config.path()), q(run.path())));
  ASSERT_TRUE(fsx::writeAll(app, "[General]\nlang=en\n"));
  EXPECT_FALSE(divertUnreadableSettings(q(config.path()), q(run.path())));
  ASSERT_TRUE(fsx::removeFile(app));

  bool diverted = false;
  for (const std::string& path : {app, org}) {
    for (const test::UnreadableCase& c : test::unreadableCases()) {
      SCOPED_TRACE(path + ": " + c.name);
      std::string skip;
      if (!test::placeUnreadable(c.kind, path, "[General]\nlang=en\n", skip)) {
        ASSERT_FALSE(skip.empty());
        std::printf("skipped: %s\n", skip.c_str());
        continue;
      }
      EXPECT_TRUE(divertUnreadableSettings(q(config.path()), q(run.path())));
      diverted = true;
      if (path == app && c.kind == test::Unreadable::Fifo) {
        // The store now reads and writes the private folder only.
        QSettings store;
        store.setValue("lang", "vi");
        store.sync();
        EXPECT_EQ(store.status(), QSettings::NoError);
        EXPECT_EQ(test::kindAt(app), "fifo");
        EXPECT_TRUE(fsx::exists(run.file("Quorvell/Velmora.conf")));
      }
      test::removePlaced(path);
    }
  }
  EXPECT_TRUE(diverted);
}

}  // namespace
}  // namespace vl
