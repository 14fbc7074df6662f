#include "base/text.h"
#include "hub/file_replies.h"
#include "support/test_hub.h"

namespace tesmar::hub {
namespace {

constexpr const char* CLIP = "pools/7400000000000000001.mp4";
constexpr const char* STREAM = "/api/video/stream?vid=7400000000000000001";

struct ServedFiles : testing::Test, test::TestHub {
  std::string raw_get(std::string_view target) {
    return client.exchange(fmt::format("GET {} HTTP/1.0\r\n\r\n", target));
  }
};

constexpr const char* NO_FRAMING =
    "X-Frame-Options: DENY\r\nContent-Security-Policy: frame-ancestors 'none'\r\n";

TEST_F(ServedFiles, EachKindHasItsTypeAndCachePolicy) {
  const std::array<const char*, 5> cases[] = {
      {"app/ui/qianchuan.html", "/qc?x=1", "text/html; charset=utf-8", "no-store, must-revalidate",
       NO_FRAMING},
      {"app/ui/assets/a.css", "/assets/css/a.css", "text/css; charset=utf-8", "no-store", ""},
      {"app/ui/assets/a.CSS", "/assets/a.CSS", "application/javascript; charset=utf-8", "no-store",
       ""},
      {"data/products/1.webp", "/files/products/1.webp", "image/webp", "max-age=86400", ""},
      {"data/products/1.PNG", "/files/products/x\\1.PNG", "image/jpeg", "max-age=86400", ""}};
  for (const auto& [file, target, type, cache, framing] : cases) {
    root.write(file, "bytes");
    EXPECT_EQ(
        after(raw_get(target), "GMT\r\n"),
        fmt::format("Content-Type: {}\r\nCache-Control: {}\r\nContent-Length: 5\r\n{}\r\nbytes",
                    type, cache, framing));
  }
  EXPECT_EQ(client.get("/").json()["error"], "ui missing");
}

// In a frame on another site, a click on a page would go through with the page's own origin.
TEST_F(ServedFiles, NoOtherSiteMayFrameAPage) {
  for (const char* page :
       {"index.html", "qianchuan.html", "group.html", "styleguide.html", "video-player.html"}) {
    root.write(fs::path("app/ui") / page, "<p>");
  }
  for (const Route& route : hub.router.routes()) {
    if (route.method != Method::get || route.path.starts_with("/api/")) continue;
    const std::string reply = raw_get(route.path);
    EXPECT_THAT(reply, HasSubstr("Content-Type: text/html")) << route.path;
    EXPECT_THAT(reply, HasSubstr(NO_FRAMING)) << route.path;
  }
}

TEST_F(ServedFiles, NoNameReachesOutsideItsFolder) {
  root.write("app/ui/assets/a.js", "");
  root.write("updates/installed.json", "");
  root.write("secret.zip", "");
  for (const char* target :
       {"/assets/../../../config/tesmar.json", "/assets/..", "/assets/",
        "/files/products/..\\tesmar.db", "/api/update/download?name=../secret.zip",
        "/api/update/download?name=installed.json%00.zip"}) {
    EXPECT_THAT(raw_get(target), StartsWith("HTTP/1.0 404")) << target;
  }
  EXPECT_EQ(client.get("/api/update/download?name=installed.json").status, 400);
}

TEST_F(ServedFiles, APackageComesFromTheReleaseFolderFirst) {
  root.write("updates/a.zip", "fetched");
  EXPECT_EQ(client.from("127.0.0.2", "/api/update/download?name=a.zip").body, "fetched");
  root.write("dist/updates/a.zip", "released");
  EXPECT_EQ(client.get("/api/update/download?name=C:..%5Ca.zip").body, "released");
}

TEST_F(ServedFiles, AVideoHonoursOneByteRange) {
  root.write(CLIP, "0123456789");
  const std::tuple<const char*, int, const char*, const char*> cases[] = {
      {"bytes=0-3", 206, "bytes 0-3/10", "0123"},
      {"bytes=08-", 206, "bytes 8-9/10", "89"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"},
      {"bytes=-50", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=-", 206, "bytes 0-9/10", "0123456789"},
      {"bytes=9-99999999999999999999", 206, "bytes 9-9/10", "9"},
      {"bytes=-0", 416, "bytes */10", ""},
      {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=5-3", 416, "bytes */10", ""},
      {"bytes=0-1,3-4", 200, "", "0123456789"},
      {"Bytes=0-1", 200, "", "0123456789"}};
  for (const auto& [range, status, content_range, body] : cases) {
    const test::Answer answer = client.get(STREAM, {{"Range", range}});
    EXPECT_EQ(answer.status, status) << range;
    EXPECT_EQ(header_value(answer.headers, "Content-Range"), content_range) << range;
    EXPECT_EQ(answer.body, body) << range;
  }
}

TEST(ServedVideo, AnErrorNeverLandsInTheBytesOfAFile) {
  const test::TempDir folder;
  const auto shrinking_clip = [clip = folder / "clip.mp4"](const Call&) {
    Reply reply = stream_video(clip, "");
    if (is_file(clip)) fs::resize_file(clip, 3);
    return reply;
  };
  const test::TestHub it({.before_serving = [&](Hub& hub) {
    hub.router.add({{Method::get, "/clip", Access::local, shrinking_clip}});
  }});

  EXPECT_THAT(it.client.get("/clip").json()["error"].as_text(), StartsWith("读取视频文件失败："));
  folder.write("clip.mp4", "0123456789");
  EXPECT_EQ(after(it.client.exchange("GET /clip HTTP/1.0\r\n\r\n"), "\r\n\r\n"), "012");
  EXPECT_THAT(it.log(), HasSubstr("处理 /clip 失败：EOFError"));
}

TEST_F(ServedFiles, AClientThatLeavesIsNoFailure) {
  fs::resize_file(root.write(CLIP, ""), 256 << 20);
  http_request({.url = client.url(STREAM), .on_data = [](std::string_view) { return false; }});
  hub.stop();
  EXPECT_THAT(log(), Not(HasSubstr("失败")));
}

}  // namespace
}  // namespace tesmar::hub
