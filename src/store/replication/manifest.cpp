#include "store/replication/manifest.h"

#include <unordered_map>

namespace tesmar::store {
namespace {

struct Entry {
  std::string product_id;
  std::string changed_at;
  std::string meta_changed_at;
  JsonArray video_ids;
  size_t video_count = 0;
  JsonArray done_ids;

  void add_video(std::string_view id, bool done) {
    if (++video_count <= MANIFEST_VID_MAX) video_ids.emplace_back(id);
    if (done) done_ids.emplace_back(id);
  }

  JsonObject json() && {
    const size_t done_count = done_ids.size();
    return {{"productId", std::move(product_id)},
            {"videoIds", std::move(video_ids)},
            {"v", video_count},
            {"doneIds", std::move(done_ids)},
            {"done", done_count},
            {"ts", std::move(changed_at)},
            {"metaTs", std::move(meta_changed_at)}};
  }
};

std::vector<Entry> read_entries(Database& db) {
  Session sql(db);
  std::vector<Entry> entries;
  for (const Row& row : sql.query(R"(
      SELECT product_id, p.updated_at, m.updated_at
      FROM products p LEFT JOIN product_meta m USING (product_id) WHERE status='pooled')")) {
    entries.push_back({row.text(0), row.text(1), row.text(2)});
  }

  std::unordered_map<std::string_view, Entry*> by_id(entries.size());
  for (Entry& entry : entries) by_id.emplace(entry.product_id, &entry);
  for (const Row& row :
       sql.query("SELECT product_id, video_id, kavri_status='完成' FROM pool_videos")) {
    const auto pooled = by_id.find(row.view(0));
    if (pooled != by_id.end()) pooled->second->add_video(row.view(1), row.integer(2) != 0);
  }
  return entries;
}

}  // namespace

JsonArray pool_manifest(Database& db) {
  JsonArray manifest;
  for (Entry& entry : read_entries(db)) manifest.emplace_back(std::move(entry).json());
  return manifest;
}

}  // namespace tesmar::store
