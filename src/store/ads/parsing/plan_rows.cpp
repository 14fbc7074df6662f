/*
 * Reads an answer of the plan list in two ways. `qc_plan_rows` finds the entries that have a cost
 * and joins each by id to the listed plan, which supplies the name and the delivery settings.
 * `qc_ad_infos` needs no figures: it collects the ids and bid types of the listed plans, then the
 * page's size, number and total from the objects around them. Both start from `listed_plans`.
 */
#include "store/ads/parsing/plan_rows.h"

#include <algorithm>
#include <unordered_map>

#include "base/loose.h"
#include "base/number.h"
#include "base/text.h"
#include "base/time.h"
#include "store/ads/parsing/metric_names.h"
#include "store/ads/parsing/request.h"
#include "store/ads/parsing/values.h"
#include "store/ads/parsing/walk.h"
#include "store/ads/words.h"

namespace tesmar::store {
namespace {

constexpr double CREATED_AFTER = 100'000'000;  // anything smaller is no moment

// The key of the list of the plans' names and settings.
bool is_plan_info_key(std::string_view key) {
  return is_key(key, "adinfos") || is_key(key, "adinfolist");
}

// The pointers lead into `body`, which must stay alive and unchanged while they are in use.
// Entries without a truthy id are left out, since neither caller could identify them.
std::vector<const JsonObject*> listed_plans(const Json& body) {
  std::vector<const JsonObject*> plans;
  iter_flat(body, [&](std::string_view key, const Json& value) {
    if (!is_plan_info_key(key)) return;
    for (const Json& plan : value.items()) {
      if (truthy(plan["id"])) plans.push_back(&plan.as_object());
    }
  });
  return plans;
}

std::optional<double> roi_goal(const JsonObject& plan) {
  for (const char* key : {"ecpRoi2Goal", "roi2Goal", "roiGoal"}) {
    // The first key that is present decides. If its value is no number there is no goal, and the
    // later keys are not tried.
    if (const Json* goal = plan.find(key)) return qc_num(*goal);
  }
  return std::nullopt;
}

// Each setting is added only when it can be read. None of the names set here is one that
// `qc_fuzzy_canon` returns, so no figure is replaced.
void add_delivery_settings(const JsonObject& plan, JsonObject& metrics) {
  if (const auto budget = qc_yuan(plan["budget"])) metrics.set("budget", *budget);
  if (const auto goal = roi_goal(plan)) metrics.set("roi_goal", *goal);
  if (const auto bid = to_int(plan["smartBidType"])) {
    metrics.set("bid_type", is_volume_bid(*bid) ? VOLUME_DELIVERY : COST_CONTROLLED_DELIVERY);
  }
  if (std::string status = trimmed_text(plan["adDeliveryName"]); !status.empty()) {
    metrics.set("delivery_status", std::move(status));
  }
  // A missing or unreadable time becomes 0, which fails the CREATED_AFTER test below, so neither
  // creation member is set.
  const double created = qc_num(plan["createTime"]).value_or(0);
  if (const auto second = truncate_to_int(created); second && created > CREATED_AFTER) {
    metrics.set("create_ts", *second);
    // Formatting can fail on its own, so `create_ts` may be present without `create_time`.
    if (auto text = try_format_time(created, "%Y-%m-%d %H:%M")) {
      metrics.set("create_time", std::move(*text));
    }
  }
}

// The id among the entry's dimensions, else the key that it lies under.
std::string plan_id(std::string_view key, const Json& entry) {
  std::string id(key);
  for (const auto& [name, value] : entry["dimensions"].members()) {
    if (!is_ad_id_key(name)) continue;
    if (value.is_text() || value.is_int() || value.is_big_int()) id = to_text(value);
    if (std::string text = cell_text(value); !text.empty()) id = std::move(text);
    // Only the first dimension with an id's name is considered. If it yields no text, the key
    // stays the id.
    break;
  }
  return first_chars(id, AD_ID_LENGTH);
}

bool holds_plan_infos(const JsonObject& node) {
  return std::ranges::any_of(node, [](const auto& member) { return is_plan_info_key(member.key); });
}

// The first member whose name `names` knows, as a whole number above 0; else 0.
template <class Names>
int64_t first_whole(const JsonObject& node, const Names& names) {
  // Both tests must hold for one member: in {"page": "2", "total": 35}, `page_number` finds 2 and
  // `list_count` finds 35. A negative number is not all digits and is passed over. The first match
  // ends the search, even when its value is 0.
  for (const auto& [key, value] : node) {
    if (!is_digits(text_or_empty(value)) || value.is_bool()) continue;
    if (names(key)) return to_int(value).value_or(0);
  }
  return 0;
}

// Names with another paging role, such as "pageIndex" or "offset", do not count, so a page that
// gives only those has number 0.
int64_t page_number(const JsonObject& pagination) {
  return first_whole(pagination, names_page_number);
}

int64_t page_size(const JsonObject& pagination) {
  return first_whole(pagination, names_page_size);
}

// Where an answer says which page it is.
bool is_pagination_key(std::string_view key) {
  return is_key(key, "pagination") || is_key(key, "page_info") || is_key(key, "pageinfo");
}

int64_t list_count(const JsonObject& node) {
  constexpr auto words =
      std::to_array<std::string_view>({"total", "totalcount", "totalnum", "totalnumber"});
  return first_whole(node, [&](std::string_view key) {
    // Letter case, "_" and "-" are ignored, so "total_count" and "totalCount" both match, but
    // "total_page" does not.
    return std::ranges::find(words, remove_chars(to_lower(key), "_-")) != words.end();
  });
}

}  // namespace

AdRows qc_plan_rows(const Json& body, const std::string& default_date) {
  std::unordered_map<std::string, const JsonObject*> plans;
  // When an id is listed twice, the later entry replaces the earlier one.
  for (const JsonObject* plan : listed_plans(body)) plans[to_text((*plan)["id"])] = plan;

  AdRows rows;
  iter_flat(body, [&](std::string_view key, const Json& entry) {
    JsonObject metrics = canonical_metrics(entry["metrics"].members());
    // This is what picks plan entries out of all the values visited. Only the presence of a cost
    // is tested, so a cost of 0 still gives a row.
    if (!metrics.contains("cost")) return;
    AdRow row{.date = default_date,
              .id = plan_id(key, entry),
              .id_kind = IdKind::ad,
              .metrics = std::move(metrics),
              .defaulted = true};
    if (!is_digits(row.id)) return;
    // A plan that is not in the list keeps its row, just without a name and settings.
    if (const auto listed = plans.find(row.id); listed != plans.end()) {
      const JsonObject& plan = *listed->second;
      row.name = first_chars(text_or_empty(plan["name"]), AD_NAME_LENGTH);
      // The figures were moved into the row above, so the settings must go to `row.metrics` and
      // not to `metrics`.
      add_delivery_settings(plan, row.metrics);
    }
    rows.push_back(std::move(row));
  });
  return rows;
}

PlanPage qc_ad_infos(const Json& body) {
  PlanPage page;
  for (const JsonObject* plan : listed_plans(body)) {
    // `order` keeps a repeated id, while `ids` holds it once, so their sizes can differ.
    page.order.push_back(first_chars(to_text((*plan)["id"]), AD_ID_LENGTH));
    page.ids.insert(page.order.back());
    if (const auto bid = to_int((*plan)["smartBidType"])) page.bids.insert(*bid);
  }
  iter_flat(body, [&](std::string_view key, const Json& value) {
    if (is_pagination_key(key) && value.is_object()) {
      page.page_size = page_size(value.as_object());
      page.number = page_number(value.as_object());
    }
    // The total may stand in a pagination object or beside the list of plans itself, so both
    // places are read.
    if (value.is_object() && (is_pagination_key(key) || holds_plan_infos(value.as_object()))) {
      // The largest total wins: with 35 in one place and none in another, the 0 from `list_count`
      // cannot erase the 35.
      page.count = std::max(page.count, list_count(value.as_object()));
    }
  });
  return page;
}

}  // namespace tesmar::store
