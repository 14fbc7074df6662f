// How the two logs record a product that a peer has pushed, by either road.
#pragma once

#include <string>

#include <fmt/format.h>

#include "base/loose.h"
#include "base/text.h"
#include "store/replication/receive_push.h"

namespace tesmar::hub {

inline std::string receipt_text(const store::PushReceipt& receipt) {
  return fmt::format("商品 {}（{}，视频 {}）", receipt.product_id,
                     receipt.is_new ? "新入池" : "更新", receipt.videos);
}

inline JsonObject push_in_entry(const std::string& peer, const JsonObject& payload,
                                const store::PushReceipt& receipt) {
  constexpr size_t TITLE_CHARS = 60;
  return {{"peer", peer},
          {"productId", receipt.product_id},
          {"title", first_chars(text_or_empty(payload["product"]["title"]), TITLE_CHARS)},
          {"new", receipt.is_new},
          {"videos", receipt.videos}};
}

}  // namespace tesmar::hub
