/*
 * Runs the fallback at once when there is no notifier, otherwise from the notifier's callback if
 * that reports the notice as not shown.
 */
#include "platform/desktop_notifier.h"

#include <utility>

namespace vl {

void showDesktopNotice(DesktopNotifier* notifier, const QString& title, const QString& body,
                       std::function<void()> fallback) {
  if (!notifier) {
    if (fallback) fallback();
    return;
  }
  notifier->notify(title, body, [fallback = std::move(fallback)](bool shown) {
    if (!shown && fallback) fallback();
  });
}

}  // namespace vl
