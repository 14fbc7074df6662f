// Choosing which file of a work to download. Failures are Fail, or what http_request throws.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fetch/transfer/media_hosts.h"

namespace tesmar::fetch {

// A file that has been seen to be there.
struct Rendition {
  std::string url;  // the address that finally answered
  int64_t size = 0;
  Validators version;
  bool has_ranges = false;
};

struct Deadline {
  Seconds limit;
  Stopwatch since;

  bool passed() const { return since.elapsed() > limit; }
};

// Looks at the first bytes of an MP4. `expected` is its declared size, or 0.
Rendition probe(const MediaHosts& hosts, const std::string& url, int64_t expected,
                const Deadline& deadline);

// Asks again exactly as the download will, which a server may treat differently.
Rendition replay_for_download(const MediaHosts& hosts, const Rendition& probed);

struct Transcode {
  std::string url;
  int64_t declared_size = 0;
};

// Every address of every transcode that a work's detail lists, the largest first.
std::vector<Transcode> collect_transcodes(const Json& detail);

// The largest one that passes the probe in time, replayed; nothing when none passes.
std::optional<Rendition> pick_transcode(const MediaHosts& hosts,
                                        const std::vector<Transcode>& candidates,
                                        const Deadline& deadline);

// The distinct addresses of a work's separate audio tracks.
std::vector<std::string> collect_audio_urls(const Json& detail);

}  // namespace tesmar::fetch
