// Looking for things in a body whose layout is not known in advance.
#pragma once

#include <algorithm>
#include <string_view>

#include "base/json.h"

namespace tesmar::store {

// The body is at level 0, and what it holds at level 1.
constexpr int USUAL_WALK_DEPTH = 12;

// Whether `key` is the ASCII word `lower` in any letter case.
inline bool is_key(std::string_view key, std::string_view lower) {
  return std::ranges::equal(key, lower, [](char written, char wanted) {
    return (written >= 'A' && written <= 'Z' ? written - 'A' + 'a' : written) == wanted;
  });
}

// The first object that `node` holds under that key in any letter case, or an empty one.
const JsonObject& object_under(const JsonObject& node, std::string_view lower);

// Whether a key names a plan's id.
bool is_ad_id_key(std::string_view key);

// Calls `visit(key, value)` for the members of every object, each before those inside its value.
template <class Visit>
void iter_flat(const Json& node, const Visit& visit, int depth = 0) {
  if (depth > USUAL_WALK_DEPTH) return;
  if (node.is_array()) {
    for (const Json& item : node.as_array()) iter_flat(item, visit, depth + 1);
  } else if (node.is_object()) {
    for (const auto& [key, value] : node.as_object()) {
      visit(key, value);
      iter_flat(value, visit, depth + 1);
    }
  }
}

enum class Walk { inside, past };

// Calls `visit(object)` for every object down to level `depth`, each before those inside it. The
// visitor answers where the walk goes on.
template <class Visit>
void each_object(const Json& node, int depth, const Visit& visit) {
  if (depth < 0) return;
  if (node.is_array()) {
    for (const Json& item : node.as_array()) each_object(item, depth - 1, visit);
  } else if (node.is_object() && visit(node.as_object()) == Walk::inside) {
    for (const auto& [key, value] : node.as_object()) each_object(value, depth - 1, visit);
  }
}

// The first object that holds a number under that key in any letter case, or null.
const JsonObject* qc_find_node(const Json& node, std::string_view key_lower);

}  // namespace tesmar::store
