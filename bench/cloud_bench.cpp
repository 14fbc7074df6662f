/*
 * Measures two jobs between hubs: packing a whole pool into mails, and fetching an update package.
 * The first should grow in step with the number of products, and the second should use little
 * memory however large the package is.
 */
#include <unistd.h>

#include "bench.h"
#include "hub/cloud/budget.h"
#include "hub/cloud/detail_mails.h"
#include "hub/cloud/manifest_mails.h"
#include "support/test_lan.h"

namespace tesmar::bench {
namespace {

constexpr int64_t PACKAGE_SIZE = 512 << 20;

// All that a hub mails to a member who has nothing yet: every page, and every product's detail.
void pack_mails(hub::Hub& hub, size_t products) {
  hub::DetailPacker packer([](const JsonObject& mail) {
    return hub::cloud_payload_size(mail) <= hub::CLOUD_MAIL_BUDGET;
  });
  // Follows the pages until a reply has a null `next`. The packer asks the callback whether a mail
  // still fits the budget, and finish() has to come after the last add().
  for (Json cursor = 0; !cursor.is_null();) {
    const JsonObject page = hub::manifest_reply(hub.db, {{"cursor", cursor}});
    for (const Json& entry : page["products"].items()) {
      packer.add(hub::product_detail(hub.db, hub.transport, entry["productId"].as_text()).value());
    }
    cursor = page["next"];
  }
  require(packer.finish() && packer.items_sent() == products, "every product fits a mail");
}

BENCHMARK(cloud_mails) {
  test::TestHub large;
  test::TestHub small;
  test::fill_pool(large.hub.db, 5000, 40);
  test::fill_pool(small.hub.db, 500, 40);
  // Ten times the products may take twelve times as long, so each may cost at most a fifth more.
  report_cost(
      "Packing the mails for 5,000 products", [&] { pack_mails(large.hub, 5000); }, "500 products",
      [&] { pack_mails(small.hub, 500); }, at_most(12), 5);
}

BENCHMARK(update_fetch) {
  test::TestLan lan;
  test::LanHub& leader = lan.add_hub();
  test::LanHub& member = lan.add_hub();
  member.join(leader, "member");
  const fs::path name = "tesmar-full-9.0.zip";
  // Truncating upwards sets the length without writing any data.
  File::create(leader.root.write("dist/updates" / name, "")).truncate(PACKAGE_SIZE);

  // Both hubs run in this process, so the first figure covers both ends.
  const auto fetch = [&](const test::LanHub& hub) {
    return added_mib(getpid(), [&] {
      hub.post("/api/update/fetch");
      require(file_facts(hub.root / "updates" / name).size == PACKAGE_SIZE, "the package arrives");
    });
  };
  report_memory("Fetching 512 MiB from the leader adds", fetch(member), at_most(8));
  report_memory("Copying 512 MiB from the release folder adds", fetch(leader), at_most(8));
}

}  // namespace
}  // namespace tesmar::bench
