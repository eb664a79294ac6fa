#pragma once
// The one QApplication of a widget test program, made on first use and kept
// until the process exits (test programs link gtest_main, so no test owns
// main()). Tests run with QT_QPA_PLATFORM=offscreen.

#include <QApplication>

namespace vl {
namespace test {

inline QApplication& ensureApp() {
    static int argc = 1;
    static char name[] = "vl-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
            return existing;
        // Widget tests never need a display; keep them off any real one even
        // when the runner did not pass the platform through.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace test
}  // namespace vl
