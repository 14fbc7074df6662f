/*
 * Applies a pushed product's deletions, videos and done marks to the pool and the recycle bin.
 * Deletions have to run first, because the other two steps look in the bin and pass over what they
 * find there. Everything runs on the borrowed connection without a commit, so the caller decides
 * when the changes take effect, and the referenced id and time must outlive the merge.
 */
#include "store/replication/receive_videos.h"

#include "base/loose.h"
#include "store/capture/values.h"
#include "store/pool/videos.h"

namespace tesmar::store {
namespace {

bool is_wanted(Connection& sql, const std::string& video_id) {
  return !video_id.empty() && !binned_at(sql, video_id);
}

// Keeps what a restore needs, under a time so early that the peer's deletion replaces it.
void copy_to_bin(const VideoMerge& merge, const std::string& video_id) {
  // A video that is not in the pool selects no row, so nothing is added. Queued or running states
  // become blank, as that work does not continue in the bin. If the bin already has the video,
  // only its blank fields are filled.
  merge.sql.execute(R"(
      INSERT INTO deleted_videos(video_id, product_id, title, deleted_at, play_url, file_path,
                                 kavri_status)
      SELECT video_id, ?, title, '2000-01-01 00:00:00', play_url, file_path,
             iif(kavri_status IN ('排队中', '处理中'), '', kavri_status)
      FROM pool_videos WHERE video_id=?
      ON CONFLICT(video_id) DO UPDATE SET
        play_url=iif(play_url='', excluded.play_url, play_url),
        file_path=iif(file_path='', excluded.file_path, file_path),
        kavri_status=iif(kavri_status='', excluded.kavri_status, kavri_status))",
                    merge.product_id, video_id);
}

}  // namespace

void VideoMerge::apply_deletions(const JsonArray& deletions, const std::string& deleted_by) const {
  for (const Json& deletion : deletions) {
    const std::string video_id = clean_id(deletion["video_id"]);
    const std::string deleted_at = trimmed_text(deletion["deleted_at"]);
    if (video_id.empty()) continue;
    // Undone by a later restore here, which peers cannot know of.
    if (!deleted_at.empty() && deleted_at <= restored_at(sql, video_id)) continue;
    // Must come before the pool row is deleted below, since it reads the play URL, file path and
    // status from there.
    copy_to_bin(*this, video_id);
    // The later deletion wins. A peer's time of 2024-05-01 replaces the 2000-01-01 that the copy
    // has just set, but not a 2024-06-01 already in the bin. A deletion without a time counts as
    // made now.
    sql.execute(R"(
        INSERT INTO deleted_videos(video_id, product_id, title, deleted_at, deleted_by)
        VALUES (?,?,?,?,?)
        ON CONFLICT(video_id) DO UPDATE
          SET deleted_at=excluded.deleted_at, deleted_by=excluded.deleted_by
          WHERE excluded.deleted_at>deleted_at)",
                video_id, clean_id(deletion["product_id"]), trimmed_text(deletion["title"]),
                deleted_at.empty() ? time.now : deleted_at, deleted_by);
    sql.execute("DELETE FROM pool_videos WHERE video_id=?", video_id);
  }
}

int64_t VideoMerge::add_videos(const JsonArray& videos) const {
  int64_t taken = 0;
  for (const Json& entry : videos) {
    const VideoRecord video{.video_id = clean_id(entry["video_id"]),
                            .title = trimmed_text(entry["title"]),
                            .cover = trimmed_text(entry["cover_url"]),
                            .author = trimmed_text(entry["author"]),
                            .published_at = trimmed_text(entry["published_at"]),
                            .play_url = trimmed_text(entry["play_url"])};
    if (!is_wanted(sql, video.video_id)) continue;
    upsert_video(sql, product_id, video, time);
    add_video(sql, product_id, video.video_id, video.title, video.play_url, time.now);
    ++taken;
  }
  return taken;
}

int64_t VideoMerge::mark_done(const JsonArray& marks) const {
  int64_t changed = 0;
  for (const Json& mark : marks) {
    const std::string video_id = clean_id(mark["video_id"]);
    if (!is_wanted(sql, video_id)) continue;
    // Gives the UPDATE a row to work on when the mark names a video that the pool does not have
    // yet.
    add_video(sql, product_id, video_id, "", "", time.now);
    // Videos already done are excluded, so a mark that appears twice adds 1 and then 0. A verdict
    // already present is kept.
    changed += sql.execute(R"(
        UPDATE pool_videos SET kavri_status='完成', verdict=iif(verdict='', ?, verdict)
        WHERE video_id=? AND kavri_status!='完成')",
                           trimmed_text(mark["verdict"]), video_id);
  }
  return changed;
}

}  // namespace tesmar::store
