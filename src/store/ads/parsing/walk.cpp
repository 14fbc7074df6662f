#include "store/ads/parsing/walk.h"

#include "base/text.h"

namespace tesmar::store {

const JsonObject& object_under(const JsonObject& node, std::string_view lower) {
  for (const auto& [key, value] : node) {
    if (value.is_object() && is_key(key, lower)) return value.as_object();
  }
  static const JsonObject none;
  return none;
}

bool is_ad_id_key(std::string_view key) {
  return is_key(key, "adid") || is_key(key, "ad_id") || is_key(key, "promotion_id") ||
         is_key(key, "promotionid");
}

const JsonObject* qc_find_node(const Json& node, std::string_view key_lower) {
  const JsonObject* found = nullptr;
  each_object(node, USUAL_WALK_DEPTH, [&](const JsonObject& object) {
    for (const auto& [key, value] : object) {
      if (!found && value.is_number() && to_lower(key) == key_lower) found = &object;
    }
    return found ? Walk::past : Walk::inside;
  });
  return found;
}

}  // namespace tesmar::store
