/*
 * Sends method calls to one D-Bus object and passes each reply to its callback from the event
 * loop. call() gets the context object first and the connection second, both made when first
 * needed, and ties each pending call to the context.
 */
#include "platform/linux/dbus_peer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <utility>

namespace vl {

namespace {

// Qt keeps connections by name for the whole process, so each peer with its own address needs a
// distinct one. The counter is atomic because peers may be made on different threads.
QString nextConnectionName() {
  static std::atomic<int> n{0};
  return QStringLiteral("vl-peer-%1").arg(++n);
}

QDBusMessage noBus() {
  return QDBusMessage::createError(QDBusError::Disconnected, QStringLiteral("no bus"));
}

}  // namespace

DbusPeer::DbusPeer(Bus bus, std::string address, QString service, QString path, QString interface)
    : bus_(bus),
      address_(QString::fromStdString(address)),
      service_(std::move(service)),
      path_(std::move(path)),
      interface_(std::move(interface)) {}

DbusPeer::~DbusPeer() {
  // Dropping the context drops every pending call with its callback.
  delete context_.data();
  // Only the named connection opened by this peer is closed; the standard buses are shared with
  // the rest of the program.
  if (connected_ && QCoreApplication::instance()) QDBusConnection::disconnectFromBus(connectionName_);
}

QObject* DbusPeer::context() {
  // The QPointer turns null when the application deletes its children, so a stale context is never
  // returned.
  if (!context_) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    context_ = new QObject(app);
  }
  return context_;
}

QDBusConnection DbusPeer::connection() {
  if (address_.isEmpty())
    return bus_ == Bus::System ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
  // Made on first use, so a program that never calls never touches the bus.
  if (!connected_) {
    connectionName_ = nextConnectionName();
    QDBusConnection::connectToBus(address_, connectionName_);
    // Records that the named connection was requested, not that it succeeded; call() tests that
    // itself.
    connected_ = true;
  }
  return QDBusConnection(connectionName_);
}

void DbusPeer::call(const QString& method, const QVariantList& args, int timeoutMs,
                    std::function<void(const QDBusMessage& reply)> done) {
  QObject* ctx = context();
  if (!ctx) {
    done(noBus());
    return;
  }

  const QDBusConnection conn = connection();
  if (!conn.isConnected()) {
    // The zero timer keeps done from running inside call(), and ctx as receiver cancels it if the
    // peer goes first.
    QTimer::singleShot(0, ctx, [done = std::move(done)] { done(noBus()); });
    return;
  }

  QDBusMessage msg = QDBusMessage::createMethodCall(service_, path_, interface_, method);
  msg.setArguments(args);
  auto* watcher = new QDBusPendingCallWatcher(conn.asyncCall(msg, timeoutMs), ctx);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, ctx,
                   [done = std::move(done)](QDBusPendingCallWatcher* w) {
                     // Deleted later because the watcher is still emitting its signal and its
                     // reply is read next.
                     w->deleteLater();
                     done(w->reply());
                   });
}

}  // namespace vl
