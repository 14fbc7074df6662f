#include "store/pool/product_files.h"

#include "base/error.h"
#include "store/pool/products.h"

namespace tesmar::store {
namespace {

std::string title_of(Database& db, const std::string& product_id) {
  Session sql(db);
  return product_title(sql, product_id);
}

}  // namespace

fs::path pool_product_dir(Database& db, const PoolFolders& folders, const std::string& product_id) {
  const std::optional<std::string> name = pool_folder_name(product_id, title_of(db, product_id));
  if (!name) throw_os_error("folder of product " + product_id, EINVAL);
  fs::path folder = folders.pool_root() / *name;
  make_folders(folder);
  return folder;
}

std::vector<std::string> pool_videos_done_no_file(Database& db) {
  Session sql(db);
  return sql.column<std::string>(
      "SELECT video_id FROM pool_videos WHERE kavri_status='完成' AND file_path=''");
}

void pool_video_file_backfill(Connection& sql, const std::string& video_id,
                              const std::string& file_path) {
  sql.execute("UPDATE pool_videos SET file_path=? WHERE video_id=? AND file_path=''", file_path,
              video_id);
}

}  // namespace tesmar::store
