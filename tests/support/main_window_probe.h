#pragma once
// The few window internals that tests must change rather than read: a tray
// the test machine does not have, a service that is gone, a status line
// written behind the window's back. Header-only, like window_env.h.

#include <QLabel>
#include <QSystemTrayIcon>

#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

struct MainWindowProbe {
  static void setTray(MainWindow& w, QSystemTrayIcon* tray) { w.d_->tray = tray; }
  static void setService(MainWindow& w, Service* service) { w.d_->service = service; }
  static QLabel* statusText(MainWindow& w) { return w.d_->statusText; }
};

}  // namespace vl
