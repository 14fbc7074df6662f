#include "hub/capture/ingest.h"

#include "base/loose.h"
#include "base/text.h"
#include "store/ads/ingestion/ingest.h"
#include "store/ads/words.h"
#include "store/capture/categories.h"
#include "store/capture/entity_ref.h"
#include "store/capture/ingest_log.h"
#include "store/capture/product_list.h"
#include "store/capture/timing_samples.h"
#include "store/capture/video_rank.h"

namespace tesmar::hub {
namespace {

std::string url_head(const Capture& capture, size_t characters) {
  return first_chars(before(capture.url, "?"), characters);
}

// A member of a result as the log shows it.
std::string shown(const Json& value, std::string_view when_empty) {
  return truthy(value) ? to_text(value) : std::string(when_empty);
}

std::string outcome(const JsonObject& result) {
  return fmt::format("ok={} err={}", to_text(result["ok"]), shown(result["error"], ""));
}

}  // namespace

Ingest::Ingest(const Paths& paths, const EndpointTable& endpoints, store::Database& db,
               store::ImageQueue& images, store::AdData& ads, PoolEvents& events, const Log& log)
    : endpoints_(endpoints),
      db_(db),
      images_(images),
      ads_(ads),
      events_(events),
      log_(log),
      archive_(paths, db.clock(), log),
      sample_(paths.logs_dir()) {}

JsonObject Ingest::handle_ingest(const JsonObject& report) {
  const std::string url = report["url"].is_null() ? "" : to_text(report["url"]);
  if (url.empty() || report["body"].is_null()) return json_error("缺少 url 或 body");
  const std::string address = to_lower(url);
  const std::string name = endpoints_.name_of(address);
  const Capture capture{report, url, name.empty() ? "unknown" : name, body_hash(report["body"])};
  archive_.archive_raw(capture);

  if (report["source"] == "shop") {
    return shop_page(capture,
                     contains(address, store::AD_HOST) ? store::AD_KIND : store::COMPASS_KIND);
  }
  std::optional<JsonObject> known = known_page(capture);
  JsonObject reply = known ? std::move(*known) : other_page(capture);
  reply.update({{"known", known.has_value()}, {"hash", capture.hash}});
  return reply;
}

JsonObject Ingest::shop_page(const Capture& capture, std::string_view kind) {
  JsonObject result = store::ingest_qc(ads_, kind, capture.report, capture.hash);
  log_("ingest shop[{}]: rows={} added={} {}", kind, to_text(result["rows"]),
       to_text(result["added"]), url_head(capture, 120));
  return result;
}

std::optional<JsonObject> Ingest::known_page(const Capture& capture) {
  const std::string& name = capture.endpoint;
  if (name == "video_bring_good" || name == "market_hot_sale" || name == "author_bring_good") {
    return product_list(capture);
  }
  if (name == "video_rank_bring_good") return video_rank(capture);
  if (name == "cate_list") return category_list(capture);
  if (name == "entity_by_ref") return reference_lookup(capture);
  return std::nullopt;
}

JsonObject Ingest::other_page(const Capture& capture) {
  store::log_raw(db_, capture.endpoint, capture.hash);
  const int64_t videos =
      store::ingest_listen_videos(db_, ads_.seen_bodies, capture.report, capture.hash);
  if (videos > 0) log_("ingest compass videos: +{} {}", videos, url_head(capture, 110));
  return {{"ok", true}};
}

JsonObject Ingest::product_list(const Capture& capture) {
  JsonObject result = store::ingest_compass_bring_good(
      db_, images_, sample_,
      {capture.body().as_object(), capture.url, capture.endpoint, capture.hash});
  log_("ingest {}: {} new={} videos={} refs={}", capture.endpoint, outcome(result),
       result["newProducts"].items().size(), shown(result["videosAdded"], "0"),
       shown(result["refsPending"], "0"));
  if (!truthy(result["ok"])) archive_.save_fail_sample(capture, result["error"]);
  return result;
}

JsonObject Ingest::video_rank(const Capture& capture) {
  JsonObject result = store::ingest_video_rank(db_, capture.body().as_object(), capture.url);
  log_("ingest video_rank: {} refs={} win={}", outcome(result), shown(result["refsPending"], "0"),
       shown(result["win"], "-"));
  if (!truthy(result["ok"])) archive_.save_fail_sample(capture, result["error"]);
  return result;
}

JsonObject Ingest::category_list(const Capture& capture) {
  JsonObject result = store::ingest_categories(db_, capture.body());
  log_("ingest cate_list: ok={} added={}", to_text(result["ok"]),
       to_text(result["categoriesAdded"]));
  return result;
}

JsonObject Ingest::reference_lookup(const Capture& capture) {
  JsonObject result = store::ingest_entity_ref(db_, capture.report);
  log_("ingest entity_by_ref: {} vid={} rem={} ref={}", outcome(result),
       shown(result["videoId"], "-"), shown(result["remaining"], "-"), shown(result["ref"], "-"));
  if (truthy(result["poolAdded"])) events_.sync_push_enqueue(result["productId"].as_text());
  return result;
}

Routes capture_routes(Ingest& ingest, store::Database& db) {
  return {
      {Method::post, "/ingest", Access::local,
       [&](const Call& call) { return ingest.handle_ingest(call.fields()); }},
      {Method::post, "/api/lidobs", Access::local,
       [&](const Call& call) { return store::ingest_lid_obs(db, call.body["samples"]); }},
      {Method::get, "/api/lidobs/stats", Access::local,
       [&](const Call&) { return store::lid_obs_stats(db); }},
  };
}

}  // namespace tesmar::hub
