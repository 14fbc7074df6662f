#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "platform/sqlite.h"

namespace tesmar::store {

// The part of a product's metadata that travels: its source link, its note and the ROI figures.
class MetaValues {
 public:
  // From a peer's record. The figures are kept as they came, null where there is none.
  static MetaValues received(const Json& record);
  // From a row of product_meta, untouched.
  static MetaValues stored(const JsonObject& row);

  // With `other`'s value wherever this has none: of all the values, or of the figures only.
  MetaValues or_else(const MetaValues& other) const;
  MetaValues or_figures_of(const MetaValues& other) const;

  // Replaces the product's values and their stamp.
  void write(Connection& sql, std::string_view product_id, std::string_view updated_at) const;

 private:
  std::string source_url_;
  std::string note_;
  std::vector<Json> figures_;
};

}  // namespace tesmar::store
