#include "ui/common/lru_cache.h"

#include <gtest/gtest.h>

#include <QString>

namespace vl {
namespace {

using Cache = LruCache<QString, int>;

int valueOf(Cache& c, const char* key) {
  const int* v = c.find(QString::fromLatin1(key));
  return v ? *v : -1;
}

TEST(LruCache, DropsTheLeastRecentlyUsedBeyondItsCapacity) {
  Cache c(3);
  c.insert("a", 1);
  c.insert("b", 2);
  c.insert("c", 3);
  EXPECT_EQ(valueOf(c, "a"), 1);  // a is now the most recent; b the least
  c.insert("d", 4);
  EXPECT_EQ(c.size(), 3u);
  EXPECT_EQ(valueOf(c, "b"), -1);
  EXPECT_EQ(valueOf(c, "a"), 1);
  EXPECT_EQ(valueOf(c, "c"), 3);
  EXPECT_EQ(valueOf(c, "d"), 4);
  // Found in the order a, c, d: a is the least recent now.
  c.insert("e", 5);
  EXPECT_EQ(valueOf(c, "a"), -1);
  EXPECT_EQ(valueOf(c, "c"), 3);
}

TEST(LruCache, InsertingAKeyAgainReplacesItsValueAndRenewsIt) {
  Cache c(2);
  c.insert("a", 1);
  c.insert("b", 2);
  c.insert("a", 10);
  EXPECT_EQ(c.size(), 2u);
  c.insert("c", 3);  // b was the least recent
  EXPECT_EQ(valueOf(c, "a"), 10);
  EXPECT_EQ(valueOf(c, "b"), -1);
}

TEST(LruCache, ClearAndTheSmallestCapacity) {
  Cache c(0);
  EXPECT_EQ(c.capacity(), 1u);
  c.insert("a", 1);
  c.insert("b", 2);
  EXPECT_EQ(c.size(), 1u);
  EXPECT_EQ(valueOf(c, "b"), 2);
  c.clear();
  EXPECT_EQ(c.size(), 0u);
  EXPECT_EQ(valueOf(c, "b"), -1);
  c.insert("c", 3);  // usable after a clear
  EXPECT_EQ(valueOf(c, "c"), 3);
}

}  // namespace
}  // namespace vl
