#pragma once

#include <string>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

struct PendingRef {
  std::string ref;
  std::string title;
  std::string author;
  std::string fp;  // never empty
};

// The newest references of a product in a capture window that are worth a lookup: at most ten, one
// for each video. On the way it fills in missing fingerprints and resolves the references that the
// ledger knows under another cover.
std::vector<PendingRef> pending_refs_by_product(Database& db, const std::string& product_id,
                                                const std::string& window);

}  // namespace tesmar::store
