#include "platform/linux/linux_notifier.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <utility>

namespace vl {

namespace {

bool isReply(const QDBusMessage& m) { return m.type() == QDBusMessage::ReplyMessage; }

// The "image-data" hint: width, height, row stride, alpha, bits per sample,
// channels and the pixels.
QVariant imageHint(const NoticeImage& icon) {
  QDBusArgument arg;
  arg.beginStructure();
  arg << icon.width << icon.height << icon.width * 4 << true << 8 << 4
      << QByteArray(icon.rgba.data(), static_cast<int>(icon.rgba.size()));
  arg.endStructure();
  return QVariant::fromValue(arg);
}

bool validImage(const NoticeImage& icon) {
  return icon.width > 0 && icon.height > 0 && icon.width <= 1024 && icon.height <= 1024 &&
         icon.rgba.size() == static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4;
}

}  // namespace

LinuxNotifier::LinuxNotifier(Options options)
    : options_(std::move(options)),
      peer_(DbusPeer::Bus::Session, options_.busAddress, QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications")) {}

void LinuxNotifier::notify(const QString& title, const QString& body, std::function<void(bool shown)> done) {
  waiting_.push_back({title, body, std::move(done)});
  if (caps_ == Caps::Known)
    sendWaiting();
  else if (caps_ == Caps::Unknown)
    askCapabilities();
}

void LinuxNotifier::askCapabilities() {
  caps_ = Caps::Asking;
  // Whether the body must be escaped depends on the service; asking first
  // also tells whether one answers at all.
  peer_.call(QStringLiteral("GetCapabilities"), {}, options_.timeoutMs, [this](const QDBusMessage& reply) {
    const QVariantList args = reply.arguments();
    if (!isReply(reply) || args.size() != 1 || !args[0].canConvert<QStringList>()) {
      caps_ = Caps::Unknown;  // asked again with the next notice
      std::vector<Notice> failed = std::move(waiting_);
      waiting_.clear();
      for (Notice& n : failed) n.done(false);
      return;
    }
    caps_ = Caps::Known;
    markup_ = args[0].toStringList().contains(QStringLiteral("body-markup"));
    sendWaiting();
  });
}

void LinuxNotifier::sendWaiting() {
  std::vector<Notice> now = std::move(waiting_);
  waiting_.clear();
  for (Notice& n : now) send(std::move(n));
}

void LinuxNotifier::send(Notice notice) {
  QVariantMap hints;
  if (validImage(options_.icon)) hints.insert(QStringLiteral("image-data"), imageHint(options_.icon));
  // Texts are plain: a service that reads markup in the body gets it escaped,
  // so a process name such as "<b>x" shows as written.
  const QString body = markup_ ? notice.body.toHtmlEscaped() : notice.body;
  const QVariantList args{QStringLiteral("Velmora"), QVariant::fromValue(0u), QString(), notice.title, body,
                          QStringList(), hints, QVariant::fromValue(static_cast<int>(kExpireMs))};
  peer_.call(QStringLiteral("Notify"), args, options_.timeoutMs,
             [this, done = std::move(notice.done)](const QDBusMessage& reply) {
               const bool shown = isReply(reply);
               // The service may have gone or been replaced: ask again next time.
               if (!shown) caps_ = Caps::Unknown;
               done(shown);
             });
}

std::unique_ptr<DesktopNotifier> makeDesktopNotifier(NoticeImage icon) {
  LinuxNotifier::Options o;
  o.icon = std::move(icon);
  return std::make_unique<LinuxNotifier>(std::move(o));
}

}  // namespace vl
