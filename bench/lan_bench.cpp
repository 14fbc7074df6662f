/*
 * Measures two kinds of traffic between hubs: aligning a member with a leader that holds the same
 * pool, and pushing a 1 GiB file each way. Alignment is compared with one served manifest, and
 * building a manifest with two bare queries. For the pushes, added memory is read from the
 * installed process alone, while its partner runs inside the benchmark.
 */
#include "bench.h"
#include "hub/lan/alignment.h"
#include "store/replication/manifest.h"
#include "support/test_lan.h"

namespace tesmar::bench {
namespace {

constexpr int PRODUCTS = 5000;
constexpr int64_t FILE_SIZE = 1 << 30;

// 40 videos for each product, half of them done, and 20,000 tombstones.
void fill_store(store::Database& db) {
  test::fill_pool(db, PRODUCTS, 40);
  // The counter runs from 0 to 19,999, and the removal times lie one second apart, from 00:00:00
  // to 05:33:19.
  test::run_sql(db, R"(
      WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i+1<20000)
      INSERT INTO pool_tombstones(product_id, removed_at)
        SELECT 3800000000000000000+i, datetime('2025-02-01', i||' seconds') FROM n)");
}

void bare_manifest(store::Database& db) {
  store::Session sql(db);
  for (const char* query : {R"(SELECT product_id, p.updated_at, m.updated_at
           FROM products p LEFT JOIN product_meta m USING (product_id) WHERE status='pooled')",
                            "SELECT product_id, video_id, kavri_status='完成' FROM pool_videos"}) {
    // Stepping through the rows without reading a column gives the floor that the manifest is held
    // against.
    for (Rows rows = sql.query(query); rows.next();) {
    }
  }
}

BENCHMARK(lan_alignment) {
  test::TestLan lan;
  test::LanHub& leader = lan.add_hub();
  test::LanHub& member = lan.add_hub({{"followRemove", true}});
  member.join(leader, "member");
  fill_store(leader.hub.db);
  // The same fill on both sides leaves the alignment nothing to fetch.
  fill_store(member.hub.db);

  const Work manifest = [&] {
    require(store::pool_manifest(leader.hub.db).size() == PRODUCTS, "every product is listed");
  };
  report_cost(
      "Manifest of 5,000 products of 40 videos", manifest, "bare SQL",
      [&] { bare_manifest(leader.hub.db); }, at_most(2));

  const Work served = [&] {
    require(leader.client.post("/api/pool/sync/manifest").status == 200, "the manifest is served");
  };
  const Work align = [&] { hub::pool_sync_round(member.hub.lan, member.hub.tomb_cursors); };
  report_cost("Alignment without a change", align, "one manifest, as served", served, at_most(3));
  // Without this check, a round that got no answer could be timed as a cheap one.
  require(member.hub.tomb_cursors.tomb_req(leader.ip())["tombSince"] != "", "the leader answered");
  require(member.logged("sync_in") == JsonArray(), "nothing was fetched");
}

// The installed hub is measured: it takes the file from a hub in this process, then sends it back.
BENCHMARK(lan_file_push) {
  const Installation suite;
  const auto process = suite.launch("app/server.py", "http://127.0.0.1:8901/api/version");
  const test::Client installed({"127.0.0.1", hub::PORT});
  test::LanHub other({.options = [](hub::HubOptions& options) {
    // Both hubs use the same port, so a second loopback address keeps them apart.
    options.host = "127.0.0.2";
    options.port = hub::PORT;
  }});
  // Pushes are taken from the group alone.
  require(other.post("/api/group/join", {{"leaderIp", "127.0.0.1"}, {"name", "乙"}})["ok"] == true,
          "the other hub joins");
  other.given_pooled("100001");
  // Resizing gives the file its length without writing 1 GiB of content.
  fs::resize_file(other.given_file("100001", "200001", "large.mp4", ""), FILE_SIZE);

  // The returned work keeps a reference to its sender, which must outlive it. `ip` names the
  // receiving hub.
  const auto push = [](const test::Client& sender, const char* ip) -> Work {
    return [&sender, ip] {
      const JsonObject order{{"productIds", JsonArray{"100001"}},
                             {"targets", JsonArray{JsonObject{{"ip", ip}}}},
                             {"withFiles", true}};
      const HttpReply reply =
          http_request(json_post(sender.url("/api/group/push/send"), order, Seconds(300)));
      require(parse_json(reply.body)["results"].items().at(0)["files"] == 1, "the file arrives");
    };
  };
  report_memory("Receiving a file of 1 GiB adds",
                added_mib(process->pid(), push(other.client, "127.0.0.1")), at_most(8));
  report_memory("Pushing a file of 1 GiB adds",
                added_mib(process->pid(), push(installed, "127.0.0.2")), at_most(8));
}

}  // namespace
}  // namespace tesmar::bench
