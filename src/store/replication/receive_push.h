// The rules by which a peer's product is merged into the pool, however it travelled.
#pragma once

#include <string>
#include <string_view>

#include "base/json.h"
#include "store/capture/image_queue.h"
#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::store {

struct PushOrigin {
  std::string source_ip;  // of a LAN peer; marks a product that enters the pool
  std::string from_name;  // recorded with the deletions that it brings
  // On: the side that changed last wins. Off: the push replaces the product's own data and only
  // fills the blanks of its metadata. Either way a text that the push lacks stays as it is.
  bool lww = false;
  // For a push that only adds to an earlier one, and must not pool the product by itself.
  bool only_if_pooled = false;
};

struct PushReceipt {
  std::string error;  // of a refusal, which has changed nothing
  bool tombstoned = false;

  std::string product_id;
  bool is_new = false;  // unknown here in any state
  int64_t videos = 0;   // pushed videos that were taken
  int64_t done = 0;     // videos that became done

  bool ok() const { return error.empty(); }
  JsonObject json() const;
};

// Merges a push payload, with the `fileLinks` that it may carry, in one transaction. Keys that are
// missing or of the wrong kind count as empty. It never lowers a video's status or replaces a
// verdict, and it refuses a product that was removed here after the sender last touched it.
PushReceipt pool_receive_push(Database& db, ImageQueue& images, const PoolFolders& folders,
                              const JsonObject& payload, const PushOrigin& origin);

}  // namespace tesmar::store
