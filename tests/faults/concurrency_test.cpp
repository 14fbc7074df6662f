// Most of the judging here is ThreadSanitizer's.
#include "base/gzip.h"
#include "faults/team.h"

namespace tesmar::test {
namespace {

struct BusyTeam : Team {
  static constexpr int PRODUCTS = 4;
  static constexpr Seconds PATIENCE{60};

  // Counted from 1, like the works.
  static std::string product(int number) { return std::to_string(3710000000000000000 + number); }

  static void must(const LanHub& pc, std::string_view path, const JsonObject& body) {
    const Json reply = pc.post(path, body);
    EXPECT_EQ(reply["ok"], true) << path << ' ' << reply;
  }

  void capture_pool_and_download(int number) const {
    const std::string capture = replace_all(example("capture.json"), PRODUCT, product(number));
    must(leader, "/ingest", parse_json(replace_all(capture, VIDEO, id(number))).members());
    must(leader, "/api/pool/add", {{"productId", product(number)}});
    must(leader, "/api/kavri/start",
         {{"productId", product(number)}, {"videoIds", JsonArray{id(number)}}});
  }

  static void read_everything(const LanHub& pc) {
    const std::string query =
        fmt::format("?productId={0}&pid={0}&vid={1}&shopId=S1", product(1), id(1));
    for (const hub::Route& route : pc.hub.router.routes()) {
      if (route.method != hub::Method::get) continue;
      const Answer answer = pc.client.get(route.path + query);
      EXPECT_LT(answer.status, 500) << route.path << ' ' << answer.body;
    }
  }

  void edit_and_share(const LanHub& pc, const LanHub& other) const {
    const JsonObject target{{"ip", other.ip()}};
    const JsonObject all{{"productId", product(1)},
                         {"productIds", JsonArray{product(1), product(2)}},
                         {"videoId", id(1)},
                         {"note", pc.ip()},
                         {"enabled", true},
                         {"section", "selectors"},
                         {"withFiles", true},
                         {"target", target},
                         {"targets", JsonArray{target}}};
    for (const char* path :
         {"/api/note", "/api/video/note", "/api/group/pushsync", "/api/group/push/targets",
          "/api/group/push/send", "/api/pool/meta/pull", "/api/config/push/send", "/api/group/log",
          "/api/group/cloud/status", "/api/update/check"}) {
      const Answer answer = pc.client.post(path, all);
      EXPECT_EQ(answer.status, 200) << path << ' ' << answer.body;
    }
  }

  static bool has_all_videos(LanHub& pc) {
    return select(pc.hub.db, "SELECT 1 FROM pool_videos WHERE kavri_status='完成'")
               .items()
               .size() == PRODUCTS;
  }
};

TEST_F(BusyTeam, ClientsAndAllBackgroundTasksWorkSideBySide) {
  fake_clip();
  for (int work = 1; work <= PRODUCTS; ++work) offer(work, {});
  form_groups();
  leader.hub.start();
  member.hub.start();

  std::atomic<bool> finished = false;
  std::atomic<size_t> ad_captures = 0;
  Tasks clients;
  const Tasks::OnError fail = [](const std::exception& error) { ADD_FAILURE() << error.what(); };
  const auto keep_on = [&](const Tasks::Work& work) {
    clients.once(
        [&, work] {
          do work();
          while (!finished && this_task::sleep(Seconds(0.02)));
        },
        fail);
  };
  const Json ad_capture = parse_json(example("ad-capture.json"));
  for (int hook = 0; hook < 2; ++hook) {
    keep_on([&] {
      must(member, "/ingest", ad_capture.members());
      ++ad_captures;
    });
  }
  keep_on([&] { read_everything(leader); });
  keep_on([&] { read_everything(member); });
  keep_on([&] { edit_and_share(leader, member); });
  keep_on([&] { edit_and_share(member, leader); });
  keep_on([&] { desk.client.post("/api/set_adapt", JsonObject{{"enabled", false}}); });
  keep_on([&] { desk.state(); });

  Tasks users;
  for (int number = 1; number <= PRODUCTS; ++number) {
    users.once([this, number] { capture_pool_and_download(number); }, fail);
  }
  users.join();
  leader.time.advance(SECONDS_PER_DAY);  // for the daily maintenance, in the midst of it all
  EXPECT_TRUE(
      eventually([&] { return has_all_videos(leader) && has_all_videos(member); }, PATIENCE))
      << desk.log();
  finished = true;
  clients.join();

  EXPECT_EQ(leader.pool().size(), PRODUCTS);
  EXPECT_EQ(member.pool(), leader.pool());
  const std::string archive = gunzip(read_file(list_folder(member.hub.paths.raw_dir()).at(0)));
  EXPECT_EQ(split(trim(archive), "\n").size(), ad_captures);
}

}  // namespace
}  // namespace tesmar::test
