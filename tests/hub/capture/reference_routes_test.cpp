#include "hub/cloud/group_post.h"
#include "support/test_hub.h"

namespace tesmar::hub {
namespace {

struct CloudLedger : testing::Test, test::TestHub {
  CloudLedger() {
    test::run_sql(hub.db, R"(
        INSERT INTO video_refs(video_ref, fp, title, product_id, win, created_at, updated_at)
        VALUES ('r1', 'A', 't', '1', 'w', '3', ''), ('r2', 'B', 't', '1', 'w', '2', ''),
               ('r3', 'A', 't', '1', 'w', '1', ''))");
  }

  // The service answers `body` with `status`, and only to the expected question.
  test::FakeServer service(const Json& body, int status = 200) {
    return test::FakeServer([this, body, status](Request& request) {
      ++requests;
      EXPECT_EQ(request.target, "/fp/query");
      EXPECT_EQ(request.read_json(1000), R"({"fps": ["A", "B"]})"_json);
      return test::json_response(body, status);
    });
  }

  void use_cloud(const std::string& url, const char* secret = "s") {
    hub.config.patch_app_config(
        "cloud",
        {{"enabled", true}, {"apiBase", url}, {"deviceId", "d"}, {"deviceSecret", secret}});
  }

  Json pending() { return client.get("/api/refex/pending?productId=1&win=w").json(); }

  std::atomic<int> requests = 0;
};

TEST_F(CloudLedger, HitsLeaveTheListForGood) {
  const test::FakeServer cloud = service(R"({"ok": true, "hits": {"A": "700001"}})"_json);
  use_cloud(cloud.url());
  EXPECT_EQ(client.get("/api/refex/pending?productId=1").json()["count"], 0);
  EXPECT_EQ(pending(), R"({"ok": true, "count": 1, "cloudHits": 2,
                           "refs": [{"ref": "r2", "title": "t", "author": "", "fp": "B"}]})"_json);
  EXPECT_THAT(log(), HasSubstr("refex/pending: pid=1 win=w refs=1 cloudHits=2\n"));
  hub.config.patch_app_config("cloud", {{"enabled", false}});
  EXPECT_EQ(pending()["count"], 1);
  EXPECT_EQ(requests, 1);
}

TEST_F(CloudLedger, WithoutTheCloudThePageGetsTheLocalList) {
  const test::FakeServer cloud = service(R"({"ok": true, "hits": {"A": "700001"}})"_json, 403);
  use_cloud(cloud.url(), "");
  EXPECT_EQ(pending()["count"], 2);
  EXPECT_FALSE(cloud_group_post(hub.cloud, "/fp/query", {}));
  EXPECT_EQ(requests, 0);

  use_cloud(cloud.url());
  EXPECT_EQ(pending()["count"], 2);
  EXPECT_EQ(Json(cloud_group_post(hub.cloud, "/fp/query", {{"fps", JsonArray{"A", "B"}}})),
            R"({"ok": false, "hits": {"A": "700001"}, "_code": 403})"_json);
  EXPECT_THAT(log(), Not(HasSubstr("降级")));

  const int closed = test::closed_port();
  use_cloud(fmt::format("http://127.0.0.1:{}", closed));
  EXPECT_EQ(pending()["count"], 2);
  EXPECT_THAT(log(), HasSubstr("refex/pending 云端账本查询降级: ConnectionError: "));
  EXPECT_THAT(log(), HasSubstr(fmt::format("{}", closed)));
}

TEST_F(CloudLedger, AnAnswerWithoutAMapOfHitsLeavesTheListAndTheLogAlone) {
  const Json answers = R"([[1], {"ok": true, "hits": [1]}, {"ok": true, "hits": "A"}])"_json;
  for (const Json& answer : answers.items()) {
    const test::FakeServer cloud = service(answer);
    use_cloud(cloud.url());
    EXPECT_EQ(pending()["count"], 2) << answer;
  }
  EXPECT_THAT(log(), Not(HasSubstr("降级")));
}

}  // namespace
}  // namespace tesmar::hub
