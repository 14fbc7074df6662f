// The rule for what to fetch from a peer. It only ever pulls: where this hub is ahead, the peer
// fetches in a pass of its own.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "base/json.h"
#include "store/database.h"
#include "store/replication/manifest.h"

namespace tesmar::store {

// Whether a peer's manifest entry shows anything that this hub's entry of the same product lacks:
// a video, a done mark or a later change.
bool pool_diff_need(const Json& theirs, const Json& ours);

// This hub's manifest as it stood at construction, to compare with those of peers.
class PoolDiff {
 public:
  struct Result {
    std::vector<std::string> wanted;  // each product once, in the peer's order
    int64_t blocked = 0;              // entries passed over because of a tombstone
  };

  explicit PoolDiff(Database& db);

  // With `follow_remove`, a product that the peer has not changed since its removal here is not
  // wanted. Entries without an id are ignored.
  Result against(const JsonArray& their_manifest, bool follow_remove) const;

 private:
  Database& db_;
  std::unordered_map<std::string, ManifestEntry> ours_;  // by product id
};

}  // namespace tesmar::store
