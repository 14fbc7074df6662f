// Finished videos between hubs: as links to the hub that has them, or as the files themselves.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "hub/downloads/outputs.h"
#include "hub/lan/context.h"
#include "hub/route.h"

namespace tesmar::hub {

// A link to this hub's stream of each entry of a push payload's `files`.
JsonArray file_links_for(const LanTransport& transport, const std::string& product_id,
                         const JsonArray& files);

// Streams one such entry's file to a peer. A failure is logged and gives false.
bool push_file(const LanContext& lan, const std::string& ip, const std::string& product_id,
               const Json& file);

// The files that uploads in progress will become. Senders choose the names, and two uploads at
// once must not end in one file.
class FileInbox {
 public:
  // Holds its path from before the body arrives until the video has its file.
  class Claim {
   public:
    Claim(FileInbox& inbox, fs::path path) : inbox_(inbox), path_(std::move(path)) {}
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();

    const fs::path& path() const { return path_; }

   private:
    FileInbox& inbox_;
    const fs::path path_;
  };

  // `wanted`, or a numbered name beside it when another upload or another video has that.
  Claim claim(store::Database& db, const std::string& video_id, const fs::path& wanted);

 private:
  std::mutex mutex_;  // guards claimed_
  std::set<fs::path> claimed_;
};

// The other end: stores the body in the product's folder and attaches it to its video. The root
// that the folder lies in is remembered, as one that recorded files use.
Reply handle_push_file(const LanContext& lan, FileInbox& inbox, const Outputs& outputs,
                       const Call& call);

}  // namespace tesmar::hub
