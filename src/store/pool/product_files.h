// Where a product's videos lie on disk.
#pragma once

#include <string>
#include <vector>

#include "store/database.h"
#include "store/pool_folders.h"

namespace tesmar::store {

// The product's folder, created when missing; the product need not be stored. Throws
// std::system_error when it cannot be made, or would not lie directly inside the pool root.
fs::path pool_product_dir(Database& db, const PoolFolders& folders, const std::string& product_id);

// The ids of the finished downloads whose file is not known.
std::vector<std::string> pool_videos_done_no_file(Database& db);

// Records a file that was found, unless the video has one.
void pool_video_file_backfill(Connection& sql, const std::string& video_id,
                              const std::string& file_path);

}  // namespace tesmar::store
