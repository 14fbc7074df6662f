/*
 * Turns a peer's record or a database row into the same set of values, fills the gaps of one set
 * from another, and writes the result back. Received texts are trimmed and stored ones are taken
 * as they are. The figures travel as a list without names, so their order ties reading, filling
 * and writing together.
 */
#include "store/replication/meta_values.h"

#include "base/loose.h"

namespace tesmar::store {
namespace {

// This order must match the figure columns in write(), which binds the list by position.
std::vector<Json> figures_of(const JsonObject& record) {
  std::vector<Json> figures;
  for (const char* key : {"breakeven_roi", "roi_price", "roi_cost", "roi_ship", "roi_ins",
                          "roi_point", "roi_ret", "roi_loss"}) {
    figures.push_back(record[key]);
  }
  return figures;
}

}  // namespace

MetaValues MetaValues::received(const Json& record) {
  MetaValues values;
  values.source_url_ = trimmed_text(record["source_url"]);
  values.note_ = trimmed_text(record["note"]);
  values.figures_ = figures_of(record.members());
  return values;
}

MetaValues MetaValues::stored(const JsonObject& row) {
  MetaValues values;
  values.source_url_ = text_or_empty(row["source_url"]);
  values.note_ = text_or_empty(row["note"]);
  values.figures_ = figures_of(row);
  return values;
}

MetaValues MetaValues::or_else(const MetaValues& other) const {
  MetaValues filled = or_figures_of(other);
  if (source_url_.empty()) filled.source_url_ = other.source_url_;
  if (note_.empty()) filled.note_ = other.note_;
  return filled;
}

// Only null counts as a gap, so a figure of 0 is kept: [null, 0] filled from [5, 7] gives [5, 0].
MetaValues MetaValues::or_figures_of(const MetaValues& other) const {
  MetaValues filled = *this;
  for (size_t i = 0; i < figures_.size(); ++i) {
    if (figures_[i].is_null()) filled.figures_[i] = other.figures_[i];
  }
  return filled;
}

void MetaValues::write(Connection& sql, std::string_view product_id,
                       std::string_view updated_at) const {
  // Makes sure that there is a row for the UPDATE, and leaves an existing one, with its other
  // columns, in place.
  sql.execute("INSERT OR IGNORE INTO product_meta(product_id) VALUES (?)", product_id);
  sql.execute(R"(
      UPDATE product_meta SET source_url=?, note=?, breakeven_roi=?, roi_price=?, roi_cost=?,
        roi_ship=?, roi_ins=?, roi_point=?, roi_ret=?, roi_loss=?, updated_at=?
      WHERE product_id=?)",
              source_url_, note_, figures_, updated_at, product_id);
}

}  // namespace tesmar::store
