#include "fetch/transfer/renditions.h"

#include "base/url.h"
#include "fixture.h"

namespace tesmar::fetch {
namespace {

const Deadline AMPLE{Seconds(3600)};

TEST_F(Transfer, ProbesAndReplaysWithTheirOwnHeaders) {
  server.put("a", test::mp4_bytes(5000));
  const std::string mirror = "https://v2.douyincdn.com/a";
  const Rendition probed = probe(hosts, server.url("x?to=" + mirror), 5000, AMPLE);
  const Rendition replayed = replay_for_download(hosts, probed);
  EXPECT_EQ(replayed.url, mirror);
  EXPECT_EQ(replayed.size, 5000);
  EXPECT_TRUE(replayed.has_ranges);
  EXPECT_NE(replayed.version.etag, "");

  const std::vector<Json> requests = server.take_requests();
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[1]["Range"], "bytes=0-31");
  EXPECT_THAT(requests[1]["User-Agent"].as_text(), HasSubstr("iPhone"));
  EXPECT_EQ(requests[2], R"({"target": "/a", "Host": "v2.douyincdn.com",
      "User-Agent": "Downloader/1", "Accept": "video/*,*/*;q=0.8", "Accept-Encoding": "identity",
      "Cookie": "sessionid=s3cret"})"_json);
  EXPECT_FALSE(probe(hosts, server.url("a?ranges=no"), 0, AMPLE).has_ranges);
}

TEST_F(Transfer, RefusesAnAddressThatDoesNotGiveTheDeclaredFile) {
  server.put("a", test::mp4_bytes(5000));
  server.put("longer", test::mp4_bytes(5001));
  const std::vector<std::pair<std::string, const char*>> rows{
      {"a?status=403", "NOT_MP4"},
      {"a?status=200", "NOT_MP4"},
      {"a?omit=Content-Range", "NO_SIZE"},
      {"longer", "SIZE_MISMATCH"},
      {"a?to=", "BAD_REDIRECT"},
      {"a?loop", "TOO_MANY_REDIRECTS"},
      {"a?to=https://evil.test/a", "DOMAIN_REJECTED"},
      {"a?to=http://v1.douyinvod.com/a", "DOMAIN_REJECTED"},
      {"a?to=https://untrusted.douyinvod.com/a", "SSLError"},
      {server.changing("a", 1, "a?status=403"), "DOWNLOAD_REJECTED"},
      {server.changing("a", 1, "longer"), "DOWNLOAD_SIZE_MISMATCH"}};
  for (const auto& row : rows) {
    const auto check = [&] {
      replay_for_download(hosts, probe(hosts, server.url(row.first), 5000, AMPLE));
    };
    EXPECT_EQ(code_of(check), row.second) << row.first;
  }
  EXPECT_THAT(requested("Host"), testing::Each("v1.douyinvod.com"));
  EXPECT_EQ(code_of([&] { probe(hosts, server.url("a"), 0, {Seconds(0)}); }), "TIMEOUT");
}

TEST_F(Transfer, PicksTheLargestTranscodeThatVerifies) {
  for (const int size : {1000, 2000, 3000}) server.put(std::to_string(size), test::mp4_bytes(size));
  const auto entry = [&](Json size, std::vector<std::string> targets) {
    for (std::string& target : targets) target = server.url(target);
    return JsonObject{{"play_addr", JsonObject{{"data_size", size}, {"url_list", targets}}}};
  };
  const auto pick = [&](JsonArray entries, const Deadline& deadline = AMPLE) {
    const JsonObject detail{{"video", JsonObject{{"bit_rate", entries}}}};
    return pick_transcode(hosts, collect_transcodes(detail), deadline).value_or(Rendition()).size;
  };

  EXPECT_EQ(pick({entry(1000, {"1000"}), entry(9000, {"3000"}), nullptr,
                  entry("2000", {"gone", "2000", "2000?mirror"})}),
            2000);
  EXPECT_THAT(requested("target"), ElementsAre("/3000", "/gone", "/2000", "/2000"));
  EXPECT_EQ(pick({entry(2000, {"2000"}), entry(nullptr, {"3000", "1000"})}), 3000);
  EXPECT_EQ(pick({entry(1000, {"gone"})}), 0);
  EXPECT_EQ(pick({entry(1000, {"1000"})}, {Seconds(0)}), 0);
  EXPECT_EQ(code_of([] { collect_transcodes(JsonObject()); }), "NO_VIDEO");
}

TEST_F(Transfer, CollectsAndFetchesSeparateAudioTracks) {
  EXPECT_THAT(collect_audio_urls(R"({"music": {"play_url": {"url_list": ["c", "a", 7]}}, "video": {
      "bit_rate_audio": [{"play_addr": {"url_list": ["a", ""]}}, null],
      "audio": {"play_addr": {"url_list": ["b"]}}}})"_json),
              ElementsAre("a", "b", "c"));

  const test::TempDir folder;
  server.put("song", "la la la");
  for (const char* broken : {"song?status=403", "song?cut=2", "song?to=https://evil.test/song"}) {
    EXPECT_FALSE(hosts.fetch_track(server.url(broken), folder / "track")) << broken;
  }
  EXPECT_TRUE(hosts.fetch_track(server.url("song"), folder / "track"));
  EXPECT_EQ(read_file(folder / "track"), "la la la");

  const auto endless = [&] {
    hosts.fetch_track(server.url("song?repeat&omit=Content-Length"), folder / "track");
  };
  EXPECT_EQ(code_of(endless), "AUDIO_TOO_LARGE");
  EXPECT_LE(fs::file_size(folder / "track"), MAX_TRACK_BYTES);
  settings.disk_floor_gb = INT64_MAX;
  EXPECT_EQ(code_of([&] { hosts.fetch_track(server.url("song"), folder / "other"); }), "DISK_LOW");
  EXPECT_FALSE(path_exists(folder / "other"));
}

}  // namespace
}  // namespace tesmar::fetch
