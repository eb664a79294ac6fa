#pragma once
// The seam between the window's notices and the desktop's notification
// service. A notice is handed over without waiting; whether the service took
// it comes back later, so the window can show it another way (the tray
// balloon) where no service answers.

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace vl {

// A picture sent with each notice: width x height pixels of 4 bytes (red,
// green, blue, alpha, not premultiplied), rows one after another.
struct NoticeImage {
  int width = 0;
  int height = 0;
  std::string rgba;
};

class DesktopNotifier {
 public:
  virtual ~DesktopNotifier() = default;
  // Title and body are plain text. `done(false)` when no service took the
  // notice. It runs once, later, on the calling thread (never after the
  // notifier is destroyed).
  virtual void notify(const QString& title, const QString& body, std::function<void(bool shown)> done) = 0;
};

// Hands the notice to `notifier`; `fallback` shows it instead where there is
// no notifier or the notifier did not show it.
void showDesktopNotice(DesktopNotifier* notifier, const QString& title, const QString& body,
                       std::function<void()> fallback);

// The platform's own notifier, sending `icon` with every notice.
std::unique_ptr<DesktopNotifier> makeDesktopNotifier(NoticeImage icon);

}  // namespace vl
