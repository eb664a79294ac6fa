/*
 * Asks logind whether the machine can suspend and tells it to do so, through one DbusPeer. Errors
 * and time-outs reach the caller as a plain negative answer.
 */
#include "platform/linux/linux_logind.h"

#include <QVariant>

#include <utility>

namespace vl {
namespace power {

LinuxLogind::LinuxLogind() : LinuxLogind(Options{}) {}

// options_ is declared before peer_, so it already holds the moved options when peer_ reads the
// address from it.
LinuxLogind::LinuxLogind(Options options)
    : options_(std::move(options)),
      peer_(DbusPeer::Bus::System, options_.busAddress, QStringLiteral("org.freedesktop.login1"),
            QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager")) {}

void LinuxLogind::canSuspend(std::function<void(SuspendAnswer)> done) {
  peer_.call(QStringLiteral("CanSuspend"), {}, options_.askTimeoutMs,
             [done = std::move(done)](const QDBusMessage& reply) {
               const QVariantList args = reply.arguments();
               // The count is tested before args[0] is read. An error, a time-out or a reply of
               // another shape counts as No.
               if (reply.type() != QDBusMessage::ReplyMessage || args.size() != 1 ||
                   args[0].userType() != QMetaType::QString) {
                 done(SuspendAnswer::No);
                 return;
               }
               done(suspendAnswerOf(args[0].toString().toStdString()));
             });
}

void LinuxLogind::suspend(bool interactive, std::function<void(bool accepted)> done) {
  peer_.call(QStringLiteral("Suspend"), {QVariant(interactive)}, options_.suspendTimeoutMs,
             [done = std::move(done)](const QDBusMessage& reply) {
               // An error message, including the one for a time-out, gives false.
               done(reply.type() == QDBusMessage::ReplyMessage);
             });
}

}  // namespace power
}  // namespace vl
