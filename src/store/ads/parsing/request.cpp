#include "store/ads/parsing/request.h"

#include <algorithm>
#include <array>
#include <map>

#include "base/loose.h"
#include "base/regex.h"
#include "base/text.h"
#include "base/url.h"
#include "store/ads/parsing/values.h"
#include "store/ads/parsing/walk.h"
#include "store/sent_request.h"

namespace tesmar::store {
namespace {

constexpr int REQUEST_DEPTH = 8;
constexpr size_t REQUEST_LIST_ITEMS = 50;
// Of a date with its time that is the date; of epoch milliseconds, the seconds.
constexpr size_t BOUND_LENGTH = 10;

// All that a request for a whole list may set besides the page: its days, the size and order of
// its pages, its lane and whose list it is. Any other member may narrow it. In lower case, without
// "_" and "-".
// clang-format off
constexpr auto LISTING_KEYS = std::to_array<std::string_view>({
    "starttime", "endtime", "startdate", "enddate", "startdatetime", "enddatetime", "startday",
    "endday", "date", "statdate",
    "pagesize", "size", "perpage", "limit", "order", "orderby", "orderfield", "ordertype", "sort",
    "sortby", "sortfield", "sorttype", "sortorder",
    "smartbidtype", "aavid", "advertiserid", "accountid", "shopid", "fields", "metrics"});
constexpr auto PAGE_KEYS = std::to_array<std::string_view>({
    "page", "pageno", "pagenum", "pageindex", "current", "currentpage", "offset", "cursor",
    "pagetoken"});
// clang-format on

// What a value of one of the console's own members looks like, where a filter could bear its name.
enum class Form { any, moment, version, token, app_number };

struct ConsoleKey {
  std::string_view word;
  Form form;
};

// What the console and the client add to their calls, most of it anew for each: time stamps (and
// the bare "_" of a cache buster), signatures, tokens, versions, the ids of the request and the
// client, and the client's settings. None of it can narrow a list. In the same form.
// clang-format off
constexpr auto CONSOLE_KEYS = std::to_array<ConsoleKey>({
    {"", Form::any}, {"t", Form::moment}, {"ts", Form::moment}, {"timestamp", Form::moment},
    {"nonce", Form::token}, {"abogus", Form::token}, {"xbogus", Form::token},
    {"signature", Form::token}, {"sign", Form::token}, {"verifyfp", Form::token},
    {"fp", Form::token}, {"token", Form::token}, {"mstoken", Form::token},
    {"csrf", Form::token}, {"xsrf", Form::token}, {"csrftoken", Form::token},
    {"xsrftoken", Form::token}, {"xcsrftoken", Form::token},
    {"version", Form::version}, {"gfversion", Form::version}, {"appversion", Form::version},
    {"sdkversion", Form::version}, {"clientversion", Form::version},
    {"webversion", Form::version}, {"apiversion", Form::version},
    {"aid", Form::app_number}, {"appid", Form::app_number},
    {"reqfrom", Form::any}, {"appname", Form::any}, {"webid", Form::any},
    {"deviceplatform", Form::any}, {"lang", Form::any}, {"language", Form::any},
    {"locale", Form::any}, {"traceid", Form::any}, {"requestid", Form::any}, {"logid", Form::any},
    {"deviceid", Form::any}, {"uuid", Form::any}, {"svwebid", Form::any}, {"platform", Form::any},
    {"timezone", Form::any}, {"browserlanguage", Form::any}, {"callback", Form::any},
    {"isrealtime", Form::any}});
// clang-format on

bool is_one_of(const auto& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

bool has_form(const Json& value, Form form) {
  static const Regex moment(R"([0-9]+(\.[0-9]+)?)");
  static const Regex version(R"([vV]?[0-9]+(\.[0-9]+)*)");
  static const Regex token(R"(\S+)");
  static const Regex app_number("[0-9]{1,6}");
  const bool is_plain = value.is_text() || value.is_number();
  const std::string text = is_plain ? to_text(value) : "";
  switch (form) {
    case Form::moment:
      return is_plain && moment.match_whole(text);
    case Form::version:
      return is_plain && version.match_whole(text);
    case Form::token:
      return value.is_text() && token.match_whole(text);
    case Form::app_number:
      return is_plain && app_number.match_whole(text);
    case Form::any:
      break;
  }
  return true;
}

// Neither part of what a listing asks nor a narrowing of it.
bool is_aside(std::string_view word, const Json& value) {
  if (is_one_of(PAGE_KEYS, word)) return true;
  const auto console = std::ranges::find(CONSOLE_KEYS, word, &ConsoleKey::word);
  return console != CONSOLE_KEYS.end() && has_form(value, console->form);
}

// Unlike Query, this keeps empty values and lower-cases the names.
std::vector<Query::Pair> query_pairs(std::string_view url, FormNames names) {
  std::vector<Query::Pair> pairs = form_pairs(split_url(url).query, names);
  for (auto& [name, value] : pairs) name = to_lower(name);
  return pairs;
}

// The first thing that `search` finds in one of the values that `node` holds.
template <class Search>
auto search_inside(const Json& node, int depth, const Search& search) {
  decltype(search(node, depth)) found;
  if (depth == REQUEST_DEPTH) return found;
  for (const auto& [key, value] : node.members()) {
    if (!found) found = search(value, depth + 1);
  }
  const JsonArray& items = node.items();
  for (size_t i = 0; !found && i < std::min(items.size(), REQUEST_LIST_ITEMS); ++i) {
    found = search(items[i], depth + 1);
  }
  return found;
}

const Json& member(const Json& node, std::string_view lower) {
  for (const auto& [key, value] : node.members()) {
    if (is_key(key, lower)) return value;
  }
  static const Json null;
  return null;
}

std::optional<std::pair<std::string, std::string>> find_bounds(const Json& node, int depth) {
  const Json& start = first_truthy(member(node, "start_time"), member(node, "start_date"),
                                   member(node, "starttime"));
  const Json& end =
      first_truthy(member(node, "end_time"), member(node, "end_date"), member(node, "endtime"));
  if (!start.is_null() && !end.is_null()) return std::pair(to_text(start), to_text(end));
  return search_inside(node, depth, find_bounds);
}

std::optional<int64_t> find_bid_type(const Json& node, int depth) {
  for (const auto& [key, value] : node.members()) {
    const std::optional<int64_t> bid = is_key(key, "smartbidtype") ? to_int(value) : std::nullopt;
    if (bid) return bid == NO_BID_TYPE ? std::nullopt : bid;
  }
  return search_inside(node, depth, find_bid_type);
}

// A value that asks for nothing: null, a text that shows nothing or one that says "all", an empty
// object, or a list of such.
bool asks_nothing(const Json& value) {
  if (value.is_text()) {
    const std::string text = to_lower(trim(value.as_text()));
    return is_invisible(text) || text == "all" || text == "全部";
  }
  if (value.is_array()) return std::ranges::all_of(value.as_array(), asks_nothing);
  return value.is_null() || (value.is_object() && value.as_object().empty());
}

// Adds what the member asks to `asked`; false when it may narrow the list.
bool add_listing_member(std::string_view key, const Json& value, int depth,
                        std::vector<std::string>& asked) {
  const std::string word = remove_chars(to_lower(key), "_-");
  if (asks_nothing(value) || is_aside(word, value)) return true;
  if (is_one_of(LISTING_KEYS, word)) {
    asked.push_back(word + "=" + (value.is_text() ? value.as_text() : dump_json(value)));
    return true;
  }
  if (!value.is_object() || depth == REQUEST_DEPTH) return false;
  return std::ranges::all_of(value.as_object(), [&](const auto& member) {
    return add_listing_member(member.key, member.value, depth + 1, asked);
  });
}

}  // namespace

std::optional<std::string> qc_req_listing(std::string_view url, const Json& request) {
  std::vector<std::string> asked;
  // Names are compared decoded, so that an escaped one is known too.
  for (const auto& [key, value] : query_pairs(url, FormNames::decoded)) {
    if (!add_listing_member(key, value, 0, asked)) return std::nullopt;
  }
  for (const auto& [key, value] : request.members()) {
    if (!add_listing_member(key, value, 1, asked)) return std::nullopt;
  }
  std::ranges::sort(asked);
  return join(asked, "&");
}

PageRequest qc_page_request(const Json& sent) {
  Json request = sent_request(sent);
  if (request.is_object()) return {.members = std::move(request)};
  return {.unread = !asks_nothing(request)};
}

std::string qc_url_param(std::string_view url, std::string_view name) {
  const std::vector<Query::Pair> pairs = query_pairs(url, FormNames::as_written);
  const auto found = std::ranges::find(pairs, to_lower(name), &Query::Pair::first);
  return found == pairs.end() ? "" : found->second;
}

std::string qc_date_from_url(std::string_view url) {
  std::map<std::string, std::string> last_values;
  for (const auto& [key, value] : query_pairs(url, FormNames::as_written)) {
    last_values[key] = value;
  }
  for (const char* key : {"enddatetime", "enddate", "end_date", "endday", "date", "statdate",
                          "stat_date", "startdatetime", "startdate", "start_date"}) {
    if (std::string date = qc_date(last_values[key]); !date.empty()) return date;
  }
  return "";
}

std::optional<DateWindow> window_between(std::string_view start, std::string_view end) {
  DateWindow window{qc_date(first_chars(start, BOUND_LENGTH)),
                    qc_date(first_chars(end, BOUND_LENGTH))};
  if (window.from.empty() || window.to.empty()) return std::nullopt;
  return window;
}

std::optional<DateWindow> qc_req_range(const Json& request) {
  const auto bounds = find_bounds(request, 0);
  return bounds ? window_between(bounds->first, bounds->second) : std::nullopt;
}

int64_t qc_req_usbt(const Json& request) {
  return find_bid_type(request, 0).value_or(NO_BID_TYPE);
}

}  // namespace tesmar::store
