#include "store/ads/ingestion/capture.h"

#include <fmt/format.h>

#include "base/loose.h"
#include "base/regex.h"
#include "base/text.h"
#include "store/ads/parsing/request.h"
#include "store/ads/parsing/walk.h"

namespace tesmar::store {
namespace {

constexpr size_t ENDPOINT_LENGTH = 160;
constexpr size_t NAME_AS_ID_LENGTH = 60;

bool holds_key(const Json& body, std::string_view key) {
  bool found = false;
  each_object(body, JSON_MAX_DEPTH, [&](const JsonObject& node) {
    found = found || node.contains(key);
    return found ? Walk::past : Walk::inside;
  });
  return found;
}

const char* ad_scope(IdKind kind) {
  if (kind == IdKind::none) return "account";
  if (kind == IdKind::campaign) return "campaign";
  return kind == IdKind::material ? "material" : "ad";
}

const char* shop_scope(IdKind kind) {
  return kind == IdKind::product || kind == IdKind::row ? "product" : "overview";
}

}  // namespace

AdCapture::AdCapture(std::string_view data_kind, const JsonObject& report, std::string_view hash,
                     const Clock& clock)
    : kind(data_kind),
      body(report["body"]),
      body_hash(hash),
      now(clock.time_text()),
      today(before(now, " ")),
      url(member_text(report, "url")),
      endpoint(first_chars(before(url, "?"), ENDPOINT_LENGTH)),
      page_path(text_or_empty(report["pagePath"])),
      shop_id(trimmed_text(report["shopId"])),
      package_id(text_or_empty(report["pkgAt"])),
      default_date(qc_date_from_url(url)) {
  if (shop_id.empty()) shop_id = DEFAULT_SHOP;
  if (package_id.empty()) package_id = body_hash;
  if (is_ad()) {
    static const Regex parameter(R"([?&](?i:aavid)=(\d{5,}))");
    const std::optional<Regex::Match> match = parameter.search(url);
    if (match) ad_account = (*match)[1];
  }
  account_in_url = !ad_account.empty();

  const PageRequest sent = qc_page_request(report["reqBody"]);
  const Json& request = sent.members;
  if (is_ad() && !account_in_url) ad_account = qc_req_account(request);
  bid_type = qc_req_usbt(request);
  window = qc_req_range(request);
  // An address that names several days asks for their totals, as a request would.
  const std::optional<DateWindow> url_days = is_ad() ? qc_window_from_url(url) : std::nullopt;
  if (url_days && url_days->from != url_days->to) {
    default_date.clear();
    if (!window) window = url_days;
  }
  window_requested = window.has_value();
  if (!window) {
    window = window_between(text_or_empty(report["pkgFrom"]), text_or_empty(report["pkgTo"]));
  }
  url_dated = !default_date.empty();
  if (!url_dated) default_date = is_single_day() ? window->from : today;
  const std::optional<AskedListing> asked =
      sent.unread ? std::nullopt : qc_req_listing(url, request);
  narrowed = !asked;
  listed_days = qc_named_days(url, request);
  listed_days.insert(default_date);
  // Where the address and the request name other days, or either names several, it is not known
  // which day's list the page is.
  if (asked && (url_dated || window_requested) && listed_days.size() == 1) {
    listing = fmt::format("{} {} {}", endpoint, default_date, asked->asked);
    page_place = asked->place;
  }
}

bool AdCapture::is_overall_promotion() const {
  return is_ad() && (contains(page_path, "/overall-prom") || contains(url, "overall-marketing") ||
                     contains(url, "overall_roi") || holds_key(body, "overall_roi"));
}

bool AdCapture::endpoint_has(std::string_view lower_case_word) const {
  return contains(to_lower(endpoint), lower_case_word);
}

ScopeKey AdCapture::key_of(const AdRow& row) const {
  ScopeKey key{is_ad() ? ad_scope(row.id_kind) : shop_scope(row.id_kind), row.id};
  if (row.id.empty() && !row.name.empty()) {
    key.scope_id = "n:" + first_chars(row.name, NAME_AS_ID_LENGTH);
  }
  return key;
}

}  // namespace tesmar::store
