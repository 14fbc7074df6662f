#include "store/pool_folders.h"

#include <fmt/format.h>

#include "base/loose.h"
#include "base/text.h"

namespace tesmar::store {
namespace {

constexpr size_t TITLE_CHARS = 16;

}  // namespace

std::optional<std::string> pool_folder_name(std::string_view product_id, std::string_view title) {
  if (product_id.find_first_of("/\\:") != std::string_view::npos) return std::nullopt;
  const std::string part = trim(remove_chars(first_chars(title, TITLE_CHARS), R"(\/:*?"<>|)"));
  std::string name = fmt::format("{}_{}", part.empty() ? product_id : part, product_id);
  if (name.find('\0') != std::string::npos) return std::nullopt;
  return name;
}

fs::path PoolFolders::pool_root() const {
  const JsonObject settings = read_json_object(root_ / "config" / "tesmar.json");
  const std::string configured = trimmed_text(settings["kavri"]["downloadsRoot"]);
  return configured.empty() ? pool_default_root() : fs::path(configured);
}

void PoolFolders::ensure_pool_dir(std::string_view product_id, std::string_view title) const {
  try {
    if (const auto name = pool_folder_name(product_id, title)) make_folders(pool_root() / *name);
  } catch (const std::system_error&) {
    // Whoever needs the folder tries again, and reports the failure.
  }
}

}  // namespace tesmar::store
