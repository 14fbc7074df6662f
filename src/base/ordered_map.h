#pragma once

#include <map>
#include <utility>
#include <vector>

namespace tesmar {

// A map that is walked in the order in which its keys first came.
template <class Key, class Value>
class OrderedMap {
 public:
  // A new key goes last, with an empty value. The reference holds until the next new key.
  Value& operator[](const Key& key) {
    const auto [place, is_new] = positions_.try_emplace(key, entries_.size());
    if (is_new) entries_.emplace_back(key, Value());
    return entries_[place->second].second;
  }

  bool contains(const Key& key) const { return positions_.contains(key); }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<Key, Value>> entries_;
  std::map<Key, size_t> positions_;
};

}  // namespace tesmar
