#include "hub/lan/alignment.h"

#include "hub/lan/settings.h"
#include "store/replication/follow_remove.h"
#include "store/replication/pool_diff.h"
#include "store/replication/receive_push.h"

namespace tesmar::hub {
namespace {

constexpr Schedule SCHEDULE{.first = Seconds(90), .every = std::chrono::hours(6)};
constexpr size_t MAX_FETCHES = 50;
constexpr Seconds MANIFEST_TIMEOUT{15};
constexpr Seconds DETAIL_TIMEOUT{20};

struct Gains {
  int64_t products = 0;
  int64_t done_marks = 0;
};

void follow_tombstones(const LanContext& lan, TombCursors& cursors, const PushTarget& peer,
                       const JsonArray& tombs) {
  if (tombs.empty()) return;
  const int64_t removed = store::pool_tomb_apply(lan.db, tombs);
  cursors.tomb_advance(peer.ip, tombs);
  if (removed == 0) return;
  lan.groups.log_append("follow_remove",
                        {{"peer", peer.label()}, {"removed", removed}, {"note", "对端墓碑"}});
  lan.log("池子对齐：{} 的删除记录同步到本机，移除 {} 个商品", peer.label(), removed);
}

Gains fetch_products(const LanContext& lan, const PushTarget& peer,
                     const std::vector<std::string>& ids) {
  Gains gains;
  for (const std::string& id : ids) {
    if (this_task::stop_requested()) break;
    const PeerReply detail = lan.transport.group_post(peer.ip, "/api/pool/sync/detail",
                                                      {{"productId", id}}, DETAIL_TIMEOUT);
    if (!detail.ok()) continue;
    const store::PushReceipt receipt =
        store::pool_receive_push(lan.db, lan.images, lan.folders, detail.body,
                                 {.source_ip = peer.ip, .from_name = peer.label(), .lww = true});
    if (!receipt.ok()) continue;
    ++gains.products;
    gains.done_marks += receipt.done;
  }
  return gains;
}

Gains align_with(const LanContext& lan, TombCursors& cursors, const store::PoolDiff& diff,
                 const PushTarget& peer) {
  const PeerReply manifest = lan.transport.group_post(peer.ip, "/api/pool/sync/manifest",
                                                      cursors.tomb_req(peer.ip), MANIFEST_TIMEOUT);
  if (!manifest.ok()) return {};
  follow_tombstones(lan, cursors, peer, manifest["tombs"].items());

  const std::vector<std::string> wanted =
      diff.against(manifest["products"].items(), lan.config.group_flag(FOLLOW_REMOVE)).wanted;
  if (wanted.empty()) return {};
  const Gains gains = fetch_products(lan, peer, cursors.next_fetches(peer.ip, wanted, MAX_FETCHES));
  lan.groups.log_append("sync_in", {{"peer", peer.label()},
                                    {"peerIp", peer.ip},
                                    {"missing", wanted.size()},
                                    {"applied", gains.products},
                                    {"done", gains.done_marks}});
  return gains;
}

}  // namespace

void pool_sync_round(const LanContext& lan, TombCursors& cursors) {
  const std::vector<PushTarget> peers = lan.peers.pool_sync_peers();
  if (peers.empty()) return;

  const store::PoolDiff diff(lan.db);
  Gains total;
  for (const PushTarget& peer : peers) {
    const Gains gains = align_with(lan, cursors, diff, peer);
    total.products += gains.products;
    total.done_marks += gains.done_marks;
  }
  if (total.products == 0) return;
  lan.log("池子 diff 对齐：本轮补齐 {} 个商品{}", total.products,
          total.done_marks > 0 ? fmt::format("、{} 条完成状态", total.done_marks) : "");
}

void manual_pool_sync(const LanContext& lan, TombCursors& cursors) {
  try {
    pool_sync_round(lan, cursors);
  } catch (const std::exception& error) {
    lan.log("手动同步（局域网）异常：{}", error.what());
  }
  try {
    lan.cloud.cloud_pool_pull_all("手动");
  } catch (const std::exception& error) {
    lan.log("手动同步（云端）异常：{}", error.what());
  }
}

void start_pool_sync(Tasks& tasks, const LanContext& lan, TombCursors& cursors) {
  tasks.repeat(
      SCHEDULE, [&] { pool_sync_round(lan, cursors); }, lan.log.on_failure("池子兜底对齐异常: "));
  lan.log("池子兜底对齐线程已启动（90s 首跑补漏收，此后 6 小时一轮；日常一致性由修改即推送承担）");
}

}  // namespace tesmar::hub
