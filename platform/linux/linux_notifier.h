#pragma once
// Notices through the desktop's notification service
// (org.freedesktop.Notifications on the session bus), reached through QtDBus.

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "platform/desktop_notifier.h"
#include "platform/linux/dbus_peer.h"

namespace vl {

class LinuxNotifier final : public DesktopNotifier {
 public:
  static constexpr int kExpireMs = 10000;

  struct Options {
    std::string busAddress;  // empty: the session bus
    NoticeImage icon;
    int timeoutMs = 5000;
  };

  explicit LinuxNotifier(Options options);

  void notify(const QString& title, const QString& body, std::function<void(bool shown)> done) override;

 private:
  struct Notice {
    QString title;
    QString body;
    std::function<void(bool)> done;
  };
  enum class Caps { Unknown, Asking, Known };

  void askCapabilities();
  void sendWaiting();
  void send(Notice notice);

  Options options_;
  DbusPeer peer_;
  Caps caps_ = Caps::Unknown;
  bool markup_ = false;  // the service reads markup in the body
  std::vector<Notice> waiting_;
};

}  // namespace vl
