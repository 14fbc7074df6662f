#pragma once

#include <optional>
#include <set>
#include <string>

#include "base/time.h"
#include "store/ads/parsing/request.h"
#include "store/ads/parsing/row.h"
#include "store/ads/words.h"

namespace tesmar::store {

// What the browser hook's report says about one response: whose it is, and which days it covers.
// It refers to the report, and must not outlive it.
struct AdCapture {
  AdCapture(std::string_view data_kind, const JsonObject& report, std::string_view hash,
            const Clock& clock);

  bool is_ad() const { return kind == AD_KIND; }
  bool is_single_day() const { return url_dated || (window && window->from == window->to); }
  // The overall-promotion pages reckon spend on another basis, which must not mix with ours.
  bool is_overall_promotion() const;
  // The shop's account on the ad platform, when the address gives it away; else "".
  std::string account_id() const {
    return shop_id == DEFAULT_SHOP || !account_in_url ? "" : ad_account;
  }
  bool endpoint_has(std::string_view lower_case_word) const;
  // The response with the standard-delivery summary, which is not the account's overall spend.
  bool is_standard_summary() const { return is_ad() && endpoint_has("get_summary_info"); }

  ScopeKey key_of(const AdRow& row) const;

  std::string kind;
  const Json& body;
  std::string body_hash;
  std::string now;
  std::string today;
  std::string url;
  std::string endpoint;  // the address without its query
  std::string page_path;
  std::string shop_id;
  std::string package_id;  // the same for all captures of one visit to a page
  // Whose list an ad page is, when the address says, else when the request's own member does.
  std::string ad_account;
  bool account_in_url = false;

  bool url_dated = false;
  std::optional<DateWindow> window;
  bool window_requested = false;  // it is the request's own, not just that of the hook's package
  std::string default_date;       // for rows without a date of their own
  int64_t bid_type = 0;           // that the request filters by
  // The request or the address may narrow the list, by a search or another filter, or the request
  // is of a kind that cannot be read, so that its totals may not be those of the whole list.
  bool narrowed = false;
  // The days whose lists the page may be of: its own, and any other that it names.
  std::set<std::string> listed_days;
  // Which whole list a page of a list is of: the same for all its pages and for no other page.
  // "" unless the request names its one day and narrows the list by nothing else.
  std::string listing;
  PagePlace page_place;  // of that page, as its request says
};

}  // namespace tesmar::store
