#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"

namespace tesmar::store {

// The name of a product's folder, by the one rule that everything follows. Nothing when it would
// not be a single name directly inside the pool root.
std::optional<std::string> pool_folder_name(std::string_view product_id, std::string_view title);

// Where pooled products keep their files. The setting is read afresh on every call.
class PoolFolders {
 public:
  explicit PoolFolders(fs::path root) : root_(std::move(root)) {}

  fs::path pool_default_root() const { return root_ / "pools"; }
  // `kavri.downloadsRoot` as the user wrote it, else the default.
  fs::path pool_root() const;

  // Best effort: a product is pooled even when it cannot have a folder.
  void ensure_pool_dir(std::string_view product_id, std::string_view title) const;

 private:
  fs::path root_;  // of the installation
};

}  // namespace tesmar::store
