// What the page asked for: the address and the body of a captured request.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.h"
#include "store/ads/words.h"

namespace tesmar::store {

// The first value of a query key in any letter case, or "".
std::string qc_url_param(std::string_view url, std::string_view name);

// The day that the query names, its end before its start; or "".
std::string qc_date_from_url(std::string_view url);

// The days from the query's start to its end, when it names both.
std::optional<DateWindow> qc_window_from_url(std::string_view url);

// The window between two bounds, of which only the first ten characters count. Nothing unless both
// are dates; never swapped.
std::optional<DateWindow> window_between(std::string_view start, std::string_view end);

// The window of the first object that names both a start and an end.
std::optional<DateWindow> qc_req_range(const Json& request);

// The request as the page sent it: an object, JSON text (holding JSON text too) or a form, whose
// pairs are its members. Anything else that asks something, broken JSON among it, is `unread` and
// may narrow the list.
struct PageRequest {
  Json members;  // null unless the request is one of those
  bool unread = false;
};
PageRequest qc_page_request(const Json& sent);

// Where a page lies in its list, as far as its request says. Which number a list's first page has
// only its listing tells.
struct PagePlace {
  std::optional<int64_t> number;  // `page` and its like
  std::optional<int64_t> index;   // `pageIndex`
  // Of its first plan: `offset`, a cursor that is a number, or 0 for an empty cursor.
  std::optional<int64_t> offset;
  std::string token;  // a cursor of another kind, which tells its page from others but not where
  int64_t size = 0;   // 0 when it does not say
};

// Whether a member's name, in any letter case and with or without "_" and "-", gives a page's
// number or its size: the same names in a request and in the answer's paging.
bool names_page_number(std::string_view key);
bool names_page_size(std::string_view key);

// What a request for a whole list asks beside its page, its size and the console's own members
// (versions, time stamps, tokens, signatures, the client's names and description), in the
// address's query or at any level of the body: each member that it sets, the same for every page.
struct AskedListing {
  std::string asked;
  PagePlace place;
};
// Nothing when it may narrow the list, by a search or by any other filter.
std::optional<AskedListing> qc_req_listing(std::string_view url, const Json& request);

// Every day that a member of a day's name names, in the address's query or at any level of the
// request, as a date or in epoch seconds or milliseconds, in whatever the member holds.
std::set<std::string> qc_named_days(std::string_view url, const Json& request);

// The ad account that the request's own member names (`aavid`, `advertiser_id` and their like), at
// its top or inside, alone or as the one item of a list; or "".
std::string qc_req_account(const Json& request);

constexpr int64_t NO_BID_TYPE = -1;

// The smart bid type that the request filters by.
int64_t qc_req_usbt(const Json& request);

}  // namespace tesmar::store
