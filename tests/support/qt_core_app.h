#pragma once
// The one QCoreApplication of a non-widget Qt test program, made on first use
// and kept until the process exits, and a bounded spin of its event loop.
// Header-only so vl_test_support needs no Qt.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace vl {
namespace test {

inline QCoreApplication& ensureCoreApp() {
  static int argc = 1;
  static char name[] = "vl-test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* a =
      QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
  return *a;
}

// Runs the event loop until `done` holds; the bound only keeps a broken build
// from hanging the suite.
inline bool spinUntil(const std::function<bool()>& done, int limitMs = 20000) {
  ensureCoreApp();
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace test
}  // namespace vl
