#pragma once
// The surroundings every window test needs, made once per test program: a
// private home and settings folder (set before anything asks Qt where they
// are, so no test reads or writes the user's own files), no session bus, a
// power backend that touches nothing and offers sleep only (installed for
// the whole process and given to every window), the
// QApplication, and the organisation and application names the settings
// are filed under.
// Header-only so vl_test_support needs neither Qt nor the window libraries.

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <utility>

#include "engine/service.h"
#include "fakes/fake_power.h"
#include "platform/power.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "ui/common/texts.h"
#include "ui/window/main_window.h"

namespace vl {
namespace test {

struct WindowEnv {
  TempDir root;
  std::shared_ptr<FakePower> power = std::make_shared<FakePower>();
  WindowEnv() {
    qputenv("HOME", QByteArray::fromStdString(root.file("home")));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root.file("config")));
    // No notice of a test may reach the desktop the tests run on.
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString("unix:path=" + root.file("no-bus")));
    QDir().mkpath(QString::fromStdString(root.file("home")));
    power->throttleOk = false;
    power::setBackend(power);
    ensureApp();
    QCoreApplication::setOrganizationName("Quorvell");
    QCoreApplication::setApplicationName("Velmora");
  }
};

// Kept for the whole program: every test in it shares the one home.
inline WindowEnv& windowEnv() {
  static WindowEnv* e = new WindowEnv;
  return *e;
}

// What every test window is built with: the fake power backend; the rest is
// the real machine's until a test puts its own stand-in in.
inline WindowDeps windowDeps() {
  WindowDeps d;
  d.power = windowEnv().power;
  return d;
}

// A window on cleared settings, in English, cut off from the live service's
// views so that only the test feeds it.
inline std::unique_ptr<MainWindow> detachedWindow(WindowDeps deps = windowDeps()) {
  windowEnv();
  QSettings().clear();
  setLang(Lang::En);
  auto w = std::make_unique<MainWindow>(std::move(deps));
  QObject::disconnect(w->service(), nullptr, w.get(), nullptr);
  return w;
}

}  // namespace test
}  // namespace vl
