// The mailbox refuses a payload over 60 KB. A reply that was always refused would stall every
// alignment at the same place, so replies are cut to a budget below that.
#pragma once

#include <functional>

#include "base/json.h"

namespace tesmar::hub {

constexpr size_t CLOUD_MAIL_BUDGET = 51200;

// Bytes of compact JSON.
size_t cloud_payload_size(const auto& payload) {
  return dump_json(payload, {.compact = true}).size();
}

// A prefix of `items`, maybe empty, whose mail is within the budget.
JsonArray cloud_fit(JsonArray items, const std::function<JsonObject(const JsonArray&)>& make_body);

// A product's detail as items that each fit a mail. The first is the product; those that follow
// name it by its id alone and add to one of its lists. Only a record that is too large by itself
// still gives an item over the budget.
JsonArray split_detail_body(JsonObject detail);

// Fills one "pool_detail_response" after another, and sends each when the next item does not fit.
class DetailPacker {
 public:
  // Says whether the mailbox took the payload.
  using Send = std::function<bool(const JsonObject&)>;

  explicit DetailPacker(Send send) : send_(std::move(send)) {}

  // False once the mailbox takes no more, which ends the answer.
  bool add(JsonObject detail);
  // Sends what is left. True when every item has gone out.
  bool finish();

  size_t items_sent() const { return items_sent_; }

 private:
  void flush();

  Send send_;
  JsonArray pending_;
  size_t pending_size_ = 0;  // of the mail that pending_ would make
  size_t items_sent_ = 0;
  bool complete_ = true;
  bool interrupted_ = false;
};

}  // namespace tesmar::hub
