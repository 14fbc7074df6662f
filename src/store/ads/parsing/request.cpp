#include "store/ads/parsing/request.h"

#include <algorithm>
#include <array>
#include <map>

#include <fmt/format.h>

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

// What a request for a whole list may set: its days, page, page size, order, columns, lane and
// whose list it is. Any other member may narrow it. In lower case, without "_" and "-".
enum class Role {
  day,
  page_number,
  page_index,
  offset,
  page_token,
  page_size,
  columns,
  lane,
  account,
  shop
};

struct ListingKey {
  std::string_view word;
  Role role;
};

// clang-format off
constexpr auto LISTING_KEYS = std::to_array<ListingKey>({
    {"starttime", Role::day}, {"endtime", Role::day}, {"startdate", Role::day},
    {"enddate", Role::day}, {"startdatetime", Role::day}, {"enddatetime", Role::day},
    {"startday", Role::day}, {"endday", Role::day}, {"date", Role::day},
    {"statdate", Role::day},
    {"page", Role::page_number}, {"pageno", Role::page_number}, {"pagenum", Role::page_number},
    {"current", Role::page_number}, {"currentpage", Role::page_number},
    {"pageindex", Role::page_index}, {"offset", Role::offset}, {"cursor", Role::page_token},
    {"pagetoken", Role::page_token},
    {"pagesize", Role::page_size}, {"size", Role::page_size}, {"perpage", Role::page_size},
    {"limit", Role::page_size},
    {"order", Role::columns}, {"orderby", Role::columns}, {"orderfield", Role::columns},
    {"ordertype", Role::columns}, {"sort", Role::columns}, {"sortby", Role::columns},
    {"sortfield", Role::columns}, {"sorttype", Role::columns}, {"sortorder", Role::columns},
    {"fields", Role::columns}, {"metrics", Role::columns},
    {"smartbidtype", Role::lane},
    {"aavid", Role::account}, {"advertiserid", Role::account}, {"accountid", Role::account},
    {"shopid", Role::shop}});
// Inside a paging member, beside the paging words.
constexpr auto PAGE_NUMBER_WORDS = std::to_array<std::string_view>({"no", "num", "number"});
// Inside an order member, with a column or a direction.
constexpr auto SORT_WORDS = std::to_array<std::string_view>({
    "field", "column", "order", "orderby", "orderfield", "ordertype", "sort", "sortby",
    "sortfield", "sorttype", "sortorder", "direction", "dir", "type"});
constexpr auto DIRECTIONS = std::to_array<std::string_view>({
    "asc", "desc", "ascend", "descend", "ascending", "descending"});
// clang-format on

// What a value of one of the console's own members looks like, where a filter could bear its name.
enum class Form { any, moment, version, token, app_number, count, flag, plain };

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

// How a web client describes itself in the address of every call: its browser, system, screen and
// device by the families of names that it gives them, and a few more by their whole names.
constexpr auto CLIENT_FAMILIES = std::to_array<ConsoleKey>({
    {"browser_", Form::plain}, {"engine_", Form::plain}, {"os_", Form::plain},
    {"device_", Form::plain}, {"screen_", Form::moment}});
constexpr auto CLIENT_KEYS = std::to_array<ConsoleKey>({
    {"cookieenabled", Form::flag}, {"versioncode", Form::version},
    {"updateversioncode", Form::version}, {"versionname", Form::version},
    {"pcclienttype", Form::count}, {"cpucorenum", Form::count}, {"devicememory", Form::moment},
    {"downlink", Form::moment}, {"effectivetype", Form::plain}, {"roundtriptime", Form::count}});
// clang-format on

bool is_one_of(const auto& words, std::string_view word) {
  return std::ranges::find(words, word) != words.end();
}

bool has_form(const Json& value, Form form) {
  static const Regex moment(R"([0-9]+(\.[0-9]+)?)");
  static const Regex version(R"([vV]?[0-9]+(\.[0-9]+)*)");
  static const Regex token(R"(\S+)");
  static const Regex app_number("[0-9]{1,6}");
  static const Regex count("[0-9]+");
  static const Regex flag("[Tt]rue|[Ff]alse|TRUE|FALSE|[01]");
  // A line of text, but nothing that holds a structure.
  static const Regex plain(R"([^{}\[\]\x00-\x1f\x7f]+)");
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
    case Form::count:
      return is_plain && count.match_whole(text);
    case Form::flag:
      return value.is_bool() || (is_plain && flag.match_whole(text));
    case Form::plain:
      return value.is_text() && plain.match_whole(text);
    case Form::any:
      break;
  }
  return true;
}

bool is_console_member(std::string_view word, const Json& value) {
  const auto console = std::ranges::find(CONSOLE_KEYS, word, &ConsoleKey::word);
  return console != CONSOLE_KEYS.end() && has_form(value, console->form);
}

// `name` in lower case as written, `word` without "_" and "-" too.
bool describes_client(std::string_view name, std::string_view word, const Json& value) {
  const auto family = std::ranges::find_if(
      CLIENT_FAMILIES, [&](const ConsoleKey& key) { return name.starts_with(key.word); });
  if (family != CLIENT_FAMILIES.end()) return has_form(value, family->form);
  const auto client = std::ranges::find(CLIENT_KEYS, word, &ConsoleKey::word);
  return client != CLIENT_KEYS.end() && has_form(value, client->form);
}

std::string listing_word(std::string_view key) {
  return remove_chars(to_lower(key), "_-");
}

std::optional<int64_t> whole_number(const Json& value) {
  if (value.is_text() ? !is_digits(value.as_text()) : !value.is_number()) return std::nullopt;
  const std::optional<int64_t> number = to_int(value);
  return number && *number >= 0 && to_double(value) == *number ? number : std::nullopt;
}

bool is_column_name(const Json& value) {
  static const Regex name("[A-Za-z_][A-Za-z0-9_.]*");
  return value.is_text() && name.match_whole(value.as_text());
}

bool is_direction(const Json& value) {
  if (value.is_text()) return is_one_of(DIRECTIONS, to_lower(value.as_text()));
  const std::optional<int64_t> number = value.is_number() ? to_int(value) : std::nullopt;
  return number && *number >= -1 && *number <= 1;
}

// {"field": "stat_cost", "order": "desc"}, or a map such as {"stat_cost": "desc"} or
// {"stat_cost": true}; never the two mixed, which is how a condition looks.
bool is_sort(const Json& value) {
  if (!value.is_object() || value.as_object().empty()) return false;
  const JsonObject& members = value.as_object();
  const auto is_sort_member = [](const auto& member) {
    return is_one_of(SORT_WORDS, listing_word(member.key)) &&
           (is_column_name(member.value) || is_direction(member.value));
  };
  const auto is_column_member = [](const auto& member) {
    return is_column_name(Json(member.key)) &&
           (is_direction(member.value) || member.value.is_bool());
  };
  return std::ranges::all_of(members, is_sort_member) ||
         std::ranges::all_of(members, is_column_member);
}

// "ad_name,stat_cost desc", as an address writes them.
bool is_column_text(const Json& value) {
  static const std::string column =
      fmt::format(R"([A-Za-z_][A-Za-z0-9_.]*(\s+(?i:{}))?)", fmt::join(DIRECTIONS, "|"));
  static const Regex columns(fmt::format(R"(\s*{0}(\s*,\s*{0})*\s*)", column));
  return value.is_text() && columns.match_whole(value.as_text());
}

// Column names and directions, or a list of them: no condition, no search.
bool names_columns(const Json& value) {
  const auto is_column = [](const Json& item) {
    return is_column_text(item) || is_direction(item) || is_sort(item);
  };
  if (value.is_array()) return std::ranges::all_of(value.as_array(), is_column);
  // The address holds a list or an object as its JSON text.
  const std::string text = value.is_text() ? trim(value.as_text()) : "";
  if (text.starts_with("[") || text.starts_with("{")) {
    const std::optional<Json> parsed = try_parse_json(text);
    return parsed && !parsed->is_text() && names_columns(*parsed);
  }
  return is_column(value);
}

bool is_paging(Role role) {
  return role == Role::page_number || role == Role::page_index || role == Role::offset ||
         role == Role::page_size;
}

const ListingKey* listing_key(std::string_view word) {
  const auto found = std::ranges::find(LISTING_KEYS, word, &ListingKey::word);
  return found == LISTING_KEYS.end() ? nullptr : &*found;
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

bool is_blank(const Json& value) {
  return value.is_null() || (value.is_text() && is_invisible(trim(value.as_text())));
}

// Gathers what a request for a list asks, until a member may narrow it.
class ListingReader {
 public:
  // In the address, the client also describes itself.
  enum class Level { address, top, inside };

  // False when the member may narrow the list.
  bool add(std::string_view key, const Json& value, Level level, int depth) {
    const std::string word = listing_word(key);
    if (asks_nothing(value)) {
      // An empty cursor asks for the start of the list.
      const ListingKey* listing = listing_key(word);
      if (listing && listing->role == Role::page_token && is_blank(value) && !place_.offset) {
        place_.offset = 0;
      }
      return true;
    }
    // The console's members have their place; inside a filter such a name is just a filter.
    if (level != Level::inside && is_console_member(word, value)) return true;
    if (level == Level::address && describes_client(to_lower(key), word, value)) return true;
    if (const ListingKey* listing = listing_key(word)) return add_listing(*listing, value, depth);
    if (!value.is_object() || depth == REQUEST_DEPTH) return false;
    return std::ranges::all_of(value.as_object(), [&](const auto& member) {
      return add(member.key, member.value, Level::inside, depth + 1);
    });
  }

  AskedListing result() && {
    std::ranges::sort(asked_);
    return {join(asked_, "&"), place_};
  }

 private:
  bool add_listing(const ListingKey& key, const Json& value, int depth) {
    switch (key.role) {
      case Role::page_number:
      case Role::page_index:
      case Role::offset:
      case Role::page_size:
        return add_paging(key.role, value, depth);
      case Role::page_token:
        return add_token(value);
      case Role::columns:
        if (!names_columns(value)) return false;
        break;
      case Role::day:
      case Role::lane:
      case Role::account:
      case Role::shop:
        break;
    }
    asked_.push_back(std::string(key.word) + "=" +
                     (value.is_text() ? value.as_text() : dump_json(value)));
    return true;
  }

  // A number, or an object of the page's numbers: {"no": 1, "size": 10}.
  bool add_paging(Role role, const Json& value, int depth) {
    if (value.is_object()) {
      return depth < REQUEST_DEPTH &&
             std::ranges::all_of(value.as_object(), [&](const auto& member) {
               const std::string word = listing_word(member.key);
               if (is_one_of(PAGE_NUMBER_WORDS, word)) {
                 return add_paging(Role::page_number, member.value, depth + 1);
               }
               const ListingKey* inner = listing_key(word);
               return inner && is_paging(inner->role) &&
                      add_paging(inner->role, member.value, depth + 1);
             });
    }
    const std::optional<int64_t> number = whole_number(value);
    if (!number) return false;
    if (role == Role::page_number && !place_.number) place_.number = number;
    if (role == Role::page_index && !place_.index) place_.index = number;
    if (role == Role::offset && !place_.offset) place_.offset = number;
    if (role == Role::page_size && place_.size == 0) place_.size = *number;
    return true;
  }

  // A cursor that is a number counts the plans before its page.
  bool add_token(const Json& value) {
    const std::optional<int64_t> offset = whole_number(value);
    if (!offset && !has_form(value, Form::token)) return false;
    if (!place_.offset && place_.token.empty()) {
      if (offset) {
        place_.offset = offset;
      } else {
        place_.token = value.as_text();
      }
    }
    return true;
  }

  std::vector<std::string> asked_;
  PagePlace place_;
};

// Unlike Query, this keeps empty values and lower-cases the names.
std::vector<Query::Pair> query_pairs(std::string_view url, FormNames names) {
  std::vector<Query::Pair> pairs = form_pairs(split_url(url).query, names);
  for (auto& [name, value] : pairs) name = to_lower(name);
  return pairs;
}

struct UrlDays {
  std::string start;
  std::string end;
};

// Each the first that a key of its list gives.
UrlDays url_days(std::string_view url) {
  std::map<std::string, std::string> last_values;
  for (const auto& [key, value] : query_pairs(url, FormNames::as_written)) {
    last_values[key] = value;
  }
  const auto first_day = [&](std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
      if (std::string date = qc_date(last_values[key]); !date.empty()) return date;
    }
    return std::string();
  };
  return {
      first_day({"startdatetime", "startdate", "start_date"}),
      first_day({"enddatetime", "enddate", "end_date", "endday", "date", "statdate", "stat_date"})};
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

bool names_role(std::string_view key, Role role) {
  const ListingKey* listing = listing_key(listing_word(key));
  return listing && listing->role == role;
}

// Wherever a listing takes it for whose list it is: in an object at any level, alone or as the one
// item of a list.
std::optional<std::string> find_account(const Json& node, int depth) {
  static const Regex account(R"(\d{5,})");
  for (const auto& [key, value] : node.members()) {
    if (!names_role(key, Role::account)) continue;
    const Json& one = value.items().size() == 1 ? value.items()[0] : value;
    const bool whole = one.is_text() || one.is_int() || one.is_big_int();
    if (std::string text = whole ? trim(to_text(one)) : ""; account.match_whole(text)) return text;
  }
  return search_inside(node, depth, find_account);
}

// A day, as a window's bound reads. Under a day's name, whatever a value holds names days: the
// items of a list, the members of an object, the JSON text of either, and each date of a text.
void add_day(std::set<std::string>& days, const Json& value, int depth) {
  if (depth == REQUEST_DEPTH) return;
  if (value.is_text()) {
    const std::string text = trim(value.as_text());
    if (text.starts_with("[") || text.starts_with("{")) {
      if (const std::optional<Json> parsed = try_parse_json(text)) {
        return add_day(days, *parsed, depth + 1);
      }
    }
    days.merge(qc_dates_in(text));
  }
  if (value.is_text() || value.is_number()) {
    if (std::string day = qc_date(first_chars(to_text(value), BOUND_LENGTH)); !day.empty()) {
      days.insert(std::move(day));
    }
  }
  for (const auto& [key, inner] : value.members()) add_day(days, inner, depth + 1);
  const JsonArray& items = value.items();
  for (size_t i = 0; i < std::min(items.size(), REQUEST_LIST_ITEMS); ++i) {
    add_day(days, items[i], depth + 1);
  }
}

void add_days_inside(std::set<std::string>& days, const Json& node, int depth) {
  if (depth == REQUEST_DEPTH) return;
  for (const auto& [key, value] : node.members()) {
    if (names_role(key, Role::day)) {
      add_day(days, value, depth + 1);
    } else {
      add_days_inside(days, value, depth + 1);
    }
  }
  const JsonArray& items = node.items();
  for (size_t i = 0; i < std::min(items.size(), REQUEST_LIST_ITEMS); ++i) {
    add_days_inside(days, items[i], depth + 1);
  }
}

}  // namespace

bool names_page_number(std::string_view key) {
  return names_role(key, Role::page_number);
}

bool names_page_size(std::string_view key) {
  return names_role(key, Role::page_size);
}

std::optional<AskedListing> qc_req_listing(std::string_view url, const Json& request) {
  ListingReader reader;
  // Names are compared decoded, so that an escaped one is known too.
  for (const auto& [key, value] : query_pairs(url, FormNames::decoded)) {
    if (!reader.add(key, value, ListingReader::Level::address, 0)) return std::nullopt;
  }
  for (const auto& [key, value] : request.members()) {
    if (!reader.add(key, value, ListingReader::Level::top, 1)) return std::nullopt;
  }
  return std::move(reader).result();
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
  const UrlDays days = url_days(url);
  return days.end.empty() ? days.start : days.end;
}

std::optional<DateWindow> qc_window_from_url(std::string_view url) {
  UrlDays days = url_days(url);
  if (days.start.empty() || days.end.empty()) return std::nullopt;
  return DateWindow{std::move(days.start), std::move(days.end)};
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

std::set<std::string> qc_named_days(std::string_view url, const Json& request) {
  std::set<std::string> days;
  for (const auto& [key, value] : query_pairs(url, FormNames::decoded)) {
    if (names_role(key, Role::day)) add_day(days, Json(value), 0);
  }
  add_days_inside(days, request, 0);
  return days;
}

std::string qc_req_account(const Json& request) {
  return find_account(request, 0).value_or("");
}

int64_t qc_req_usbt(const Json& request) {
  return find_bid_type(request, 0).value_or(NO_BID_TYPE);
}

}  // namespace tesmar::store
