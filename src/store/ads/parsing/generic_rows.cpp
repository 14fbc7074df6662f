/*
 * Reads rows from bodies of varying shape by testing the objects of a walk for a date and metrics
 * under known key spellings. Lookups go through a lower-case view of the object, and the order of
 * the tables, not of the members, decides which of several ids, names or dates wins. An object
 * without its own date or metrics may still get them from its sole key, the default date or its
 * direct children. The objects inside an accepted one are tried as well.
 */
#include "store/ads/parsing/generic_rows.h"

#include <array>
#include <map>
#include <unordered_set>

#include "base/loose.h"
#include "base/text.h"
#include "store/ads/parsing/metric_names.h"
#include "store/ads/parsing/values.h"
#include "store/ads/parsing/walk.h"
#include "store/ads/words.h"

namespace tesmar::store {
namespace {

constexpr size_t MAX_ROWS = 600;
// Under the bare key "id", anything shorter is a position or a code.
constexpr size_t MIN_BARE_ID_LENGTH = 6;

struct IdKey {
  std::string_view key;
  IdKind kind;
};

// Each table is in order of preference.
// clang-format off
constexpr auto QC_ID_KEYS = std::to_array<IdKey>({
    {"ad_id", IdKind::ad}, {"adid", IdKind::ad},
    {"promotion_id", IdKind::ad}, {"promotionid", IdKind::ad},
    {"campaign_id", IdKind::campaign}, {"campaignid", IdKind::campaign},
    {"project_id", IdKind::campaign}, {"projectid", IdKind::campaign},
    {"product_id", IdKind::product}, {"productid", IdKind::product},
    {"item_id", IdKind::product}, {"itemid", IdKind::product},
    {"aweme_id", IdKind::ad}, {"awemeid", IdKind::ad},
    {"live_room_id", IdKind::ad}, {"liveroomid", IdKind::ad},
    {"id", IdKind::row}});
constexpr auto QC_NAME_KEYS = std::to_array<std::string_view>({
    "ad_name", "adname", "promotion_name", "promotionname", "campaign_name", "campaignname",
    "project_name", "projectname", "product_name", "productname", "ad_title", "adtitle",
    "product_title", "producttitle", "aweme_name", "title", "name"});
constexpr auto QC_DATE_KEYS = std::to_array<std::string_view>({
    "stat_time", "stattime", "stat_datetime", "statdatetime", "stat_date", "statdate", "data_time",
    "datatime", "data_date", "datadate", "datetime", "date", "day", "p_date", "统计日期", "日期"});
// clang-format on

std::unordered_set<std::string_view> all_table_keys() {
  std::unordered_set<std::string_view> keys(QC_NAME_KEYS.begin(), QC_NAME_KEYS.end());
  keys.insert(QC_DATE_KEYS.begin(), QC_DATE_KEYS.end());
  for (const IdKey& id : QC_ID_KEYS) keys.insert(id.key);
  for (const MetricKeys& metric : qc_metric_keys()) {
    keys.insert(metric.aliases.begin(), metric.aliases.end());
  }
  return keys;
}

// The members of an object that a table names, by lower-case key; of two spellings the later.
// Most objects have none, and then cost no more than this one look.
class KnownMembers {
 public:
  explicit KnownMembers(const JsonObject& node) {
    static const std::unordered_set<std::string_view> known = all_table_keys();
    for (const auto& [key, value] : node) {
      if (const auto found = known.find(to_lower(key)); found != known.end()) {
        // The map key is the view from the static set, since the lower-cased text was only a
        // temporary. The value points into the node, which must outlive this object.
        values_[*found] = &value;
      }
    }
  }

  bool empty() const { return values_.empty(); }
  const Json& operator[](std::string_view key) const {
    static const Json null;
    const auto found = values_.find(key);
    return found == values_.end() ? null : *found->second;
  }

 private:
  std::map<std::string_view, const Json*> values_;
};

// Adds the metrics that are still missing, and says whether any of them was a wrapped cell.
bool add_metrics(const KnownMembers& members, JsonObject& metrics) {
  bool wrapped = false;
  for (const MetricKeys& metric : qc_metric_keys()) {
    for (const std::string_view alias : metric.aliases) {
      // Ends the aliases both for a metric that was filled before this call and for one just found
      // here.
      if (metrics.contains(metric.name)) break;
      if (const auto number = qc_num(members[alias])) {
        metrics.set(metric.name, *number);
        wrapped |= members[alias].is_object();
      }
    }
  }
  return wrapped;
}

// Looks one level down. The first child to have a metric sets it, and later children fill in only
// what is missing.
JsonObject nested_metrics(const JsonObject& node) {
  OrderedMap<std::string, const Json*> values;
  for (const auto& [key, value] : node) values[to_lower(key)] = &value;
  JsonObject metrics;
  for (const auto& [key, value] : values) {
    const KnownMembers members(value->members());
    if (!members.empty()) add_metrics(members, metrics);
  }
  return metrics;
}

// With campaign_id and ad_id both filled, ad_id wins wherever it stands in the object. A bare id
// such as 12345 is too short to count, and a row may end up without an id or a name.
void identify(const KnownMembers& members, AdRow& row) {
  for (const auto& [key, kind] : QC_ID_KEYS) {
    const std::string id = trimmed_text(members[key]);
    if (id.empty() || (key == "id" && char_count(id) < MIN_BARE_ID_LENGTH)) continue;
    row.id = first_chars(id, AD_ID_LENGTH);
    row.id_kind = kind;
    break;
  }
  for (const std::string_view key : QC_NAME_KEYS) {
    if (row.name.empty()) row.name = first_chars(trimmed_text(members[key]), AD_NAME_LENGTH);
  }
}

std::string date_by_key(const KnownMembers& members) {
  for (const std::string_view key : QC_DATE_KEYS) {
    if (std::string date = qc_date(members[key]); !date.empty()) return date;
  }
  return "";
}

// As in {"2026-10-17": {"cost": 3}}.
std::string date_as_sole_key(const JsonObject& node) {
  return node.size() == 1 && node.begin()->value.is_object() ? qc_date(node.begin()->key) : "";
}

std::optional<AdRow> qc_row_from(const JsonObject& node, const std::string& default_date,
                                 bool allow_ad_id) {
  AdRow row;
  bool wrapped = false;
  if (const KnownMembers members(node); !members.empty()) {
    identify(members, row);
    wrapped = add_metrics(members, row.metrics);
    row.date = date_by_key(members);
  }
  if (row.date.empty()) row.date = date_as_sole_key(node);
  // A plain number under a metric key is not enough to borrow the default date; it takes a wrapped
  // cell, or an ad id where the caller allows it. So {"ad_id": "123456", "cost": 5} becomes a row
  // only with allow_ad_id.
  if (row.date.empty() && (wrapped || (allow_ad_id && row.id_kind == IdKind::ad))) {
    row.date = default_date;
    row.dateless = true;
  }
  if (row.date.empty()) return std::nullopt;
  // In {"2026-10-17": {"cost": 3}} the outer object has a date but no metrics of its own, and cost
  // 3 comes from the child.
  if (row.metrics.empty()) row.metrics = nested_metrics(node);
  if (row.metrics.empty()) return std::nullopt;
  return row;
}

}  // namespace

AdRows find_qc_rows(const Json& body, const std::string& default_date, bool allow_ad_id) {
  AdRows rows;
  each_object(body, USUAL_WALK_DEPTH, [&](const JsonObject& node) {
    // Rows are added one at a time, so equality is enough to stop at the limit. Objects that the
    // walk still meets are neither read nor entered.
    if (rows.size() == MAX_ROWS) return Walk::past;
    if (auto row = qc_row_from(node, default_date, allow_ad_id)) rows.push_back(std::move(*row));
    return Walk::inside;
  });
  return rows;
}

}  // namespace tesmar::store
