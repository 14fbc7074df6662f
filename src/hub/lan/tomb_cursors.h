#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/json.h"

namespace tesmar::hub {

// How far alignment has come with each peer, by LAN address or cloud device id. A restart begins
// again, which is harmless. Safe from any thread.
class TombCursors {
 public:
  // `tombSince` and `tombAfter`, for the next manifest request.
  JsonObject tomb_req(const std::string& peer) const;
  // To the last usable record of a page that has been applied.
  void tomb_advance(const std::string& peer, const JsonArray& tombs);

  // At most `limit` of the wanted products, from where the last pass stopped. Some are wanted on
  // every pass, such as one with a video that is in the bin here, and must not keep back the rest.
  std::vector<std::string> next_fetches(const std::string& peer, std::vector<std::string> wanted,
                                        size_t limit);

 private:
  struct Cursor {
    std::string removed_at;
    std::string product_id;
  };

  mutable std::mutex mutex_;  // guards both
  std::map<std::string, Cursor> cursors_;
  std::map<std::string, std::string> first_unfetched_;
};

}  // namespace tesmar::hub
