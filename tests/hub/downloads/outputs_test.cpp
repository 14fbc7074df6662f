#include "base/result.h"
#include "fixture.h"

namespace tesmar::test {
namespace {

const std::string OUTSIDE = "产出文件不在允许的目录内（产出根目录可能改过）";

struct DownloadedFiles : DownloadsTest {
  // A file that holds its own name.
  fs::path save(const std::string& name, int minutes_old = 0) {
    fs::path file = root.write(name, name);
    fs::last_write_time(file, fs::last_write_time(file) - std::chrono::minutes(minutes_old));
    return file;
  }
  // What a peer is sent, or why not.
  std::string streamed(const std::string& id) {
    const Answer reply = client.from("127.0.0.2", "/api/video/stream?pid=P&proxy=1&vid=" + id);
    return reply.status == 404 ? reply.json()["error"].as_text() : reply.body;
  }
  Json ask(const char* route, const std::string& id) {
    return client.post(route, JsonObject{{"productId", "P"}, {"videoId", id}}).json();
  }
  Json set_root(const Json& folder) {
    return client.post("/api/kavri/root", JsonObject{{"root", folder}, {"prompted", 1}}).json();
  }
};

TEST_F(DownloadedFiles, TheStoredPathComesFirstThenTheNewestOfTheFirstRoot) {
  choose_root(root / "chosen");
  const std::vector<std::pair<std::string, int>> best_first{
      {"pools/stored.mp4", 50},
      {"chosen/a/b/" + V1 + "_916.mp4", 30},
      {"chosen/9" + V1 + "9.mp4", 40},
      {"pools/" + V1 + ".mp4", 20},
      {"engines/kavri/downloads/" + V1 + ".mp4", 10}};
  for (const auto& [name, age] : best_first) save(name, age);
  save("chosen/" + V1 + ".mp4.part");
  save("chosen/" + V1 + ".mp4/other.mp4");
  fs::create_directory_symlink(root / "chosen", root / "chosen/loop");
  mark_done(V1, root / "pools/stored.mp4");

  for (const auto& [name, age] : best_first) {
    EXPECT_EQ(streamed("+" + V1 + "+"), name);
    fs::remove(root / name);
  }
  EXPECT_EQ(streamed(V1), "未找到产出文件（引擎目录与历史记录均无）");
  mark_done(V1, "");
  EXPECT_THAT(streamed(V1), StartsWith("该视频由组员完成"));
}

TEST_F(DownloadedFiles, ABatchsOwnFolderIsSearchedBeforeTheRoots) {
  const fs::path own = save("pools/batch/" + V1 + ".mp4", 10);
  save("pools/" + V1 + ".mp4");
  const fs::path other = save("pools/" + V2 + ".mp4");
  EXPECT_EQ(hub.outputs.kavri_locate_output(root / "pools/batch", {V1, V2, V3, "74"}),
            (hub::Outputs::Files{{V1, own}, {V2, other}}));
}

TEST_F(DownloadedFiles, AConversionThatWasCutShortIsNotTakenForTheVideo) {
  const std::string stem = "pools/01_猫_" + V1;
  save(stem + ".mp4", 10);
  for (const char* suffix : {"_h264.mp4", "_916.mp4", "_l720.mp4", "_mux.mp4"}) save(stem + suffix);
  EXPECT_EQ(streamed(V1), stem + ".mp4");
}

TEST_F(DownloadedFiles, NothingOutsideTheRootsIsServed) {
  for (const std::string& id : {std::string(), V1.substr(5), V1 + "00", V1 + "a"}) {
    EXPECT_EQ(streamed(id), "videoId 非法（应为 15-20 位数字）");
  }
  save("pools/" + V1 + ".mp4");
  const fs::path secret = save("pools2/secret.mp4");
  fs::create_symlink(secret, root / "pools" / (V2 + ".mp4"));
  EXPECT_EQ(streamed(V2), OUTSIDE);
  for (const fs::path& path : {secret, root / "pools/../pools2/secret.mp4", save("POOLS/a.mp4")}) {
    mark_done(V1, path);
    EXPECT_EQ(streamed(V1), OUTSIDE);
    EXPECT_EQ(ask("/api/video/openfile", V1)["error"], OUTSIDE);
  }
}

TEST_F(DownloadedFiles, FilesInARootThatWasLeftStayReachable) {
  // One root is left on the downloads page, the other by hand after a batch went there.
  const std::string left = "left/P_P/" + V1 + ".mp4";
  const std::string by_hand = "by hand/P_P/" + BATCH + "/" + V2 + ".mp4";
  set_root((root / "left").string());
  mark_done(V1, save(left));
  set_root((root / "by hand").string());
  EXPECT_EQ(start({V2})["ok"], true);
  mark_done(V2, save(by_hand));
  choose_root(root / "now");
  for (const auto& [id, name] : {std::pair(V1, left), std::pair(V2, by_hand)}) {
    EXPECT_EQ(streamed(id), name);
    EXPECT_EQ(ask("/api/video/info", id)["path"], resolved(root / name).string());
  }

  const fs::path elsewhere = save("elsewhere/" + V3 + ".mp4");
  fs::create_symlink(elsewhere, root / "left/P_P/link.mp4");
  save("x.mp4");
  for (const fs::path& path : {elsewhere, root / "left/P_P/link.mp4", root / "left/../x.mp4"}) {
    mark_done(V3, path);
    EXPECT_EQ(streamed(V3), OUTSIDE) << path;
    EXPECT_EQ(ask("/api/video/info", V3)["error"], OUTSIDE) << path;
    EXPECT_EQ(ask("/api/video/openfile", V3)["error"], OUTSIDE) << path;
  }
}

TEST_F(DownloadedFiles, OnlyAnMp4IsOpened) {
  const fs::path script = save("pools/run.desktop");
  fs::create_symlink(script, root / "pools/link.mp4");
  for (const fs::path& path : {script, root / "pools/link.mp4"}) {
    mark_done(V1, path);
    EXPECT_EQ(ask("/api/video/openfile", V1), Json(json_error("产出文件不是 MP4，未打开")));
  }
}

TEST_F(DownloadedFiles, InfoTellsAMissingFileFromOneThatCannotBePlayed) {
  run_sql(hub.db, "UPDATE pool_videos SET note='好'");
  EXPECT_EQ(ask("/api/video/info", V1), R"({"ok": false, "exists": false, "note": "好",
      "error": "未找到产出文件（引擎目录与历史记录均无）"})"_json);

  const fs::path file = root.write("pools/" + V1 + ".mp4", "no video");
  JsonObject info = ask("/api/video/info", V1).as_object();
  EXPECT_THAT(info.take("probeError").as_text(), HasSubstr("Invalid data"));
  EXPECT_EQ(info, (JsonObject{{"ok", true},
                              {"exists", true},
                              {"path", resolved(file).string()},
                              {"note", "好"},
                              {"name", V1 + ".mp4"},
                              {"size", 8},
                              {"mtime", static_cast<int64_t>(file_facts(file).modified)}}));
}

TEST_F(DownloadedFiles, TheSelfHealFillsOnlyFinishedVideosWithoutAFile) {
  hub.outputs.kavri_file_selfheal(hub.log);
  EXPECT_THAT(log(), Not(HasSubstr("自愈")));

  mark_done(V1, "");
  mark_done(V2, "");
  const std::string file = save("engines/kavri/downloads/标题_" + V1 + ".mp4");
  save("pools/" + V3 + ".mp4");
  hub.outputs.kavri_file_selfheal(hub.log);
  EXPECT_THAT(videos("file_path"), ElementsAre(file, "", ""));
  EXPECT_THAT(log(), HasSubstr("产出定位自愈：1 条"));
}

TEST_F(DownloadedFiles, TheUserChoosesTheRoot) {
  const std::string pools = root / "pools";
  const std::string chosen = root / "新/目录";
  const auto setting = [&](const std::string& folder, bool prompted) -> Json {
    return JsonObject{{"ok", true}, {"root", folder}, {"default", pools}, {"prompted", prompted}};
  };
  EXPECT_EQ(client.get("/api/kavri/root").json(), setting("", false));

  EXPECT_EQ(set_root(" \"" + chosen + "\" "),
            Json(JsonObject{{"ok", true}, {"root", chosen}, {"default", pools}}));
  EXPECT_TRUE(is_folder(chosen));
  const std::string file = save("file");
  EXPECT_EQ(set_root(file)["error"], "该路径不是文件夹");
  EXPECT_THAT(set_root(file + "/below")["error"].as_text(), StartsWith("目录不可用："));
  EXPECT_EQ(client.get("/api/kavri/root").json(), setting(chosen, true));

  set_root(pools + "/./");
  EXPECT_EQ(hub.outputs.kavri_search_roots().size(), 2);
  EXPECT_EQ(set_root(nullptr)["root"], "");
  EXPECT_THAT(log(), HasSubstr("kavri产出目录已更新: (池子根 pools) prompted=True"));
}

TEST_F(DownloadedFiles, OnlyTheQuotesGoOnceTheBlanksAreTrimmed) {
  const std::string inside = root / "折 ";
  EXPECT_EQ(set_root(" \"" + inside + "\"\n")["root"], inside);
  EXPECT_TRUE(is_folder(inside));
}

}  // namespace
}  // namespace tesmar::test
