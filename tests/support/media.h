// What the download app fetches: tiny videos, and the hosts that serve them.
#pragma once

#include <string>
#include <vector>

#include "platform/process.h"
#include "support/basics.h"

namespace tesmar::test {

// Sets a variable of this process for as long as it lives.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value);
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable();

 private:
  const char* name_;
  std::optional<std::string> earlier_;
};

// While it lives, it answers every https request of this process. media_server.py tells how an
// address makes it misbehave.
class MediaServer {
 public:
  MediaServer() = default;

  // An address on one of the factory's media domains.
  static std::string url(std::string_view target);
  // Answers `count` requests as for the path and query `first`, and the later ones as for `then`.
  static std::string changing(std::string_view first, int count, std::string_view then);

  fs::path file(std::string_view name) const { return folder_ / "files" / name; }
  void put(std::string_view name, std::string_view bytes) const;

  // Those since the last call: each has its "target" and its headers.
  std::vector<Json> take_requests() const;

 private:
  Command command() const;

  TempDir folder_;
  Child process_{command()};
  ScopedVariable proxy_{"https_proxy",
                        "http://127.0.0.1:" + process_.read_line(Seconds(60)).text.value()};
  ScopedVariable exceptions_{"no_proxy", "localhost"};
  ScopedVariable roots_{"SSL_CERT_FILE", folder_ / "ca.pem"};
};

// Bytes that begin like an MP4 and differ from place to place and from seed to seed.
std::string mp4_bytes(size_t size, unsigned seed = 1);

struct Clip {
  std::string size = "90x160";  // "" for sound alone
  double seconds = 0.4;
  bool sound = true;
  std::string options = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
};
constexpr const char* HEVC_10BIT = "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le";

// Has ffmpeg make the file, and returns it.
fs::path make_clip(const fs::path& file, const Clip& clip = {});

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder);

}  // namespace tesmar::test
