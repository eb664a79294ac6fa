// The scripted reader is shared by the sampler's tests: its gate must hold a
// read on another thread until opened, and its script must play in order.
#include "fakes/scripted_reader.h"

#include <memory>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace vl {
namespace {

TEST(ScriptedReader, PlaysTheScriptInOrderAndCopiesTheMask) {
  auto script = std::make_shared<test::ReaderScript>();
  Snapshot own = test::snapshotAt(20);
  // A mask unlike the reader's own, so the later check can tell a kept mask from a copied one.
  own.parts = 0x03;
  script->pushSnapshot(test::snapshotAt(10));
  script->pushThrow("boom");
  script->pushSnapshot(own, true);
  script->setFallback(test::snapshotAt(99));
  StaticInfo info;
  info.model = "fake";
  script->setStaticInfo(info);

  auto reader = std::make_unique<test::ScriptedReader>(script);
  EXPECT_EQ(reader->parts, kPartsFull);
  // Set after construction, so the next read must pick up the current mask and not the one the
  // reader began with.
  reader->parts = kPartsLight;
  Snapshot a = reader->read();
  EXPECT_EQ(a.unixTime, 10);
  EXPECT_EQ(a.parts, kPartsLight);
  EXPECT_THROW(reader->read(), std::runtime_error);
  EXPECT_EQ(reader->read().parts, 0x03) << "kept as scripted";
  EXPECT_EQ(reader->read().unixTime, 99) << "fallback once the queue is empty";
  EXPECT_EQ(reader->staticInfo().model, "fake");
  script->setStaticInfoThrows(true);
  EXPECT_THROW(reader->staticInfo(), std::runtime_error);

  // The read that threw counts too: 10, the throw, the scripted mask and the fallback make four.
  // Its mask was also recorded.
  EXPECT_EQ(script->reads(), 4);
  EXPECT_EQ(script->staticInfoCalls(), 2);
  EXPECT_EQ(script->partsSeen().size(), 4u);
  EXPECT_FALSE(script->destroyed());
  reader.reset();
  EXPECT_TRUE(script->destroyed());
}

TEST(ScriptedReader, GateHoldsAReadOnAnotherThreadUntilOpened) {
  auto script = std::make_shared<test::ReaderScript>();
  script->pushSnapshot(test::snapshotAt(7));
  script->close();
  test::ScriptedReader reader(script);
  std::int64_t got = 0;
  std::thread t([&] { got = reader.read().unixTime; });
  // Without this wait the two checks below could pass merely because the thread had not reached
  // its read yet.
  ASSERT_TRUE(script->waitUntilBlocked());
  // A held read is not counted and has not taken its snapshot from the queue.
  EXPECT_EQ(script->reads(), 0);
  EXPECT_EQ(script->pending(), 1u);
  script->open();
  ASSERT_TRUE(script->waitForReads(1));
  // The read is counted before the thread has necessarily stored its result, so only the join
  // makes it right to look at got.
  t.join();
  EXPECT_EQ(got, 7);
}

}  // namespace
}  // namespace vl
