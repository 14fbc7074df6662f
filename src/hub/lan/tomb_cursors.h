#pragma once

#include <map>
#include <mutex>
#include <string>

#include "base/json.h"

namespace tesmar::hub {

// How far this hub has read each peer's tombstones, by LAN address or cloud device id. A restart
// begins again, which is harmless. Safe from any thread.
class TombCursors {
 public:
  // `tombSince` and `tombAfter`, for the next manifest request.
  JsonObject tomb_req(const std::string& peer) const;
  // To the last usable record of a page that has been applied.
  void tomb_advance(const std::string& peer, const JsonArray& tombs);

 private:
  struct Cursor {
    std::string removed_at;
    std::string product_id;
  };

  mutable std::mutex mutex_;  // guards cursors_
  std::map<std::string, Cursor> cursors_;
};

}  // namespace tesmar::hub
