// Metadata on its own, as a list of items: `product_id`, `source_url`, `note` and the ROI figures.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "base/json.h"
#include "store/database.h"

namespace tesmar::store {

// Of the pooled products that have any: those named, or all when none is.
JsonArray pool_meta_export(Database& db, const std::set<std::string>& product_ids = {});

struct MetaCounts {
  int64_t applied = 0;
  int64_t skipped = 0;  // without a usable id
  int64_t missing = 0;
  int64_t not_pooled = 0;

  // `fields`, followed by the four counts.
  JsonObject after(JsonObject fields) const;
};

// Writes the items over the metadata of pooled products, whichever is newer, and marks it as from
// `remote_from`. An item clears the texts that it lacks, but not the figures.
MetaCounts pool_meta_apply_remote(Database& db, const JsonArray& items,
                                  std::string_view remote_from);

}  // namespace tesmar::store
