/*
 * Compares the hub's whole route table with four fixed lists, split by who may call a route and by
 * whether it reads or posts. The table comes from a hub built for the test, is filtered by access
 * and method, and is matched against a list without regard to order. A new, removed, renamed or
 * reopened route therefore fails until the matching list is changed too.
 */
#include <set>

#include "base/text.h"
#include "support/test_hub.h"

namespace tesmar::hub {
namespace {

// The pages, the browser hook and other hubs are released apart from this one and rely on these.
constexpr std::string_view LOCAL_GETS = R"(
    / /index.html /qc /qianchuan.html /group /styleguide /styleguide.html /video /video-player.html
    /assets/ /files/products/
    /api/stats /api/version /api/products /api/product /api/pending/list /api/pool/list
    /api/pool/paused/list /api/refex/pending /api/lidobs/stats
    /api/kavri/root /api/zediraz/state /api/zediraz/products
    /api/qc/shops /api/qc/summary /api/qc/rows /api/qc/prune-log /api/qc/shop-rows
    /api/qc/plan-info /api/qc/write-state /api/qc/freshness /api/qc/patrol-gaps /api/qc/last-ingest
    /api/group/local /api/group/hostname)";

// A path that serves both methods stands in both lists, such as /api/pool/list and
// /api/kavri/root, because each method has a route of its own.
constexpr std::string_view LOCAL_POSTS = R"(
    /ingest /api/lidobs /api/check /api/product /api/ignore /api/staging/clear
    /api/pending /api/pending/out /api/pending/clear
    /api/pool /api/pool/add /api/pool/out /api/pool/list /api/pool/videos /api/pool/meta/pull
    /api/source /api/note /api/note/get /api/roi /api/roi/set
    /api/video/add /api/video/note /api/video/delete /api/video/delete-many /api/video/deleted
    /api/video/restore /api/video/openfile /api/video/info
    /api/kavri/start /api/kavri/stop /api/kavri/root
    /api/zediraz/sources /api/zediraz/start /api/zediraz/cancel /api/zediraz/open
    /api/qc/bind-plan /api/qc/shops
    /api/group/role /api/group/remove /api/group/log /api/group/push/targets /api/group/push/send
    /api/group/pushsync /api/group/autopush /api/group/metaautopush /api/group/followremove
    /api/group/cloud/status /api/group/cloud/create /api/group/cloud/join /api/group/cloud/role
    /api/group/cloud/leave /api/group/cloud/kick
    /api/update/check /api/update/fetch /api/update/cloud_status /api/update/cloud_apply
    /api/config/get /api/config/push/send)";

// Moving a path from a local list to a peer list opens it to other machines, so such an edit is a
// change of access and not of wording.
constexpr std::string_view PEER_GETS =
    "/api/group/members /api/update/list /api/update/download /api/video/stream";

constexpr std::string_view PEER_POSTS = R"(
    /api/group/join /api/group/leave /api/group/heartbeat /api/group/members /api/group/push
    /api/group/push/file /api/group/pool/remove /api/config/push /api/pool/meta/push
    /api/pool/sync/manifest /api/pool/sync/detail /api/pool/sync/meta)";

TEST(RouteTable, HasEveryRouteAndOpensOnlyTheGroupProtocolToPeers) {
  const test::TestHub it;
  // Collects the paths in a vector and not in a set, so a route registered twice shows up twice
  // and fails the comparison.
  const auto paths = [&](Access access, const std::set<Method>& methods) {
    std::vector<std::string> found;
    for (const Route& route : it.hub.router.routes()) {
      if (route.access == access && methods.contains(route.method)) found.push_back(route.path);
    }
    return found;
  };
  // The lists are split at white space, so their line breaks carry no meaning. The match ignores
  // order but demands the same entries the same number of times.
  const auto are = [](std::string_view list) {
    return testing::UnorderedElementsAreArray(split_words(list));
  };
  // Routes that match by prefix are compared under the prefix they were registered with, together
  // with the exact ones.
  const std::set gets{Method::get, Method::get_prefix};
  const std::set posts{Method::post, Method::post_raw};
  EXPECT_THAT(paths(Access::local, gets), are(LOCAL_GETS));
  EXPECT_THAT(paths(Access::local, posts), are(LOCAL_POSTS));
  EXPECT_THAT(paths(Access::peers, gets), are(PEER_GETS));
  EXPECT_THAT(paths(Access::peers, posts), are(PEER_POSTS));
}

}  // namespace
}  // namespace tesmar::hub
