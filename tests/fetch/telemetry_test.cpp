#include "base/text.h"
#include "support/test_app.h"

namespace tesmar::fetch {
namespace {

struct Reporting : testing::Test, test::TestApp {
  Reporting() {
    const JsonObject section{{"apiBase", cloud.url("/v1// ")}};
    root.write("config/tesmar.json", dump_json(JsonObject{{"cloud", section}}));
  }

  Response receive(Request& request) {
    EXPECT_EQ(request.target, "/v1/script/telemetry");
    const Json record = request.read_json(1 << 20);
    {
      const std::lock_guard lock(mutex);
      records.push_back(record);
    }
    test::eventually([&] { return !held; });
    return test::text_response("", 500);
  }
  JsonArray received(size_t count) {
    JsonArray all;
    EXPECT_TRUE(test::eventually([&] {
      const std::lock_guard lock(mutex);
      return (all = records).size() >= count;
    }));
    return all;
  }
  std::string journal() const { return read_file(app.paths.logs_dir() / "telemetry.jsonl"); }

  std::atomic<bool> held = false;
  std::mutex mutex;
  JsonArray records;
  test::FakeServer cloud{[this](Request& request) { return receive(request); }};
};

TEST_F(Reporting, ARecordKeepsOnlyTheOutlineOfAnAddress) {
  apply_script(JsonObject());
  const std::string segment(48, 's');
  app.telemetry.record("miss", {{"workId", "7"}},
                       "https://user:p@ss@cdn.cn:8443//" + segment + "cut/secret?sig=secret");
  app.telemetry.record("bare", {}, "https://cdn.cn?sig=secret/x");
  app.telemetry.record("无", {{"candidates", 2}});

  const std::string stamp = R"({"ts": "2025-03-10T12:00:00", "kind": )";
  EXPECT_THAT(split(journal(), "\n"),
              ElementsAre(stamp + R"("miss", "host": "cdn.cn:8443", "path0": ")" + segment +
                              R"(", "workId": "7"})",
                          stamp + R"("bare", "host": "cdn.cn", "path0": ""})",
                          stamp + R"("无", "candidates": 2})", ""));
  EXPECT_EQ(dump_json(received(3).back()), stamp + R"("无", "candidates": 2, "scriptVer": "v1"})");
}

TEST_F(Reporting, ASlowCloudHoldsNobodyUpAndLosesOnlyTheOverflow) {
  held = true;
  app.telemetry.record("first", {});
  received(1);
  for (int n = 1; n <= 201; ++n) app.telemetry.record("queued", {{"n", n}});
  held = false;
  EXPECT_EQ(received(201).back()["n"], 200);
  app.telemetry.record("last", {});
  EXPECT_EQ(received(202).back()["kind"], "last");
  EXPECT_THAT(journal(), HasSubstr(R"("n": 201)"));
}

}  // namespace
}  // namespace tesmar::fetch
