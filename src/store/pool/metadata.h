// What the user adds to a product, stored or not. Every write stamps the row: peers keep whichever
// metadata has the later stamp.
#pragma once

#include <optional>
#include <string>

#include "store/database.h"

namespace tesmar::store {

// The calculator's inputs and its result, which the page works out.
struct RoiFigures {
  std::optional<double> price;
  std::optional<double> cost;
  std::optional<double> ship;
  std::optional<double> ins;
  std::optional<double> point;
  std::optional<double> ret;
  std::optional<double> loss;
  std::optional<double> breakeven_roi;
};

// The supplier's link; "" clears it.
void set_source_url(Database& db, const std::string& product_id, const std::string& url);

// Replaces all eight figures.
void roi_save(Database& db, const std::string& product_id, const RoiFigures& roi);
void roi_set_breakeven(Database& db, const std::string& product_id, std::optional<double> roi);

void product_note(Database& db, const std::string& product_id, const std::string& note);
std::string product_note_get(Database& db, const std::string& product_id);

}  // namespace tesmar::store
