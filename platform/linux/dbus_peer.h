#pragma once
// One desktop service on D-Bus, called without waiting: each call's reply
// comes back later through the event loop of the thread that made it. The
// bus is the system or session bus, or the bus at a given address (tests run
// a private dbus-daemon there).

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <functional>
#include <string>

class QObject;

namespace vl {

class DbusPeer {
 public:
  enum class Bus { System, Session };

  // An empty `address` means the standard bus of that kind.
  DbusPeer(Bus bus, std::string address, QString service, QString path, QString interface);
  ~DbusPeer();
  DbusPeer(const DbusPeer&) = delete;
  DbusPeer& operator=(const DbusPeer&) = delete;

  // Calls `method` with `args`. `done` gets the reply, or an error message
  // when there is no bus, the service fails or does not answer within
  // `timeoutMs`. It runs once, later, on this thread's event loop, and never
  // after the peer or the application is gone. Without an application (no
  // event loop) `done` runs at once with an error.
  void call(const QString& method, const QVariantList& args, int timeoutMs,
            std::function<void(const QDBusMessage& reply)> done);

 private:
  QObject* context();
  QDBusConnection connection();

  Bus bus_;
  QString address_;
  QString connectionName_;
  bool connected_ = false;
  QString service_;
  QString path_;
  QString interface_;
  // Pending calls hang off this object, a child of the application so that
  // none outlives it even when the peer is held by a static.
  QPointer<QObject> context_;
};

}  // namespace vl
