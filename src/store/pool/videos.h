// A pooled product's videos and the recycle bin. A video belongs to at most one product, and while
// it is in the bin nothing but a restore brings it back into the pool.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace tesmar::store {

// How long the id of a real video is. Captures are read more leniently.
constexpr size_t MIN_VIDEO_ID_DIGITS = 15;
constexpr size_t MAX_VIDEO_ID_DIGITS = 20;

// When the video went to the bin; nothing when it is not there.
std::optional<std::string> binned_at(Connection& sql, const std::string& video_id);

// Without a look at the bin. False when the pool has the video already, under whichever product.
bool add_video(Connection& sql, const std::string& product_id, const std::string& video_id,
               const std::string& title, const std::string& play_url, const std::string& now);

// The status of its download; nothing when no product has the video.
std::optional<std::string> video_status(Database& db, const std::string& video_id);

struct ManualAdd {
  bool added = false;
  std::optional<std::string> deleted_at;  // when the bin blocks it
};
ManualAdd video_add_manual(Database& db, const std::string& product_id, const std::string& video_id,
                           const std::string& title);

// Adds a video only while its product is pooled.
void pool_product_sync_video(Database& db, const std::string& product_id,
                             const std::string& video_id, const std::string& title,
                             const std::string& play_url);

void video_note(Database& db, const std::string& product_id, const std::string& video_id,
                const std::string& note);

// Both move videos to the bin; their files stay on disk.
bool video_delete(Database& db, const std::string& product_id, const std::string& video_id);
int64_t video_delete_many(Database& db, const std::string& product_id,
                          const std::vector<std::string>& video_ids);

// The product's bin, the latest deletion first.
JsonArray videos_deleted(Database& db, const std::string& product_id);

// When the video last left the bin; "" when it never did.
std::string restored_at(Connection& sql, const std::string& video_id);

enum class Restore { done, product_not_pooled, not_in_bin };
// Moves the video from the product's bin back into its pool and remembers when, so that a
// deletion no later than that, which peers may still hold, does not bin it again.
Restore video_restore(Database& db, const std::string& product_id, const std::string& video_id);

}  // namespace tesmar::store
