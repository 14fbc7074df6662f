/*
 * Checks products and files that are sent by hand from one hub to another. push() posts to the
 * sender, which passes on the product's record and, with withFiles, its files. upload() goes round
 * the sender and writes a raw request to the receiver's file route, so that a test can choose odd
 * names, wrong lengths and cut bodies. A stored file lies in a batch folder inside its product's
 * folder, and its path is attached to the video if the receiver knows that video.
 */
#include "base/temporary.h"
#include "base/text.h"
#include "support/test_lan.h"

namespace tesmar::hub {
namespace {

using test::LanHub;

struct ManualPush : testing::Test, test::TestLan {
  ManualPush() {
    sender.join(receiver, "甲");
    sender.given_pooled("100001");
  }

  JsonArray push(const JsonArray& ids, const std::vector<std::string>& addresses,
                 const JsonObject& options = {}) const {
    JsonArray targets;
    for (const std::string& ip : addresses) targets.emplace_back(JsonObject{{"ip", ip}});
    JsonObject request{{"productIds", ids}, {"targets", targets}};
    request.update(options);
    return sender.post("/api/group/push/send", request)["results"].items();
  }
  // The reply's body. The upload may be shorter than its announced length.
  Json upload(const std::string& query, std::string_view bytes, int64_t length) const {
    // Content-Length comes from the caller and not from the bytes. The exchange gives the whole
    // reply, so the headers up to the empty line are cut away.
    return parse_json(
        after(receiver.client.exchange(fmt::format(
                  "POST /api/group/push/file?{} HTTP/1.0\r\nContent-Length: {}\r\n\r\n{}", query,
                  length, bytes)),
              "\r\n\r\n"));
  }

  LanHub& sender = add_hub();
  LanHub& receiver = add_hub();
};

TEST_F(ManualPush, FilesFollowTheirProductAndAreAttached) {
  const std::string video(700'000, 'v');
  sender.given_file("100001", "200001", "成品 1&2+.MP4", video);
  // given_file returns the path, so this leaves a video with a record but no file. It is passed
  // over without an error: files is 1, and the video still gets its link.
  fs::remove(sender.given_file("100001", "200002", "gone.mp4", ""));
  EXPECT_THAT(push({"100001"}, {receiver.ip()}, {{"withFiles", true}, {"withLinks", true}}),
              ElementsAre(JsonObject{{"name", receiver.ip()},
                                     {"ip", receiver.ip()},
                                     {"ok", true},
                                     {"files", 1},
                                     {"error", ""}}));

  const fs::path file = receiver.root / "pools" / store::pool_folder_name("100001", "箱").value() /
                        "推送20250310-1200" / "成品 1&2+.MP4";
  EXPECT_EQ(read_file(file), video);
  const auto link = [&](const char* id) {
    return sender.client.url("/api/video/stream?pid=100001&vid=") + id;
  };
  EXPECT_THAT(
      test::select(
          receiver.hub.db,
          "SELECT file_path, kavri_batch, verdict, remote_url FROM pool_videos ORDER BY video_id")
          .items(),
      ElementsAre(JsonArray{file.native(), "推送20250310-1200", "合格 &", link("200001")},
                  JsonArray{"", "", "合格 &", link("200002")}));
  EXPECT_EQ(receiver.logged("push_in_file"), R"([{"peer": "", "productId": "100001",
      "videoId": "200001", "file": "成品 1&2+.MP4", "size": 700000, "placed": true}])"_json);
}

// The receiver's root is set and changed by hand, and it has sent no batch there.
TEST_F(ManualPush, APushedFileStaysReachableAfterTheRootMoves) {
  const std::string video_id = "7400000000000000001";
  sender.given_file("100001", video_id, "a.mp4", "video");
  receiver.hub.config.patch_app_config("kavri",
                                       {{"downloadsRoot", (receiver.root / "mine").string()}});
  EXPECT_EQ(push({"100001"}, {receiver.ip()}, {{"withFiles", true}}).at(0)["files"], 1);
  // The file was stored under the first root; streaming has to find it although the setting now
  // names another.
  receiver.hub.config.patch_app_config("kavri",
                                       {{"downloadsRoot", (receiver.root / "now").string()}});
  const test::Answer streamed = receiver.client.get("/api/video/stream?pid=100001&vid=" + video_id);
  EXPECT_EQ(streamed.status, 200) << streamed.body;
  EXPECT_EQ(streamed.body, "video");
}

TEST_F(ManualPush, EachFailureIsReportedAndStopsNothingElse) {
  sender.given_file("100001", "200001", "notes.txt", "x");
  // The blank address is dropped, which leaves two results. " 100001" and the number 100001 are
  // one product, so its failure is named once.
  const JsonArray results =
      push({"100009", " 100001", 100001}, {new_address(), " ", receiver.ip()}, {{"withFiles", 1}});
  ASSERT_EQ(results.size(), 2);
  EXPECT_EQ(results[0]["error"], "100009: 商品不在池子; 100001: 目标不可达");
  EXPECT_EQ(results[1]["error"], "100009: 商品不在池子; 100001: 文件发送失败 notes.txt");
  EXPECT_EQ(results[1]["ok"], false);
  // The product's record does not depend on its file, so it is in the pool although notes.txt was
  // refused.
  EXPECT_THAT(receiver.pool(), ElementsAre("100001"));
  EXPECT_EQ(sender.post("/api/group/push/send", {{"productIds", JsonArray{"100001"}}})["error"],
            "productIds 与 targets 必填");
  EXPECT_EQ(sender.post("/api/group/push/send",
                        {{"productIds", JsonArray{"100001"}}, {"targets", receiver.ip()}})["error"],
            "productIds 与 targets 必填");
}

TEST_F(ManualPush, TakesTwentyProductsAndSignsWithTheMemberName) {
  JsonArray ids;
  for (int i = 1; i <= 25; ++i) ids.emplace_back(100000 + i);
  // Of the 20 products taken, 19 are not in the pool. Their messages of 14 characters, joined by 2
  // more, make 19 * 16 - 2 = 302, which is cut to 200.
  EXPECT_EQ(char_count(push(ids, {receiver.ip()}).at(0)["error"].as_text()), 200);
  EXPECT_EQ(sender.logged("push_out").items().at(0)["products"], 20);
  EXPECT_EQ(receiver.logged("push_in").items().at(0)["peer"], "甲");
}

TEST_F(ManualPush, AnUploadThatIsRefusedLeavesNothing) {
  const std::string ids = "productId=100001&videoId=200001";
  // These lack, in turn, the name, a usable product ID and the video ID.
  for (const std::string& query : {ids, std::string("productId=..&videoId=1&name=a.mp4"),
                                   std::string("productId=100001&name=a.mp4")}) {
    EXPECT_EQ(upload(query, "x", 1)["error"], "参数缺失或体积超限") << query;
  }
  // 2 << 30 is 2147483648 bytes, the largest size taken. One byte more is refused from the header,
  // as no body is sent here.
  for (const int64_t length : {int64_t{0}, (int64_t{2} << 30) + 1}) {
    EXPECT_EQ(upload(ids + "&name=a.mp4", "", length)["error"], "参数缺失或体积超限");
  }
  // The + decodes to a space and leaves a blank name, the last extension is the one that counts,
  // and %00 is a zero byte, at which a C string would end as a.sh.
  for (const char* name : {"..", "+", "a.mp4/", "run.desktop", "a.mp4.sh", "a.sh%00.mp4"}) {
    EXPECT_EQ(upload(ids + "&name=" + name, "x", 1)["error"], "文件名非法") << name;
  }
  EXPECT_FALSE(path_exists(receiver.root / "pools"));
}

TEST_F(ManualPush, ACutUploadKeepsTheFileThatWasThere) {
  const std::string query = "productId=100001&videoId=200001&name=C:..%5C../a.mp4";
  const Json stored = upload(query, "whole", 5);
  EXPECT_EQ(stored["placed"], false);
  const fs::path file = stored["file"].as_text();
  // Three steps up from the file lies pools, past the batch and product folders. The drive, the ..
  // parts and the backslash (%5C) in the name have not led elsewhere.
  EXPECT_EQ(file.parent_path().parent_path().parent_path(), receiver.root / "pools");

  // Exactly 2 GiB passes the size check, so the upload starts and breaks off after 3 bytes. It may
  // leave neither a partial file nor a change to the old one.
  EXPECT_EQ(upload(query, "cut", int64_t{2} << 30)["error"], "传输不完整 3/2147483648");
  EXPECT_THAT(list_folder(file.parent_path()), ElementsAre(file));
  EXPECT_EQ(read_file(file), "whole");
}

TEST_F(ManualPush, VideosWhoseFilesShareANameEachKeepTheirOwn) {
  const std::vector<std::string> videos{"200001", "200002", "200003"};
  for (const std::string& id : videos) sender.given_file("100001", id, id + ".mp4", id);
  push({"100001"}, {receiver.ip()});
  std::vector<fs::path> files;
  // 200002 comes twice: a repeated upload has to reuse its path and not take a fourth name.
  for (const std::string id : {"200001", "200002", "200003", "200002"}) {
    files.emplace_back(
        upload("productId=100001&name=a.mp4&videoId=" + id, id, 6)["file"].as_text());
  }
  for (size_t i = 0; i < videos.size(); ++i) EXPECT_EQ(read_file(files[i]), videos[i]);
  EXPECT_EQ(files[3], files[1]);
}

TEST_F(ManualPush, UploadsAtOnceUnderOneNameEachKeepTheirOwn) {
  const auto upload_started = [&] {
    // The iterator would throw on a folder that does not exist yet.
    if (!path_exists(receiver.root / "pools")) return false;
    for (const auto& entry : fs::recursive_directory_iterator(receiver.root / "pools")) {
      if (is_temporary(entry.path())) return true;
    }
    return false;
  };
  // Three of the six bytes are sent and the connection is held open, so the first upload is still
  // in its temporary file while the second runs from start to end.
  Socket first = receiver.client.connect();
  first.write(
      "POST /api/group/push/file?productId=100001&name=a.mp4&videoId=200001 HTTP/1.0\r\n"
      "Content-Length: 6\r\n\r\n200");
  ASSERT_TRUE(test::eventually(upload_started));

  const fs::path second =
      upload("productId=100001&name=a.mp4&videoId=200002", "200002", 6)["file"].as_text();
  first.write("001");
  first.finish_writing();
  const fs::path file = parse_json(after(test::read_to_end(first), "\r\n\r\n"))["file"].as_text();
  EXPECT_NE(file, second);
  EXPECT_EQ(read_file(file), "200001");
  EXPECT_EQ(read_file(second), "200002");
}

}  // namespace
}  // namespace tesmar::hub
