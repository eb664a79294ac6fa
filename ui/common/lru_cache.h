#pragma once
// A map with a fixed number of entries that drops the one used least
// recently: for caches whose keys come from outside (executable paths, app
// names), which would otherwise grow with every name the machine ever ran.

#include <QHash>

#include <cstddef>
#include <list>
#include <utility>

namespace vl {

template <typename Key, typename Value>
class LruCache {
 public:
  // A capacity of 0 is taken as 1.
  explicit LruCache(std::size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

  // The value stored under `key`, which becomes the most recently used; null
  // when there is none. Valid until the next insert or clear.
  const Value* find(const Key& key) {
    const auto hit = index_.constFind(key);
    if (hit == index_.constEnd()) return nullptr;
    order_.splice(order_.begin(), order_, *hit);
    return &order_.front().second;
  }

  // Stores `value` under `key` as the most recently used entry, replacing
  // what the key held; beyond the capacity the least recently used goes.
  void insert(const Key& key, Value value) {
    const auto hit = index_.constFind(key);
    if (hit != index_.constEnd()) {
      order_.splice(order_.begin(), order_, *hit);
      order_.front().second = std::move(value);
      return;
    }
    order_.emplace_front(key, std::move(value));
    index_.insert(key, order_.begin());
    if (order_.size() > capacity_) {
      index_.remove(order_.back().first);
      order_.pop_back();
    }
  }

  void clear() {
    index_.clear();
    order_.clear();
  }

  std::size_t size() const { return order_.size(); }
  std::size_t capacity() const { return capacity_; }

 private:
  using Entries = std::list<std::pair<Key, Value>>;
  std::size_t capacity_;
  Entries order_;  // most recently used first
  QHash<Key, typename Entries::iterator> index_;
};

}  // namespace vl
