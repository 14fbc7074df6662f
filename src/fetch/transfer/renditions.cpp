#include "fetch/transfer/renditions.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/loose.h"
#include "fetch/constants.h"
#include "fetch/fail.h"
#include "fetch/transfer/follow.h"
#include "platform/tasks.h"

namespace tesmar::fetch {
namespace {

// The head of a reply with the first bytes of its body.
struct Glimpse {
  std::string url;
  HttpReply reply;
};

Glimpse glimpse(const MediaHosts& hosts, HttpCall call) {
  Glimpse seen;
  call.on_head = [&](const HttpReply& reply) {
    seen.reply = reply;
    return true;
  };
  call.on_data = [&](std::string_view piece) {
    seen.reply.body += piece.substr(0, MP4_HEAD_BYTES);
    return seen.reply.body.size() < MP4_HEAD_BYTES;
  };
  seen.url = hosts.get(std::move(call));
  return seen;
}

std::vector<std::string> addresses_of(const Json& play_address) {
  std::vector<std::string> urls;
  for (const Json& url : play_address["url_list"].items()) {
    if (url.is_text() && truthy(url)) urls.push_back(url.as_text());
  }
  return urls;
}

}  // namespace

Rendition probe(const MediaHosts& hosts, const std::string& url, int64_t expected,
                const Deadline& deadline) {
  HttpCall call{
      .url = url, .headers = page_headers(UA_IPHONE), .timeout = hosts.settings.timeout_parse};
  call.headers.emplace_back("Range", fmt::format("bytes=0-{}", MP4_HEAD_BYTES - 1));
  const auto [answered, reply] = glimpse(hosts, std::move(call));

  if ((reply.status != 200 && reply.status != 206) || !is_mp4(reply.body)) {
    throw Fail("返回内容不是有效 MP4。", "NOT_MP4");
  }
  const std::optional<int64_t> size = total_size(reply);
  if (!size) throw Fail("未能获取真实文件大小。", "NO_SIZE");
  if (expected != 0 && *size != expected) throw Fail("实际大小与声明不一致。", "SIZE_MISMATCH");
  if (deadline.passed()) throw Fail("解析超时。", "TIMEOUT");
  return {answered, *size, Validators::of(reply), reply.status == 206};
}

Rendition replay_for_download(const MediaHosts& hosts, const Rendition& probed) {
  const auto [answered, reply] = glimpse(hosts, {.url = probed.url,
                                                 .headers = hosts.download_headers(),
                                                 .timeout = hosts.settings.timeout_probe});
  if (reply.status != 200 || !is_mp4(reply.body)) {
    throw Fail("下载条件重放未返回完整 MP4。", "DOWNLOAD_REJECTED");
  }
  if (total_size(reply) != probed.size) {
    throw Fail("下载条件重放大小不一致。", "DOWNLOAD_SIZE_MISMATCH");
  }
  return {answered, probed.size, Validators::of(reply), probed.has_ranges};
}

std::vector<Transcode> collect_transcodes(const Json& detail) {
  if (!truthy(detail["video"])) throw Fail("作品数据缺少 video 字段。", "NO_VIDEO");
  std::vector<Transcode> candidates;
  for (const Json& entry : detail["video"]["bit_rate"].items()) {
    const int64_t size = to_int(entry["play_addr"]["data_size"]).value_or(0);
    for (std::string& url : addresses_of(entry["play_addr"])) {
      candidates.push_back({std::move(url), size});
    }
  }
  std::ranges::stable_sort(candidates, std::greater(), &Transcode::declared_size);
  return candidates;
}

std::optional<Rendition> pick_transcode(const MediaHosts& hosts,
                                        const std::vector<Transcode>& candidates,
                                        const Deadline& deadline) {
  Rendition best;
  for (const Transcode& candidate : candidates) {
    if (deadline.passed()) break;
    const bool cannot_win = candidate.declared_size != 0 && candidate.declared_size <= best.size;
    if (cannot_win) continue;
    try {
      Rendition found = probe(hosts, candidate.url, candidate.declared_size, deadline);
      if (found.size > best.size) best = std::move(found);
    } catch (const Error&) {
      if (this_task::stop_requested()) throw;
    }
  }
  if (best.size == 0) return std::nullopt;
  return replay_for_download(hosts, best);
}

std::vector<std::string> collect_audio_urls(const Json& detail) {
  std::vector<std::string> urls;
  const auto add = [&](const Json& play_address) {
    for (std::string& url : addresses_of(play_address)) {
      if (std::ranges::find(urls, url) == urls.end()) urls.push_back(std::move(url));
    }
  };
  for (const Json& entry : detail["video"]["bit_rate_audio"].items()) add(entry["play_addr"]);
  add(detail["video"]["audio"]["play_addr"]);
  add(detail["music"]["play_url"]);
  return urls;
}

}  // namespace tesmar::fetch
