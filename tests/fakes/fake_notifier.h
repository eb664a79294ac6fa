#pragma once
// A notifier that records each notice and answers at once with `shows`.

#include <QString>

#include <functional>
#include <utility>
#include <vector>

#include "platform/desktop_notifier.h"

namespace vl {
namespace test {

class FakeNotifier final : public DesktopNotifier {
 public:
  bool shows = true;
  std::vector<std::pair<QString, QString>> notices;

  void notify(const QString& title, const QString& body, std::function<void(bool)> done) override {
    notices.emplace_back(title, body);
    done(shows);
  }
};

}  // namespace test
}  // namespace vl
