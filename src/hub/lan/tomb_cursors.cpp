#include "hub/lan/tomb_cursors.h"

#include <algorithm>

#include "base/loose.h"

namespace tesmar::hub {

JsonObject TombCursors::tomb_req(const std::string& peer) const {
  const std::lock_guard lock(mutex_);
  const auto found = cursors_.find(peer);
  const Cursor cursor = found == cursors_.end() ? Cursor() : found->second;
  return {{"tombSince", cursor.removed_at}, {"tombAfter", cursor.product_id}};
}

void TombCursors::tomb_advance(const std::string& peer, const JsonArray& tombs) {
  const auto last = std::find_if(tombs.rbegin(), tombs.rend(), [](const Json& tomb) {
    return truthy(tomb["productId"]) && truthy(tomb["removedAt"]);
  });
  if (last == tombs.rend()) return;
  const std::lock_guard lock(mutex_);
  cursors_[peer] = {to_text((*last)["removedAt"]), to_text((*last)["productId"])};
}

std::vector<std::string> TombCursors::next_fetches(const std::string& peer,
                                                   std::vector<std::string> wanted, size_t limit) {
  if (wanted.size() <= limit) return wanted;
  const std::lock_guard lock(mutex_);
  std::string& resume_at = first_unfetched_[peer];
  std::rotate(wanted.begin(), std::ranges::find(wanted, resume_at), wanted.end());
  resume_at = wanted[limit];
  wanted.resize(limit);
  return wanted;
}

}  // namespace tesmar::hub
