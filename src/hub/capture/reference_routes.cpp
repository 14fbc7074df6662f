#include "hub/capture/reference_routes.h"

#include "base/loose.h"
#include "hub/cloud/group_post.h"
#include "store/capture/ledger.h"
#include "store/capture/pending_refs.h"

namespace tesmar::hub {
namespace {

constexpr Seconds QUERY_TIMEOUT{3};

using Refs = std::vector<store::PendingRef>;

// The video ids that the cloud knows, by fingerprint.
JsonObject cloud_hits(const siblings::CloudClient& cloud, const Refs& refs) {
  const siblings::CloudConfig config = cloud.load_cloud_config();
  if (!config.usable() || !config.has_identity()) return {};
  JsonArray fps;
  for (const store::PendingRef& ref : refs) fps.emplace_back(ref.fp);
  // A failed connection is worth a line in the log; an answer that is no map is not.
  const std::optional<JsonObject> answer = cloud_group_post(
      cloud, "/fp/query", {{"fps", std::move(fps)}}, QUERY_TIMEOUT, siblings::NoAnswer::raises);
  if (!answer || !truthy((*answer)["ok"])) return {};
  return (*answer)["hits"].members();
}

// Takes the cloud's hits off the list, and returns how many stored references they resolved.
// Whatever goes wrong, the page gets the local list.
int64_t resolve_through_cloud(store::Database& db, const siblings::CloudClient& cloud,
                              const Log& log, Refs& refs) {
  try {
    const JsonObject hits = cloud_hits(cloud, refs);
    const int64_t resolved = store::fp_apply_cloud_hits(db, hits);
    std::erase_if(refs, [&](const store::PendingRef& ref) { return hits.contains(ref.fp); });
    return resolved;
  } catch (const std::exception& error) {
    log.failure("refex/pending 云端账本查询降级: ", error);
    return 0;
  }
}

JsonObject pending_references(store::Database& db, const siblings::CloudClient& cloud,
                              const Log& log, const Call& call) {
  const std::string product_id = call.query("productId");
  const std::string window = call.query("win");
  Refs refs = product_id.empty() ? Refs() : store::pending_refs_by_product(db, product_id, window);
  const int64_t resolved = refs.empty() ? 0 : resolve_through_cloud(db, cloud, log, refs);
  log("refex/pending: pid={} win={} refs={} cloudHits={}", product_id, window, refs.size(),
      resolved);

  JsonArray listed;
  for (const store::PendingRef& ref : refs) {
    listed.emplace_back(
        JsonObject{{"ref", ref.ref}, {"title", ref.title}, {"author", ref.author}, {"fp", ref.fp}});
  }
  return {
      {"ok", true}, {"refs", std::move(listed)}, {"count", refs.size()}, {"cloudHits", resolved}};
}

}  // namespace

Routes reference_routes(store::Database& db, const siblings::CloudClient& cloud, const Log& log) {
  return {{Method::get, "/api/refex/pending", Access::local,
           [&](const Call& call) { return pending_references(db, cloud, log, call); }}};
}

}  // namespace tesmar::hub
