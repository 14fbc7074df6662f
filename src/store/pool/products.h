// Reading captured products.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "store/database.h"

namespace tesmar::store {

// The texts that a capture or a peer gives of a product.
constexpr std::array<std::string_view, 8> PRODUCT_TEXTS{"title",      "price_range", "image_url",
                                                        "shop_name",  "shop_id",     "detail_url",
                                                        "qrcode_url", "price_bin"};
// The SET list of an upsert of those texts: an empty one keeps what is stored, and the shop's name
// goes with its id.
std::string keep_product_texts();

// A word that is none of those named filters nothing.
struct ProductFilter {
  std::string q;       // a part of the title or id, as a LIKE pattern
  std::string source;  // "bound" or "unbound": with or without a supplier link
  std::string roi;     // "yes" or "no": with or without a break-even ROI
  double roi_min = 0;  // counts when above 0
  int64_t limit = 500;
};

struct ProductPage {
  JsonArray products;  // the latest change first
  int64_t total = 0;   // whatever the limit
};

// Today's staging products.
ProductPage recent_products(Database& db, const ProductFilter& filter);
// The pending products of any day.
ProductPage pending_list(Database& db, const ProductFilter& filter);

// With its metadata and its newest captured videos.
std::optional<JsonObject> get_product(Database& db, const std::string& product_id);

// "staging", "pending", "pooled", "paused" or "ignored"; "" for an unknown product.
std::string product_pool_status(Connection& sql, const std::string& product_id);
std::string product_pool_status(Database& db, const std::string& product_id);

// "" for an unknown product.
std::string product_title(Connection& sql, const std::string& product_id);

}  // namespace tesmar::store
