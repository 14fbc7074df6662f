/*
 * Runs a leader hub and a member hub on a test network and checks how a config section travels
 * between them over HTTP. A section is pushed into one hub, that hub is told to send its stored
 * copy to a list of addresses, and the receiving side is then judged by its replies, its file on
 * disk and its log. The member has to join the leader first, or the delivery is refused.
 */
#include "platform/system.h"
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

Json push(const LanHub& hub, const char* section, const Json& data) {
  return hub.post("/api/config/push", {{"section", section}, {"data", data}});
}

Json section_of(const LanHub& hub, const char* section) {
  return hub.post("/api/config/get", {{"section", section}});
}

// Carries no data, because the sending hub delivers the section it holds itself; push particular
// values to it first.
Json send(const LanHub& from, const char* section, const std::vector<std::string>& addresses) {
  JsonArray targets;
  for (const std::string& ip : addresses) targets.emplace_back(JsonObject{{"ip", ip}});
  return from.post("/api/config/push/send", {{"section", section}, {"targets", targets}});
}

struct SharedConfig : testing::Test, test::TestLan {
  LanHub& leader = add_hub();
  LanHub& member = add_hub();
  const Json selectors = R"({"rowCandidates": ["tr.行"], "defaultShopCol": true})"_json;
};

TEST_F(SharedConfig, ALeadersSectionsReplaceTheMembers) {
  member.join(leader, "乙");
  // The key old must be gone afterwards, since a section is replaced whole and not merged, while
  // the neighbouring zediraz must survive the rewrite.
  member.root.write("config/tesmar.json", R"({"selectors": {"old": 1}, "zediraz": {}})");
  EXPECT_EQ(section_of(leader, "selectors")["default"], true);
  push(leader, "selectors", selectors);
  push(leader, "endpoints", R"({"cate_list": "/moved", "more": "/"})"_json);

  EXPECT_EQ(send(leader, "selectors", {member.ip()})["results"].items().at(0),
            (JsonObject{{"name", member.ip()}, {"ip", member.ip()}, {"ok", true}, {"error", ""}}));
  EXPECT_EQ(read_file(member.hub.paths.tesmar_json()), R"({
  "selectors": {
    "rowCandidates": [
      "tr.行"
    ],
    "defaultShopCol": true
  },
  "zediraz": {}
})");
  EXPECT_EQ(member.logged("config_push_in").items().at(0)["peer"], host_name());

  EXPECT_EQ(section_of(member, "endpoints")["default"], true);
  send(leader, "endpoints", {member.ip()});
  EXPECT_EQ(section_of(member, "endpoints"), section_of(leader, "endpoints"));
  // The member's lookup in memory already knows the new path, and the query is left out of the
  // match: /moved?x finds cate_list.
  EXPECT_EQ(member.hub.endpoints.name_of("https://host/moved?x"), "cate_list");
}

TEST_F(SharedConfig, EachTargetGetsItsOwnResult) {
  // Four targets give three rows, as the blank address is dropped. The member refuses because it
  // has not joined yet, nobody answers at the new address, and the cloud: prefix is turned down.
  const Json results =
      send(leader, "selectors", {member.ip(), " ", new_address(), "cloud:pc-b"})["results"];
  std::vector<std::string> errors;
  for (const Json& row : results.items()) errors.push_back(row["error"].as_text());
  EXPECT_THAT(errors, ElementsAre("只接受本机或组长下发的配置", "目标不可达",
                                  "云端组不支持配置直推（跨网请手动修改）"));
  EXPECT_EQ(section_of(member, "selectors")["default"], true);
  EXPECT_EQ(member.logged("config_push_in"), JsonArray());
  EXPECT_EQ(leader.logged("config_push_out").items().at(0), R"({"peer": "", "peerIp": "云端组",
      "section": "selectors", "ok": false, "err": "云端组不支持配置直推"})"_json);

  member.join(leader, "乙");
  EXPECT_EQ(send(member, "selectors", {leader.ip()})["results"].items().at(0)["ok"], false);
  EXPECT_EQ(send(leader, "unknown", {" "})["error"], "targets 必填");
  // Goes around the checks that push makes, so the leader now holds a section without
  // rowCandidates. The send then fails with one error for the whole call instead of a row per
  // target.
  leader.hub.config.patch_app_config("selectors", {{"other", 1}});
  EXPECT_EQ(send(leader, "selectors", {member.ip()})["error"],
            "本机当前配置不合法，拒绝下发：rowCandidates 必须是非空字符串数组");
}

TEST_F(SharedConfig, TargetsThatAreNoListOfMapsNameNoTarget) {
  // The bare map is refused although its address is well formed, because it is not inside a list.
  // The last case is a list, but its items are a blank string, a nested list and a null ip.
  const Json cases = R"(["x", 5, {"ip": "1.2.3.4"}, [" ", ["1.2.3.4"], {"ip": null}]])"_json;
  for (const Json& targets : cases.items()) {
    const test::Answer reply = leader.client.post(
        "/api/config/push/send", JsonObject{{"section", "selectors"}, {"targets", targets}});
    EXPECT_EQ(reply.status, 200) << targets;
    EXPECT_EQ(reply.json(), R"({"ok": false, "error": "targets 必填"})"_json) << targets;
  }
}

TEST_F(SharedConfig, ABadSectionOrABadFileIsLeftAlone) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"selectors", "[]", "selectors 必须是对象"},
      {"selectors", R"({"rowCandidates": []})", "rowCandidates 必须是非空字符串数组"},
      {"selectors", R"({"rowCandidates": ["tr", " "]})", "rowCandidates 必须是非空字符串数组"},
      {"selectors", R"({"rowCandidates": ["tr"], "defaultShopCol": null})",
       "defaultShopCol 必须是整数"},
      {"endpoints", "{}", "endpoints 必须是非空对象"},
      {"endpoints", R"({"a": "/", "b": " /"})", "端点项非法：b（值必须以 / 开头）"},
      {"endpoints", R"({" ": "/"})", "端点项非法： （值必须以 / 开头）"}};
  const std::string before = read_file(member.hub.paths.tesmar_json());
  for (const auto& [section, data, error] : cases) {
    EXPECT_EQ(push(member, section, parse_json(data)), json_error(error));
  }
  EXPECT_EQ(read_file(member.hub.paths.tesmar_json()), before);
  EXPECT_FALSE(path_exists(member.hub.paths.endpoints_json()));

  // The first text has a trailing comma; the second is valid JSON but a list. The push must fail
  // and keep the bytes as they were, since starting a new file would lose the other sections.
  for (const char* damaged : {R"({"cloud": {},})", R"([{"cloud": {}}])"}) {
    member.root.write("config/tesmar.json", damaged);
    EXPECT_THAT(push(member, "selectors", selectors)["error"].as_text(), StartsWith("写盘失败："));
    EXPECT_EQ(read_file(member.hub.paths.tesmar_json()), damaged);
  }
}

TEST_F(SharedConfig, TheDeviceSecretCanBeNeitherReadNorSentNorExposed) {
  member.join(leader, "乙");
  leader.hub.config.patch_app_config("cloud", {{"deviceSecret", "s3cret"}});
  // Set once the patch has written the secret, so that the push further down has to carry the
  // permissions over when it rewrites the file.
  fs::permissions(leader.hub.paths.tesmar_json(), OWNER_ONLY);
  const Json unknown = json_error("未知配置节（可选：selectors / endpoints）");
  EXPECT_EQ(section_of(leader, "cloud"), unknown);
  EXPECT_EQ(send(leader, "cloud", {member.ip()}), unknown);
  EXPECT_EQ(push(leader, "cloud", R"({"apiBase": "/"})"_json), unknown);

  EXPECT_EQ(push(leader, "selectors", selectors)["ok"], true);
  EXPECT_EQ(fs::status(leader.hub.paths.tesmar_json()).permissions(), OWNER_ONLY);
}

}  // namespace
}  // namespace tesmar::hub
