#include "store/replication/manifest.h"

#include <unordered_map>

#include "base/text.h"

namespace tesmar::store {
namespace {

constexpr char DONE = '+';
constexpr char NOT_DONE = '-';

}  // namespace

void ManifestEntry::add_video(std::string_view id, bool done) {
  videos_ += done ? DONE : NOT_DONE;
  videos_ += id;
  videos_ += '\n';
}

JsonObject ManifestEntry::json() const {
  JsonArray video_ids;
  JsonArray done_ids;
  size_t count = 0;
  for (std::string_view rest = videos_; !rest.empty(); rest = after(rest, "\n")) {
    const std::string_view id = before(rest.substr(1), "\n");
    if (++count <= MANIFEST_VID_MAX) video_ids.emplace_back(id);
    if (rest.front() == DONE) done_ids.emplace_back(id);
  }
  const size_t done_count = done_ids.size();
  return {{"productId", product_id_},
          {"videoIds", std::move(video_ids)},
          {"v", count},
          {"doneIds", std::move(done_ids)},
          {"done", done_count},
          {"ts", changed_at_},
          {"metaTs", meta_changed_at_}};
}

std::vector<ManifestEntry> pool_manifest(Database& db) {
  Session sql(db);
  std::vector<ManifestEntry> entries;
  for (const Row& row : sql.query(R"(
      SELECT product_id, p.updated_at, m.updated_at
      FROM products p LEFT JOIN product_meta m USING (product_id) WHERE status='pooled')")) {
    entries.emplace_back(row.text(0), row.text(1), row.text(2));
  }

  std::unordered_map<std::string_view, ManifestEntry*> by_id(entries.size());
  for (ManifestEntry& entry : entries) by_id.emplace(entry.product_id(), &entry);
  for (const Row& row :
       sql.query("SELECT product_id, video_id, kavri_status='完成' FROM pool_videos")) {
    const auto pooled = by_id.find(row.view(0));
    if (pooled != by_id.end()) pooled->second->add_video(row.view(1), row.integer(2) != 0);
  }
  return entries;
}

ManifestPage pool_manifest_page(Database& db, int64_t offset, int64_t limit) {
  Session sql(db);
  ManifestPage page;
  page.total = sql.value<int64_t>("SELECT COUNT(*) FROM products WHERE status='pooled'").value();
  for (const Row& product : sql.query(R"(
      SELECT product_id, p.updated_at, m.updated_at
      FROM products p LEFT JOIN product_meta m USING (product_id)
      WHERE p.rowid IN (SELECT rowid FROM products WHERE status='pooled'
                        ORDER BY rowid LIMIT ? OFFSET ?)
      ORDER BY p.rowid)",
                                      limit, offset)) {
    ManifestEntry entry(product.text(0), product.text(1), product.text(2));
    for (const Row& video :
         sql.query("SELECT video_id, kavri_status='完成' FROM pool_videos WHERE product_id=?",
                   entry.product_id())) {
      entry.add_video(video.view(0), video.integer(1) != 0);
    }
    page.entries.emplace_back(entry.json());
  }
  return page;
}

}  // namespace tesmar::store
