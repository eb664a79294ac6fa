// The mailbox carries the service's commands to the sampling thread: only the
// latest of a coalesced kind survives, the queue stays bounded without ever
// losing a Stop, and a waiter wakes when a command arrives.
#include "engine/mailbox.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vl {
namespace {

using namespace std::chrono_literals;

// Only kind and flag are set here; a test that needs a payload, such as the language in the
// config, fills it in on the returned command.
Command cmd(std::uint8_t kind, bool flag = false) {
  Command c;
  c.kind = kind;
  c.flag = flag;
  return c;
}

// Kinds are widened to int so that whole queues compare against a plain list and a failure prints
// numbers, not characters.
std::vector<int> kinds(const std::deque<Command>& q) {
  std::vector<int> out;
  for (const Command& c : q) out.push_back(c.kind);
  return out;
}

TEST(MailBox, CoalescesOnlyTheKindsWhoseLatestInstanceMatters) {
  struct Case {
    std::uint8_t kind;
    std::size_t kept;  // of two posts of the same kind
  };
  const Case cases[] = {
      {Command::ApplyConfig, 1},      {Command::SetVisible, 1},
      {Command::CalibrationStart, 2}, {Command::CalibrationCancel, 2},
      {Command::MarkAlertsSeen, 2},   {Command::Resample, 1},
      {Command::CheckUpdateNow, 2},   {Command::Stop, 2},
  };
  for (const Case& c : cases) {
    // A fresh box for each kind, so the size after two posts depends on that kind alone: 1 if the
    // second replaced the first, 2 if both stayed.
    MailBox box;
    box.post(cmd(c.kind));
    box.post(cmd(c.kind));
    EXPECT_EQ(box.size(), c.kept) << "kind " << int(c.kind);
  }
}

TEST(MailBox, CoalescedCommandKeepsTheNewestAndMovesToTheBack) {
  MailBox box;
  box.post(cmd(Command::SetVisible, true));
  box.post(cmd(Command::MarkAlertsSeen));
  Command cfg = cmd(Command::ApplyConfig);
  cfg.config.lang = "vi";
  box.post(cfg);
  box.post(cmd(Command::SetVisible, false));
  cfg.config.lang = "en";
  box.post(cfg);

  std::deque<Command> got = box.drain();
  // The fourth post removes the first SetVisible and appends the new one, giving MarkAlertsSeen,
  // ApplyConfig, SetVisible. The fifth does the same for ApplyConfig, which therefore ends up
  // last.
  ASSERT_EQ(kinds(got), (std::vector<int>{Command::MarkAlertsSeen, Command::SetVisible,
                                          Command::ApplyConfig}));
  EXPECT_FALSE(got[1].flag) << "the second SetVisible wins";
  EXPECT_EQ(got[2].config.lang, "en");
  EXPECT_EQ(box.size(), 0u) << "drain empties the mailbox";
  EXPECT_TRUE(box.drain().empty());
}

TEST(MailBox, FullMailboxMakesRoomByTheRule) {
  // Oldest first: a Stop, a CheckUpdateNow, then MarkAlertsSeen up to 64.
  auto fill = [](MailBox& box, bool withCheck) {
    // The Stop goes in first, so plain oldest-first eviction would pick it and the checks on
    // front() would fail.
    box.post(cmd(Command::Stop));
    if (withCheck) box.post(cmd(Command::CheckUpdateNow));
    while (box.size() < kMailBoxLimit) box.post(cmd(Command::MarkAlertsSeen));
  };

  {  // Same kind queued: its oldest goes.
    MailBox box;
    fill(box, true);
    // CheckUpdateNow does not coalesce, so this post meets a full queue: Stop, CheckUpdateNow and
    // 62 MarkAlertsSeen. Dropping the older check and appending the new one leaves 64 again.
    box.post(cmd(Command::CheckUpdateNow));
    std::deque<Command> got = box.drain();
    ASSERT_EQ(got.size(), kMailBoxLimit);
    EXPECT_EQ(got.front().kind, Command::Stop);
    EXPECT_EQ(got[1].kind, Command::MarkAlertsSeen) << "older CheckUpdateNow removed";
    EXPECT_EQ(got.back().kind, Command::CheckUpdateNow);
  }
  {  // None of the kind: the oldest non-Stop goes, the Stop stays.
    MailBox box;
    fill(box, false);
    // The queue holds a Stop and 63 MarkAlertsSeen. The first MarkAlertsSeen is given up, although
    // it is only second in age.
    box.post(cmd(Command::CheckUpdateNow));
    std::deque<Command> got = box.drain();
    ASSERT_EQ(got.size(), kMailBoxLimit);
    EXPECT_EQ(got.front().kind, Command::Stop);
    EXPECT_EQ(got.back().kind, Command::CheckUpdateNow);
  }
  {  // A Stop is always appended, beyond the limit.
    MailBox box;
    fill(box, true);
    box.post(cmd(Command::Stop));
    EXPECT_EQ(box.size(), kMailBoxLimit + 1);
    EXPECT_EQ(box.drain().back().kind, Command::Stop);
  }
}

TEST(MailBox, OnlyStopsQueuedDropsTheNewcomer) {
  MailBox box;
  for (std::size_t i = 0; i < kMailBoxLimit; ++i) box.post(cmd(Command::Stop));
  // The loop relies on Stop having the highest number of the kinds. It covers coalescing and plain
  // kinds alike, since neither may push out a Stop.
  for (std::uint8_t kind = Command::ApplyConfig; kind < Command::Stop; ++kind) box.post(cmd(kind));
  std::deque<Command> got = box.drain();
  ASSERT_EQ(got.size(), kMailBoxLimit);
  for (const Command& c : got) EXPECT_EQ(c.kind, Command::Stop);
}

TEST(MailBox, WaitForReportsWhetherACommandIsQueued) {
  MailBox box;
  EXPECT_FALSE(box.waitFor(0ms));
  EXPECT_FALSE(box.waitFor(5ms)) << "nothing posted: the wait runs out";
  box.post(cmd(Command::Resample));
  EXPECT_TRUE(box.waitFor(0ms));
  EXPECT_TRUE(box.waitFor(1h)) << "returns at once when a command is queued";
  EXPECT_EQ(box.size(), 1u) << "waiting takes nothing out";
}

TEST(MailBox, WaiterWakesWhenAnotherThreadPosts) {
  MailBox box;
  bool woke = false;
  // The post may come before or after the wait begins, and both orders must give true. Reading
  // woke is free of a race only because join() comes first.
  std::thread waiter([&] { woke = box.waitFor(1h); });
  box.post(cmd(Command::Stop));
  waiter.join();
  EXPECT_TRUE(woke);
}

TEST(MailBox, PostsFromManyThreadsAllArrive) {
  MailBox box;
  std::vector<std::thread> posters;
  for (int t = 0; t < 4; ++t) {
    posters.emplace_back([&box] {
      // Four threads with ten posts each make 40, below the limit of 64, so nothing is evicted
      // even if the reader starts late. The kind must be one that does not coalesce, or the total
      // would fall short.
      for (int i = 0; i < 10; ++i) box.post(cmd(Command::MarkAlertsSeen));
    });
  }
  std::size_t seen = 0;
  std::thread reader([&] {
    while (seen < 40) {
      // A wait that runs out just goes round again. One drain may take several commands, so the
      // sizes are added up; only the reader touches seen until it is joined.
      if (box.waitFor(10ms)) seen += box.drain().size();
    }
  });
  for (std::thread& p : posters) p.join();
  reader.join();
  EXPECT_EQ(seen, 40u);
  EXPECT_EQ(box.size(), 0u);
}

}  // namespace
}  // namespace vl
