#include "support/test_ads.h"

#include "base/digest.h"
#include "store/ads/ingestion/ingest.h"

namespace tesmar::test {
namespace {

JsonObject spend(double cost) {
  return {{"statCostForRoi2", JsonObject{{"value", cost}}}};
}

}  // namespace

Json plan_list(const std::vector<Plan>& plans, int page_size) {
  JsonArray infos;
  JsonObject stats;
  for (const Plan& plan : plans) {
    const std::string id = std::to_string(plan.id);
    infos.emplace_back(JsonObject{{"id", id},
                                  {"name", "plan " + id},
                                  {"smartBidType", plan.bid_type},
                                  {"createTime", 1'700'000'000}});
    stats.set(id, JsonObject{{"metrics", spend(plan.cost)}});
  }
  return JsonObject{{"adInfos", infos},
                    {"adStatsMap", stats},
                    {"pagination", JsonObject{{"pageSize", page_size}}}};
}

Json account_card(double cost) {
  return JsonObject{{"totalMetrics", JsonObject{{"metrics", spend(cost)}}}};
}

Json plan_report(std::string_view date, double cost) {
  return JsonObject{{"Dimensions", JsonObject{{"day", JsonObject{{"ValueStr", date}}},
                                              {"adId", JsonObject{{"Value", 1}}}}},
                    {"Metrics", spend(cost)}};
}

JsonObject TestAds::ingest(const Json& body, const JsonObject& report, std::string_view kind) {
  JsonObject payload{{"url", "https://ads.test/list"}, {"shopId", "S1"}, {"body", body}};
  payload.update(report);
  time.advance(1);
  return store::ingest_qc(ads, kind, payload, sha256_hex(dump_json(body)).substr(0, 16));
}

JsonObject TestAds::ingest_days(std::string_view from, std::string_view to, const Json& body,
                                const JsonObject& report) {
  JsonObject dated{{"reqBody", JsonObject{{"start_time", from}, {"end_time", to}}}};
  dated.update(report);
  return ingest(body, dated);
}

std::string TestAds::log(const std::string& name) const {
  return try_read_file(root / "logs" / name).value_or("");
}

}  // namespace tesmar::test
