#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

constexpr size_t MANIFEST_VID_MAX = 60;

// One pooled product in the summary by which hubs find out what they lack.
class ManifestEntry {
 public:
  ManifestEntry(std::string product_id, std::string changed_at, std::string meta_changed_at)
      : product_id_(std::move(product_id)),
        changed_at_(std::move(changed_at)),
        meta_changed_at_(std::move(meta_changed_at)) {}

  const std::string& product_id() const { return product_id_; }
  void add_video(std::string_view id, bool done);

  // `productId`, `videoIds` (at most MANIFEST_VID_MAX) and their full count `v`, all `doneIds` and
  // their count `done`, and when the product (`ts`) and its metadata (`metaTs`) last changed.
  JsonObject json() const;

 private:
  std::string product_id_;
  std::string changed_at_;
  std::string meta_changed_at_;
  // A line for each: a mark for its state, then its id. As JSON they take five times the memory.
  std::string videos_;
};

std::vector<ManifestEntry> pool_manifest(Database& db);

struct ManifestPage {
  JsonArray entries;
  int64_t total = 0;  // of the whole manifest
};

// Reads only that part. The order stays the same from call to call.
ManifestPage pool_manifest_page(Database& db, int64_t offset, int64_t limit);

}  // namespace tesmar::store
