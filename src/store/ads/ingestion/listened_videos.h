#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

#include "store/ads/parsing/video_rows.h"
#include "store/database.h"

namespace tesmar::store {

// The hashes of the latest few hundred bodies, so that a repeated one is not stored again.
class SeenBodies {
 public:
  // False for a hash that is known.
  bool add(const std::string& hash);
  void forget(const std::string& hash);

 private:
  std::mutex mutex_;  // guards hashes_
  std::unordered_set<std::string> hashes_;
};

// The first 200, each as it was last seen.
void qc_store_videos(Connection& sql, const std::vector<ListenedVideo>& videos,
                     std::string_view shop_id, std::string_view now);

// For a capture of an analytics page that nothing else has a use for: keeps only its videos.
// Returns how many it found, or 0 for a body that was seen before.
int64_t ingest_listen_videos(Database& db, SeenBodies& seen, const JsonObject& payload,
                             const std::string& body_hash);

}  // namespace tesmar::store
