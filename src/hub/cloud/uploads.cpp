#include "hub/cloud/uploads.h"

#include "base/loose.h"
#include "hub/cloud/group_post.h"
#include "store/capture/ledger.h"
#include "store/capture/timing_samples.h"

namespace tesmar::hub {
namespace {

constexpr Schedule FP_SCHEDULE{.first = Seconds(90), .every = Seconds(300), .jitter = Seconds(59)};
constexpr Schedule LIDOBS_SCHEDULE{
    .first = Seconds(90), .every = Seconds(600), .jitter = Seconds(119)};

// Returns the service's reply, which is empty when there was none.
JsonObject upload(const siblings::CloudClient& cloud, const char* path, const char* key,
                  const JsonArray& batch, const std::function<void()>& give_back) {
  JsonObject reply;
  try {
    reply = cloud_group_post(cloud, path, {{key, batch}}).value_or(JsonObject());
  } catch (...) {
    give_back();
    throw;
  }
  if (!truthy(reply["ok"])) give_back();
  return reply;
}

}  // namespace

void fp_report(store::Database& db, const siblings::CloudClient& cloud, const Log& log) {
  if (!cloud_can_post(cloud)) return;
  const JsonArray entries = store::fp_ledger_pop(db);
  if (entries.empty()) return;
  const JsonObject reply = upload(cloud, "/fp/report", "entries", entries, [&] {
    std::vector<std::string> fps;
    for (const Json& entry : entries) fps.push_back(entry["fp"].as_text());
    store::fp_ledger_requeue(db, fps);
  });
  if (truthy(reply["ok"])) {
    log("fp 上云 ok: {}/{} 条", member_text(reply, "stored", "0"), entries.size());
  } else {
    log("fp 上云失败（已回队 {} 条）code={}", entries.size(), member_text(reply, "_code", "-"));
  }
}

void lidobs_report(store::Database& db, const siblings::CloudClient& cloud) {
  if (!cloud_can_post(cloud)) return;
  const JsonArray samples = store::lid_obs_pop(db);
  if (samples.empty()) return;
  upload(cloud, "/lidobs/report", "samples", samples, [&] { store::lid_obs_requeue(db, samples); });
}

void start_fp_report(Tasks& tasks, store::Database& db, const siblings::CloudClient& cloud,
                     const Log& log) {
  tasks.repeat(
      FP_SCHEDULE, [&] { fp_report(db, cloud, log); }, log.on_failure("fp 上云异常: "));
  log("指纹账本上云线程已启动（90s 首跑，此后 ~5 分钟一轮随机间隔）");
}

void start_lidobs_report(Tasks& tasks, store::Database& db, const siblings::CloudClient& cloud,
                         const Log& log) {
  tasks.repeat(
      LIDOBS_SCHEDULE, [&] { lidobs_report(db, cloud); }, log.on_failure("lid 上云异常: "));
  log("lid 观测样本上云线程已启动（90s 首跑，此后 ~10 分钟一轮随机间隔）");
}

}  // namespace tesmar::hub
