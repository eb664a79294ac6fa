// logind through QtDBus, against a fake login manager on a private bus. The
// fake only records Suspend requests: nothing here suspends the machine.

#include "platform/linux/linux_logind.h"

#include <QCoreApplication>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/linux_power.h"
#include "support/private_bus.h"
#include "support/qt_core_app.h"

namespace {

using vl::power::SuspendAnswer;
using vl::test::PrivateBus;

// Each test here calls this first, since QtDBus hands over replies through the event loop and that
// needs a QCoreApplication.
QCoreApplication& app() { return vl::test::ensureCoreApp(); }

// Both waits are cut to 500 ms, so a case with the silent fake ends soon.
// DestroyedBeforeTheAnswerCallsNothing spins for 1000 ms and relies on askTimeoutMs staying well
// below that.
vl::power::LinuxLogind::Options on(const std::string& address) {
  vl::power::LinuxLogind::Options o;
  o.busAddress = address;
  o.askTimeoutMs = 500;  // the silent fake is given up on after this
  o.suspendTimeoutMs = 500;
  return o;
}

// The callback writes into a local through a reference, so this has to spin until the answer is in
// before it returns. If the spin gives up, the result stays empty, and an empty optional equals no
// SuspendAnswer, so the caller's comparison fails too.
std::optional<SuspendAnswer> ask(vl::power::LinuxLogind& logind) {
  std::optional<SuspendAnswer> got;
  logind.canSuspend([&got](SuspendAnswer a) { got = a; });
  EXPECT_FALSE(got.has_value());  // never answered on the spot
  EXPECT_TRUE(vl::test::spinUntil([&] { return got.has_value(); }));
  return got;
}

TEST(LinuxLogind, CanSuspendAnswers) {
  app();
  struct Case {
    const char* fake;  // what the fake answers
    SuspendAnswer want;
  };
  // Whatever is not "yes" or "challenge" folds into No: "na", an error reply, and no reply at all.
  // The silent row is settled by the time-out and not by the fake.
  const Case cases[] = {
      {"yes", SuspendAnswer::Yes},      {"challenge", SuspendAnswer::Challenge},
      {"no", SuspendAnswer::No},        {"na", SuspendAnswer::No},
      {"error", SuspendAnswer::No},     {"silent", SuspendAnswer::No},
  };
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fake);
    auto fake = bus.startFake("fake_login1.py", {"--can-suspend", c.fake});
    ASSERT_NE(fake, nullptr);
    vl::power::LinuxLogind logind(on(bus.address()));
    EXPECT_EQ(ask(logind), c.want);
    EXPECT_EQ(vl::test::recordsOf(*fake, 1), QStringList{"CanSuspend"});
  }
}

TEST(LinuxLogind, NoServiceOrNoBusMeansNo) {
  app();
  // The bus runs but no fake is started on it, so the first block below meets a live bus on which
  // the login manager's name has no owner.
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  {
    SCOPED_TRACE("nobody owns the name");
    vl::power::LinuxLogind logind(on(bus.address()));
    EXPECT_EQ(ask(logind), SuspendAnswer::No);
  }
  {
    SCOPED_TRACE("no bus at the address");
    vl::power::LinuxLogind logind(on(bus.deadAddress()));
    EXPECT_EQ(ask(logind), SuspendAnswer::No);
  }
}

TEST(LinuxLogind, DestroyedBeforeTheAnswerCallsNothing) {
  app();
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  auto fake = bus.startFake("fake_login1.py", {"--can-suspend", "silent"});
  ASSERT_NE(fake, nullptr);
  // Declared outside the inner block, so a late callback would still write to a live variable and
  // be seen by the check at the end.
  bool called = false;
  {
    vl::power::LinuxLogind logind(on(bus.address()));
    logind.canSuspend([&called](SuspendAnswer) { called = true; });
    // Waiting for the record makes sure the call is under way when logind is destroyed. Without it
    // the object could go before the question was sent, and the test would prove nothing about a
    // pending reply.
    vl::test::recordsOf(*fake, 1);  // the question reached the fake
  }
  vl::test::spinFor(1000);  // past the time-out the call had
  EXPECT_FALSE(called);
}

TEST(LinuxLogind, SuspendRequestCarriesTheInteractiveFlag) {
  app();
  struct Case {
    const char* fake;
    bool interactive;
    bool accepted;
    const char* record;
  };
  // The error row still expects a record: the request reached the fake with its flag, and only the
  // reply turned it down.
  const Case cases[] = {
      {"ok", false, true, "Suspend interactive=false"},
      {"ok", true, true, "Suspend interactive=true"},
      {"error", false, false, "Suspend interactive=false"},
  };
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.record);
    auto fake = bus.startFake("fake_login1.py", {"--suspend", c.fake});
    ASSERT_NE(fake, nullptr);
    vl::power::LinuxLogind logind(on(bus.address()));
    std::optional<bool> accepted;
    logind.suspend(c.interactive, [&accepted](bool ok) { accepted = ok; });
    // This has to stop the test on failure, because the next line dereferences the optional.
    ASSERT_TRUE(vl::test::spinUntil([&] { return accepted.has_value(); }));
    EXPECT_EQ(*accepted, c.accepted);
    EXPECT_EQ(vl::test::recordsOf(*fake, 1), QStringList{c.record});
  }
}

// The whole road, as the window uses it: asked once at start, sleep offered
// only for "yes" or "challenge", the request sent without waiting.
TEST(LinuxLogind, PowerBackendOverTheBus) {
  app();
  struct Case {
    const char* canSuspend;
    const char* suspend;
    bool offered;
    const char* request;  // the record of the Suspend call, when offered
    bool refused;
  };
  // "challenge" means logind wants the user to authenticate first, so that row expects
  // interactive=true, which permits the prompt; "yes" goes without one.
  const Case cases[] = {
      {"yes", "ok", true, "Suspend interactive=false", false},
      {"challenge", "ok", true, "Suspend interactive=true", false},
      {"yes", "error", true, "Suspend interactive=false", true},
      {"no", "ok", false, nullptr, false},
      {"silent", "ok", false, nullptr, false},
  };
  PrivateBus bus;
  ASSERT_TRUE(bus.ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.canSuspend) + " / " + c.suspend);
    auto fake = bus.startFake("fake_login1.py", {"--can-suspend", c.canSuspend, "--suspend", c.suspend});
    ASSERT_NE(fake, nullptr);
    vl::power::LinuxPower p(std::make_unique<vl::power::LinuxLogind>(on(bus.address())));
    int changes = 0;
    int refusals = 0;
    p.watch({[&changes] { ++changes; }, [&refusals] { ++refusals; }});
    EXPECT_FALSE(p.canSleep());
    // The change callback fires once the answer is in, even where it is No; for the silent fake
    // that is after the 500 ms time-out.
    ASSERT_TRUE(vl::test::spinUntil([&] { return changes > 0; }));
    EXPECT_EQ(p.canSleep(), c.offered);
    // sleepNow() tells whether a request went out, not whether it was accepted: in the "yes /
    // error" row it returns true and the refusal arrives later through the second callback.
    EXPECT_EQ(p.sleepNow(), c.offered);
    if (!c.offered) {
      // Only the question was ever sent.
      p.watch({});
      EXPECT_EQ(vl::test::recordsOf(*fake, 1), QStringList{"CanSuspend"});
      continue;
    }
    const QStringList records = vl::test::recordsOf(*fake, 2);
    EXPECT_EQ(records, (QStringList{"CanSuspend", c.request}));
    if (c.refused) {
      EXPECT_TRUE(vl::test::spinUntil([&] { return refusals == 1; }));
    }
    // Neither the request nor its refusal counts as a change; the one change is the answer to the
    // question at the start.
    EXPECT_EQ(changes, 1);
  }
}

}  // namespace
