/*
 * Keeps replies within the mail budget in two ways. A plain list is cut from its end until the
 * mail made of it fits, while a product's detail is split into several items and loses nothing.
 * The packer splits each detail first and then gathers the items into mails, so one mail may hold
 * several products and one product may span mails. Sizes are taken from the compact JSON.
 */
#include "hub/cloud/budget.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tesmar::hub {
namespace {

constexpr double SHRINK_FACTOR = 0.7;
constexpr size_t ENTRY_ALLOWANCE = 8;
constexpr size_t LEAST_USEFUL_ROOM = 2048;

// Each list builds on those before it: the bin keeps videos out, a done mark needs its video, and
// a link its done mark.
constexpr std::array DETAIL_LISTS{"deletedVideos", "videos", "doneVideos", "fileLinks"};

JsonObject detail_mail(JsonArray items) {
  return {{"kind", "pool_detail_response"}, {"items", std::move(items)}};
}

size_t mail_size(const auto& only_item) {
  static const size_t ENVELOPE = cloud_payload_size(detail_mail({}));
  return ENVELOPE + cloud_payload_size(only_item);
}

// An item over the budget leaves 0; without the min the unsigned subtraction would wrap to a huge
// room.
size_t room_beside(const JsonObject& item) {
  return CLOUD_MAIL_BUDGET - std::min(mail_size(item), CLOUD_MAIL_BUDGET);
}

// Fills each chunk in order until the next entry would pass `room`. With a room of 100 and entries
// of 40 bytes, each counted as 48, two share a chunk and the third opens another. An entry larger
// than the room gets a chunk of its own, and an empty list gives no chunk.
std::vector<JsonArray> cut_into_chunks(const JsonArray& entries, size_t room) {
  std::vector<JsonArray> chunks;
  size_t used = 0;
  for (const Json& entry : entries) {
    const size_t size = cloud_payload_size(entry) + ENTRY_ALLOWANCE;
    if (chunks.empty() || used + size > room) {
      chunks.emplace_back();
      used = 0;
    }
    chunks.back().push_back(entry);
    used += size;
  }
  return chunks;
}

JsonObject later_piece(const JsonObject& head, const char* list, JsonArray entries) {
  return {{"product", JsonObject{{"product_id", head["product"]["product_id"]}}},
          {list, std::move(entries)}};
}

// Runs only when the head leaves useful room, so it was the videos that made the detail too large.
// The first chunk travels in the head itself.
JsonArray split_videos(JsonObject head, const JsonArray& videos) {
  JsonArray items;
  for (JsonArray& chunk : cut_into_chunks(videos, room_beside(head))) {
    if (items.empty()) {
      head.set("videos", std::move(chunk));
      items.emplace_back(head);
    } else {
      items.emplace_back(later_piece(head, "videos", std::move(chunk)));
    }
  }
  return items;
}

JsonArray split_every_list(const JsonObject& detail) {
  JsonObject head = detail;
  for (const char* list : DETAIL_LISTS) head.set(list, JsonArray());
  JsonArray items;
  // The bare head goes first, so that the receiver has the product before the pieces that name it
  // only by id.
  items.emplace_back(head);
  for (const char* list : DETAIL_LISTS) {
    const size_t room = room_beside(later_piece(head, list, {}));
    for (JsonArray& chunk : cut_into_chunks(detail[list].items(), room)) {
      items.emplace_back(later_piece(head, list, std::move(chunk)));
    }
  }
  return items;
}

}  // namespace

JsonArray cloud_fit(JsonArray items, const std::function<JsonObject(const JsonArray&)>& make_body) {
  while (!items.empty() && cloud_payload_size(make_body(items)) > CLOUD_MAIL_BUDGET) {
    // Rounding down makes each step strictly smaller, for example 3, 2, 1, 0, so the loop ends
    // even when one item alone is too large.
    items.resize(static_cast<size_t>(static_cast<double>(items.size()) * SHRINK_FACTOR));
  }
  return items;
}

JsonArray split_detail_body(JsonObject detail) {
  if (mail_size(detail) <= CLOUD_MAIL_BUDGET) {
    JsonArray whole;
    whole.emplace_back(std::move(detail));
    return whole;
  }
  JsonObject head = detail;
  const Json videos = head.take("videos");
  head.set("videos", JsonArray());
  if (room_beside(head) <= LEAST_USEFUL_ROOM) return split_every_list(detail);
  return split_videos(std::move(head), videos.items());
}

bool DetailPacker::add(JsonObject detail) {
  for (Json& item : split_detail_body(std::move(detail))) {
    const size_t with_comma = cloud_payload_size(item) + 1;
    if (pending_size_ + with_comma > CLOUD_MAIL_BUDGET) flush();
    if (interrupted_) return false;
    // A flush leaves the old size standing, so the first item of a new mail starts the count over,
    // envelope included.
    pending_size_ = pending_.empty() ? mail_size(item) : pending_size_ + with_comma;
    pending_.push_back(std::move(item));
  }
  return true;
}

bool DetailPacker::finish() {
  flush();
  return complete_;
}

void DetailPacker::flush() {
  if (pending_.empty()) return;
  const size_t count = pending_.size();
  // The items leave `pending_` whether or not the send succeeds, so a refused mail is dropped and
  // not sent again.
  if (send_(detail_mail(std::exchange(pending_, {})))) {
    items_sent_ += count;
    return;
  }
  complete_ = false;
  // An item that is too large is refused on every pass, and must not keep back those behind it.
  interrupted_ = pending_size_ <= CLOUD_MAIL_BUDGET;
}

}  // namespace tesmar::hub
