#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "hub/config.h"
#include "hub/lan/transport.h"
#include "hub/log.h"
#include "hub/paths.h"
#include "hub/updates/packages.h"
#include "siblings/group_store.h"

namespace tesmar::hub {

// Finds a newer version and brings its packages into the updates folder: from the leader of this
// hub's first LAN group or, outside one, from its own folders. It never opens a package.
class Updates {
 public:
  // `interpreter` runs the applier.
  Updates(Paths paths, fs::path interpreter, const Config& config, siblings::GroupStore& groups,
          const LanTransport& transport, const Log& log);

  // What this hub offers to its members.
  Listing own_listing() const;

  JsonObject update_check() const;
  // A file arrives whole or not at all: a package at the length that the list or the reply gives,
  // the manifest as a JSON object of at most 1 MiB. After a failure, those that have arrived stay.
  JsonObject update_fetch(bool apply_now);

 private:
  struct Source {
    std::optional<std::string> leader_ip;
    Listing listing;

    const char* kind() const { return leader_ip ? "leader" : "local"; }
  };

  std::string my_version() const;
  Source update_source() const;
  Listing leader_listing(const std::string& ip) const;

  // Both return the reason for a failure, or "".
  std::string download_chain(const Source& source, const Chain& chain) const;
  std::string copy_chain(const Chain& chain) const;
  // Nothing once the file is in place; else why not, for the user, or "" when the log says it.
  std::optional<std::string> download(const std::string& ip, const std::string& name,
                                      std::optional<int64_t> size) const;

  const Paths paths_;
  const fs::path interpreter_;
  const Config& config_;
  siblings::GroupStore& groups_;
  const LanTransport& transport_;
  const Log& log_;
  std::mutex fetching_;  // guards the updates folder, for the whole of a fetch
};

}  // namespace tesmar::hub
