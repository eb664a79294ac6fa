// Notices through the desktop's notification service, against a fake
// service on a private session bus that prints what it receives.

#include "platform/linux/linux_notifier.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fakes/fake_notifier.h"
#include "support/private_bus.h"
#include "support/qt_core_app.h"

namespace {

using vl::test::PrivateBus;

QCoreApplication& app() { return vl::test::ensureCoreApp(); }

// Four bytes a pixel make 24 bytes for 3 x 2, the size the notifier accepts. Width and height
// differ so that a swap of the two would show in the received image, as would a wrong stride (3 *
// 4 = 12).
vl::NoticeImage smallIcon() {
  vl::NoticeImage icon;
  icon.width = 3;
  icon.height = 2;
  icon.rgba.assign(3 * 2 * 4, '\x7f');
  return icon;
}

std::unique_ptr<vl::LinuxNotifier> notifierOn(const std::string& address, vl::NoticeImage icon = smallIcon()) {
  vl::LinuxNotifier::Options o;
  o.busAddress = address;
  o.icon = std::move(icon);
  o.timeoutMs = 500;  // the silent fake is given up on after this
  return std::make_unique<vl::LinuxNotifier>(std::move(o));
}

// Sends one notice and waits for its outcome.
bool send(vl::LinuxNotifier& n, const QString& title, const QString& body) {
  // An outcome that never comes is returned as false, but the expectation on the spin has failed
  // by then, so it cannot pass for a plain "not shown".
  std::optional<bool> shown;
  n.notify(title, body, [&shown](bool s) { shown = s; });
  EXPECT_FALSE(shown.has_value());  // never answered on the spot
  EXPECT_TRUE(vl::test::spinUntil([&] { return shown.has_value(); }));
  return shown.value_or(false);
}

// A line that is not a JSON object gives an empty object, so a garbled record fails the value
// checks instead of crashing.
QJsonObject json(const QString& line) { return QJsonDocument::fromJson(line.toUtf8()).object(); }

TEST(LinuxNotifier, ANoticeAsTheServiceReceivesIt) {
  app();
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  auto fake = bus.startFake("fake_notifications.py", {});
  ASSERT_NE(fake, nullptr);
  auto n = notifierOn(bus.address());
  // Both texts hold characters outside ASCII, so an encoding slip on the way to the service would
  // show in the summary or the body.
  EXPECT_TRUE(send(*n, QString::fromUtf8("Máy đang quá nóng"), QString::fromUtf8("CPU 97 °C.")));

  const QStringList records = vl::test::recordsOf(*fake, 2);
  // Stops here on a short list, since the records are indexed below. The order matters as well:
  // the capabilities are asked before the notice is sent.
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(json(records[0]).value("call").toString(), "GetCapabilities");
  const QJsonObject r = json(records[1]);
  EXPECT_EQ(r.value("call").toString(), "Notify");
  EXPECT_EQ(r.value("app").toString(), "Velmora");
  // In the notification protocol 0 means a new notice, not an update of an earlier one.
  EXPECT_EQ(r.value("replaces").toInt(), 0);
  EXPECT_EQ(r.value("icon").toString(), "");
  EXPECT_EQ(r.value("summary").toString(), QString::fromUtf8("Máy đang quá nóng"));
  EXPECT_EQ(r.value("body").toString(), QString::fromUtf8("CPU 97 °C."));
  EXPECT_EQ(r.value("actions").toArray().size(), 0);
  // The protocol counts this in milliseconds, so the notice asks for ten seconds.
  EXPECT_EQ(r.value("expire").toInt(), 10000);
  EXPECT_EQ(r.value("hints").toArray(), QJsonArray{"image-data"});
  // width, height, row stride, alpha, bits per sample, channels, bytes
  EXPECT_EQ(r.value("image").toArray(), (QJsonArray{3, 2, 12, true, 8, 4, 24}));
}

TEST(LinuxNotifier, TextsStayPlainWhateverTheServiceReads) {
  app();
  struct Case {
    const char* caps;
    const char* body;  // as received
  };
  // A service with body-markup parses the body, so "<b>" has to go out as "&lt;b&gt;" to be seen
  // as typed. One without it would show those escapes literally, so there the text goes out
  // untouched.
  const Case cases[] = {
      {"body", "<b>app</b> & co"},
      {"body,body-markup", "&lt;b&gt;app&lt;/b&gt; &amp; co"},
  };
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    auto fake = bus.startFake("fake_notifications.py", {"--caps", c.caps});
    ASSERT_NE(fake, nullptr);
    auto n = notifierOn(bus.address());
    EXPECT_TRUE(send(*n, "<i>Title</i>", "<b>app</b> & co"));
    const QStringList records = vl::test::recordsOf(*fake, 2);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(json(records[1]).value("summary").toString(), "<i>Title</i>");  // never read as markup
    EXPECT_EQ(json(records[1]).value("body").toString(), c.body);
  }
}

TEST(LinuxNotifier, NotShownWhereNoServiceTakesIt) {
  app();
  struct Case {
    const char* name;
    QStringList fakeArgs;  // empty: no fake at all
    bool deadBus;
  };
  // Either call can sink a notice: an error to the capabilities question is enough, and so is a
  // failed or unanswered Notify. The silent row ends through the 500 ms time-out.
  const Case cases[] = {
      {"no service on the bus", {}, false},
      {"no bus at all", {}, true},
      {"capabilities fail", {"--caps-answer", "error"}, false},
      {"notify fails", {"--notify", "error"}, false},
      {"notify never answers", {"--notify", "silent"}, false},
  };
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the if, so the fake process lives until the notice has had its outcome.
    std::unique_ptr<vl::test::LineProcess> fake;
    if (!c.fakeArgs.isEmpty()) {
      fake = bus.startFake("fake_notifications.py", c.fakeArgs);
      ASSERT_NE(fake, nullptr);
    }
    auto n = notifierOn(c.deadBus ? bus.deadAddress() : bus.address());
    // send() also checks that the failure is not reported from inside notify(), even with no bus
    // to talk to.
    EXPECT_FALSE(send(*n, "t", "b"));
  }
}

TEST(LinuxNotifier, CapabilitiesAskedOnceAndAgainAfterAFailure) {
  app();
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  // One notifier serves the whole test, because the state it keeps between notices is what counts:
  // a failed question must not be remembered, a good answer must.
  auto n = notifierOn(bus.address());
  // No service yet: nothing shown, and the next notice asks again.
  EXPECT_FALSE(send(*n, "t0", "b0"));

  auto fake = bus.startFake("fake_notifications.py", {});
  ASSERT_NE(fake, nullptr);
  // Two notices before the first answer: one question, both sent.
  std::vector<bool> shown;
  n->notify("t1", "b1", [&shown](bool s) { shown.push_back(s); });
  n->notify("t2", "b2", [&shown](bool s) { shown.push_back(s); });
  ASSERT_TRUE(vl::test::spinUntil([&] { return shown.size() == 2; }));
  EXPECT_EQ(shown, (std::vector<bool>{true, true}));
  EXPECT_TRUE(send(*n, "t3", "b3"));

  QStringList calls;
  for (const QString& line : vl::test::recordsOf(*fake, 4)) {
    const QJsonObject r = json(line);
    // The capabilities record has no summary, which reads as an empty string; hence the trailing
    // space in "GetCapabilities " below.
    calls << r.value("call").toString() + " " + r.value("summary").toString();
  }
  // "t0" is absent because the fake started after it, and "t3" follows without a second question
  // because the answer was kept.
  EXPECT_EQ(calls, (QStringList{"GetCapabilities ", "Notify t1", "Notify t2", "Notify t3"}));
}

TEST(LinuxNotifier, AnImageOfTheWrongSizeIsLeftOut) {
  app();
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  auto fake = bus.startFake("fake_notifications.py", {});
  ASSERT_NE(fake, nullptr);
  vl::NoticeImage bad = smallIcon();
  // Leaves 23 bytes where 3 x 2 x 4 asks for 24. The notice still goes out, just without its
  // image-data hint.
  bad.rgba.pop_back();
  auto n = notifierOn(bus.address(), bad);
  EXPECT_TRUE(send(*n, "t", "b"));
  const QStringList records = vl::test::recordsOf(*fake, 2);
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(json(records[1]).value("hints").toArray(), QJsonArray{});
}

// Where the desktop does not show a notice, the caller's own way does.
TEST(DesktopNotice, FallsBackOnlyWhenNotShown) {
  vl::test::FakeNotifier yes;
  vl::test::FakeNotifier no;
  no.shows = false;
  const struct {
    const char* name;
    vl::DesktopNotifier* notifier;
    int fallbacks;
  } cases[] = {{"shown", &yes, 0}, {"not shown", &no, 1}, {"no notifier", nullptr, 1}};
  for (const auto& c : cases) {
    int fallbacks = 0;
    // The count is checked right after this call with no spinning, so the fakes have to give their
    // outcome before it returns. A null notifier is allowed and leads straight to the fallback.
    vl::showDesktopNotice(c.notifier, "t", "b", [&fallbacks] { ++fallbacks; });
    EXPECT_EQ(fallbacks, c.fallbacks) << c.name;
  }
  EXPECT_EQ(yes.notices.size(), 1u);
  // The notifier that shows nothing was still tried once: the fallback comes after the attempt,
  // not in its place.
  EXPECT_EQ(no.notices.size(), 1u);
}

}  // namespace
