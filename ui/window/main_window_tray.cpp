// The tray icon with its menu, and the notices: on the desktop's
// notification service, in the tray balloon only where none answers.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

#include <cstddef>

#include "engine/hub_channel.h"
#include "engine/verdict.h"
#include "platform/desktop_notifier.h"
#include "ui/common/texts.h"
#include "ui/window/main_window.h"
#include "ui/window/main_window_state.h"

namespace vl {

namespace {
// How long the tray balloon is asked to stay, in milliseconds.
constexpr int kNoticeMs = 10000;
constexpr int kCalibrationKind = 7;
constexpr int kNoticeIconPx = 64;

// Copies the icon into tightly packed RGBA bytes, row by row, since QImage may pad its scan lines.
// An icon that yields no image returns the default NoticeImage.
NoticeImage noticeImage(const QIcon& icon) {
  const QImage img = icon.pixmap(kNoticeIconPx, kNoticeIconPx).toImage().convertToFormat(QImage::Format_RGBA8888);
  NoticeImage out;
  if (img.isNull()) return out;
  out.width = img.width();
  out.height = img.height();
  // Four bytes a pixel: a 64 by 64 image has rows of 256 bytes, 16384 in all. The sizes come from
  // the image because the pixmap may differ from the size asked for.
  const auto rowBytes = static_cast<std::size_t>(img.width()) * 4;
  out.rgba.reserve(rowBytes * static_cast<std::size_t>(img.height()));
  for (int y = 0; y < img.height(); ++y)
    out.rgba.append(reinterpret_cast<const char*>(img.constScanLine(y)), rowBytes);
  return out;
}
}  // namespace

// When it returns early d_->tray stays null, and the balloon in deliverNotice then does nothing.
void MainWindow::createTray() {
  if (hubInstalled() || !QSystemTrayIcon::isSystemTrayAvailable()) return;
  d_->tray = new QSystemTrayIcon(appIcon(), this);
  auto* menu = new QMenu(this);
  QAction* open = menu->addAction(T("tray.open"));
  QAction* quit = menu->addAction(T("tray.quit"));
  connect(open, &QAction::triggered, this, [this] { bringToFront(); });
  connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit);
  d_->tray->setContextMenu(menu);
  d_->tray->setToolTip(QStringLiteral("Velmora"));
  connect(d_->tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
    // Trigger is a single click; the context menu's own click is left out.
    if (r == QSystemTrayIcon::DoubleClick || r == QSystemTrayIcon::Trigger) bringToFront();
  });
  d_->tray->setVisible(true);
}

void MainWindow::createNotifier() {
  // A factory given in the deps takes the place of the desktop notifier.
  d_->notifier = d_->deps.notifier ? d_->deps.notifier() : makeDesktopNotifier(noticeImage(appIcon()));
}

void MainWindow::onNotify(int kind, int severity, const QString& evidence, bool isSummary) {
  Q_UNUSED(isSummary);
  // A desktop without a tray still shows notices, so no tray is no reason
  // to stay silent.
  if (d_->settings.meditating || !appShouldNotify(hubProcess(), false)) return;
  QString title;
  QString body;
  // The evidence matters for this kind alone, where its prefix picks the body. Other kinds take
  // the sentence of the verdict now held in d_.
  if (kind == kCalibrationKind) {
    title = T("notif.cal");
    body = T(evidence.startsWith(QLatin1String("low")) ? "notif.cal.low" : "notif.cal.save");
  } else {
    title = T(severity == 2 ? "notif.hot" : "notif.check");
    body = QString::fromStdString(sentenceFor(d_->verdict, vl::lang()));
  }
  deliverNotice(title, body);
}

// Unlike onNotify, this does not look at the meditating setting.
void MainWindow::showNotice(const QString& title, const QString& body) {
  if (!appShouldNotify(hubProcess(), false)) return;
  deliverNotice(title, body);
}

// A message callback in the deps takes the notice whole, so neither the desktop service nor the
// tray is tried.
void MainWindow::deliverNotice(const QString& title, const QString& body) {
  if (d_->deps.message) {
    d_->deps.message(title, body);
    return;
  }
  // The answer comes later: the tray may be gone by then.
  QPointer<QSystemTrayIcon> balloon(d_->tray);
  // Title and body are captured by value because they must outlive this call.
  showDesktopNotice(d_->notifier.get(), title, body, [balloon, title, body] {
    if (balloon) balloon->showMessage(title, body, appIcon(), kNoticeMs);
  });
}

}  // namespace vl
