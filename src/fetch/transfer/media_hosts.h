#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"
#include "fetch/settings.h"
#include "platform/http_client.h"

namespace tesmar::fetch {

// The service's media hosts, as one account asks them. Safe to share between threads.
struct MediaHosts {
  const Settings& settings;
  std::string download_ua;
  std::string cookie;  // may be empty

  // follow_get within the media domains, with the cookie.
  std::string get(HttpCall call) const;
  Headers download_headers() const;
  // Writes a separate audio track to a file; false when the address does not give one. Throws
  // Fail "DISK_LOW" below the disk floor, and "AUDIO_TOO_LARGE" beyond MAX_TRACK_BYTES.
  bool fetch_track(const std::string& url, const fs::path& file) const;
};

// Two hours of sound at 128 kbit/s, and some.
constexpr int64_t MAX_TRACK_BYTES = 128 << 20;

// What a server says of the version of a file. Either may be empty.
struct Validators {
  std::string etag;
  std::string last_modified;

  static Validators of(const HttpReply& reply);
  bool empty() const { return etag.empty() && last_modified.empty(); }
  bool contradict(const Validators& other) const;
  bool operator==(const Validators&) const = default;
};

// The size of the whole file, from the head of a full or a partial reply.
std::optional<int64_t> total_size(const HttpReply& reply);

constexpr size_t MP4_HEAD_BYTES = 32;
bool is_mp4(std::string_view head);

}  // namespace tesmar::fetch
