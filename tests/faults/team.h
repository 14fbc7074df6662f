#pragma once

#include "base/text.h"
#include "fetch/pipeline/fixture.h"
#include "support/checkout.h"
#include "support/test_cloud.h"

namespace tesmar::test {

// Every part of the suite at once: two hubs with all switches on, which share a LAN group and a
// cloud group, and the leader's download app.
struct Team : fetch::Pipeline {
  static constexpr const char* PRODUCT = "3700000000000000001";  // these two are in the example
  static constexpr const char* VIDEO = "7400000000000000001";

  Team() {
    leader.hub.config.patch_app_config("cloud", cloud.settings_for("leader"));
    member.hub.config.patch_app_config("cloud", cloud.settings_for("member"));
  }

  void form_groups() const {
    member.join(leader, "member");
    leader.post("/api/group/cloud/create", {{"name", "team"}});
    member.post("/api/group/cloud/join", {{"invite", TestCloud::INVITE}, {"name", "member"}});
  }

  // A capture of examples/, for today and with its pictures on loopback.
  std::string example(const std::string& name) const {
    const std::string text = read_file(checkout_file("examples/" + name));
    return replace_all(replace_all(text, "TODAY", leader.hub.db.clock().today()),
                       "https://images.invalid", pictures.url());
  }

  void TearDown() override {
    for (LanHub* pc : {&leader, &member}) {
      pc->hub.stop();
      for (const fs::path& file : list_folder(pc->hub.paths.data_dir())) {
        if (file.extension() != ".db") continue;
        EXPECT_EQ(Connection(file).value<std::string>("PRAGMA integrity_check"), "ok") << file;
      }
    }
  }

  const JsonObject switches{
      {"pushSync", true}, {"autoPush", true}, {"metaAutoPush", true}, {"followRemove", true}};
  const FakeServer pictures{[](Request&) { return text_response(std::string(200, 'p')); }};
  TestCloud cloud;
  TestLan lan;
  LanHub& leader = lan.add_hub(switches, app.port());
  LanHub& member = lan.add_hub(switches, closed_port());
};

}  // namespace tesmar::test
