// The words under which ad data is stored. Stored rows and the pages depend on every one.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/ordered_map.h"

namespace tesmar::store {

// The two kinds of data: the ad platform's, and that of the shop's analytics pages.
constexpr std::string_view AD_KIND = "ad";
constexpr std::string_view COMPASS_KIND = "compass";

// The hosts of their pages.
constexpr std::string_view AD_HOST = "qianchuan.jinritemai.com";
constexpr std::string_view ANALYTICS_HOST = "compass.jinritemai.com";

// The shop of a capture that names none.
constexpr std::string_view DEFAULT_SHOP = "default";

// The row that holds the whole ad account's figures.
constexpr std::string_view ACCOUNT_TOTAL_NAME = "千川整体消耗";
constexpr std::string_view ACCOUNT_TOTAL_ID = "n:千川整体消耗";

// The scope of the rows that stand for a whole shop.
constexpr std::string_view account_scope(std::string_view kind) {
  return kind == AD_KIND ? "account" : "overview";
}

// A plan's `bid_type`.
constexpr std::string_view COST_CONTROLLED_DELIVERY = "控成本投放";
constexpr std::string_view VOLUME_DELIVERY = "放量投放";

constexpr bool is_volume_bid(int64_t smart_bid_type) {
  return smart_bid_type == 1 || smart_bid_type == 7;
}

// What a plan list says of a plan beside its figures, in the order in which it is shown.
constexpr auto DELIVERY_SETTINGS = std::to_array<std::string_view>(
    {"budget", "roi_goal", "bid_type", "delivery_status", "create_time", "create_ts"});

// In characters.
constexpr size_t AD_ID_LENGTH = 64;
constexpr size_t AD_NAME_LENGTH = 120;

// What a row is about, within one shop and one day or window.
struct ScopeKey {
  std::string scope;
  std::string scope_id;

  bool operator<(const ScopeKey& other) const {
    const int by_id = scope_id.compare(other.scope_id);
    return by_id == 0 ? scope < other.scope : by_id < 0;
  }
};

// Both days are included.
struct DateWindow {
  std::string from;
  std::string to;
  bool operator==(const DateWindow&) const = default;
};

// The figures of one scope for a whole window of days.
struct WindowEntry {
  std::string name;
  JsonObject metrics;
};
using WindowEntries = OrderedMap<ScopeKey, WindowEntry>;

}  // namespace tesmar::store
