// The tray icon with its menu, and the tray notices.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

#include "engine/hub_channel.h"
#include "engine/verdict.h"
#include "ui/common/texts.h"
#include "ui/window/main_window.h"

namespace vl {

namespace {
constexpr int kNoticeMs = 10000;
constexpr int kCalibrationKind = 7;
}  // namespace

void MainWindow::createTray() {
  if (hubInstalled() || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  tray = new QSystemTrayIcon(appIcon(), this);
  auto* menu = new QMenu(this);
  QAction* open = menu->addAction(T("tray.open"));
  QAction* quit = menu->addAction(T("tray.quit"));
  connect(open, &QAction::triggered, this, [this] { bringToFront(); });
  connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
  tray->setContextMenu(menu);
  tray->setToolTip(QStringLiteral("Velmora"));
  connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) bringToFront();
  });
  tray->setVisible(true);
}

void MainWindow::onNotify(int kind, int severity, const QString& evidence, bool isSummary) {
  Q_UNUSED(isSummary);
  if (meditating || !tray || !appShouldNotify(hubProcess(), false)) return;
  QString title;
  QString body;
  if (kind == kCalibrationKind) {
    title = T("notif.cal");
    body = T(evidence.startsWith(QLatin1String("low")) ? "notif.cal.low" : "notif.cal.save");
  } else {
    title = T(severity == 2 ? "notif.hot" : "notif.check");
    body = QString::fromStdString(sentenceFor(verdict, vl::lang()));
  }
  if (messageSink) {
    messageSink(title, body);
    return;
  }
  tray->showMessage(title, body, appIcon(), kNoticeMs);
}

void MainWindow::showNotice(const QString& title, const QString& body) {
  if (!tray || !appShouldNotify(hubProcess(), false)) return;
  if (messageSink) {
    messageSink(title, body);
    return;
  }
  tray->showMessage(title, body, appIcon(), kNoticeMs);
}

}  // namespace vl
