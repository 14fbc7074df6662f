// Versions, the packages that a folder offers, and the way through them to a newer version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"

namespace tesmar::hub {

// Beside the packages; its `version` is the newest on offer.
constexpr const char* RELEASE_MANIFEST = "manifest.json";

// Orders versions: 1.2 < 1.2.0 < 1.10. A part that is no integer counts as 0.
std::vector<int64_t> ver_key(std::string_view version);
inline bool is_newer(std::string_view version, std::string_view than) {
  return ver_key(version) > ver_key(than);
}

struct Package {
  std::string name;
  std::optional<int64_t> size;
  std::string type;  // "full" or "delta"
  std::string base;  // the version that a delta upgrades
  std::string version;

  // Nothing unless it is a plain file name, tesmar-full-V.zip or tesmar-delta-BASE-to-V.zip.
  static std::optional<Package> from_name(const std::string& name);
  // As a leader lists it. Nothing is checked.
  static Package from_json(const Json& entry);
  JsonObject json() const;
};

// What a source of updates offers.
struct Listing {
  std::string error;  // why the source cannot be used; "" when it can
  std::string latest;
  std::vector<Package> packages;

  JsonObject json() const;
};

// The packages are in the order of their names.
Listing scan_release_dir(const fs::path& folder);

struct Chain {
  std::vector<Package> packages;  // in the order of applying
  std::string reached;

  std::vector<std::string> names() const;
};

// The deltas that lead on from `mine`. Without any, the newest full package, if it is newer.
Chain update_pick_chain(const std::vector<Package>& packages, const std::string& mine);

}  // namespace tesmar::hub
