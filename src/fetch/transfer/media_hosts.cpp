#include "fetch/transfer/media_hosts.h"

#include "base/error.h"
#include "base/number.h"
#include "base/text.h"
#include "fetch/disk.h"
#include "fetch/fail.h"
#include "fetch/transfer/follow.h"
#include "platform/tasks.h"

namespace tesmar::fetch {

std::string MediaHosts::get(HttpCall call) const {
  if (!cookie.empty()) call.headers.emplace_back("Cookie", cookie);
  return follow_get(settings, std::move(call), settings.media_domains);
}

Headers MediaHosts::download_headers() const {
  return {{"User-Agent", download_ua},
          {"Accept", "video/*,*/*;q=0.8"},
          {"Accept-Encoding", "identity"}};
}

bool MediaHosts::fetch_track(const std::string& url, const fs::path& file) const {
  // As for a video: nothing is begun below the floor, and nothing larger than can be meant.
  if (const auto low = disk_low(file.parent_path(), settings)) throw Fail(*low, "DISK_LOW");
  std::optional<File> track;
  int64_t size = 0;
  HttpCall call{.url = url, .headers = page_headers(download_ua), .timeout = settings.timeout_mux};
  call.headers.emplace_back("Accept", "*/*");
  call.on_head = [&](const HttpReply& reply) {
    if (reply.succeeded()) track = File::create(file);
    return track.has_value();
  };
  call.on_data = [&](std::string_view piece) {
    size += std::ssize(piece);
    if (size > MAX_TRACK_BYTES) return false;
    track->write(piece);
    return true;
  };
  try {
    get(std::move(call));
  } catch (const Error&) {
    if (this_task::stop_requested()) throw;
    return false;
  }
  if (size > MAX_TRACK_BYTES) {
    throw Fail(fmt::format("独立音轨超过 {} MiB，已放弃。", MAX_TRACK_BYTES >> 20),
               "AUDIO_TOO_LARGE");
  }
  return track.has_value();
}

Validators Validators::of(const HttpReply& reply) {
  return {header_value(reply.headers, "ETag"), header_value(reply.headers, "Last-Modified")};
}

bool Validators::contradict(const Validators& other) const {
  const auto differ = [](const std::string& ours, const std::string& theirs) {
    return !ours.empty() && !theirs.empty() && ours != theirs;
  };
  return differ(etag, other.etag) || differ(last_modified, other.last_modified);
}

std::optional<int64_t> total_size(const HttpReply& reply) {
  const std::optional<int64_t> size =
      reply.status == 206 ? parse_int(after(header_value(reply.headers, "Content-Range"), "/"))
                          : parse_int(header_value(reply.headers, "Content-Length"));
  return size > 0 ? size : std::nullopt;
}

bool is_mp4(std::string_view head) {
  return head.size() >= 8 && head.substr(4, 4) == "ftyp";
}

}  // namespace tesmar::fetch
