/*
 * Keeps in fp_ledger which video id belongs to a fingerprint, and gives that id to the references
 * in video_refs that still lack one. Pairs arrive from an exchange or from the cloud. The column
 * `pushed` drives the way out: fp_ledger_pop hands out entries at 0 and sets them to 1, and
 * fp_ledger_requeue sets them back. Functions that take a Connection leave the commit to their
 * caller.
 */
#include "store/capture/ledger.h"

#include "store/capture/values.h"

namespace tesmar::store {
namespace {

// Takes one row of perhaps several with this fingerprint, whichever the query finds first.
std::optional<VideoRecord> any_listing(Connection& sql, const std::string& fp) {
  Rows rows =
      sql.query("SELECT title, cover, author, published_at FROM video_refs WHERE fp=? LIMIT 1", fp);
  const Row* row = rows.next();
  if (!row) return std::nullopt;
  return VideoRecord{.title = row->text(0),
                     .cover = row->text(1),
                     .author = row->text(2),
                     .published_at = row->text(3)};
}

}  // namespace

void fp_ledger_learn(Connection& sql, const std::string& fp, const VideoRecord& video,
                     LearntFrom source, const std::string& now) {
  const bool from_cloud = source == LearntFrom::cloud;
  // A pair from the cloud is stored as pushed, so fp_ledger_pop does not send it back. One from an
  // exchange is stored with 0 and goes out again, even if it was pushed before. On a conflict the
  // title, author, publishing time and cover token of the first entry stay.
  sql.execute(R"(
      INSERT INTO fp_ledger(fp, video_id, title, author, published_at, cover_token, source, pushed,
                            created_at, updated_at)
      VALUES (?,?,?,?,?,?,?,?,?,?)
      ON CONFLICT(fp) DO UPDATE SET video_id=excluded.video_id, source=excluded.source,
                                    pushed=excluded.pushed, updated_at=excluded.updated_at)",
              fp, video.video_id, video.title, video.author, video.published_at,
              cover_token(video.cover), from_cloud ? "cloud" : "exchange", from_cloud, now, now);
}

// The "+" keeps the search on the index of fingerprints: nearly all rows are without an id.
void fp_resolve_twins(Connection& sql, const VideoRecord& video, const std::string& fp,
                      const std::string& now) {
  // An empty address keeps the stored one, and an exchange time already set is not replaced.
  sql.execute(R"(
      UPDATE video_refs SET video_id=?2, play_url=IIF(?3='', play_url, ?3),
                            exchanged_at=IIF(exchanged_at='', ?4, exchanged_at), updated_at=?4
      WHERE fp=?1 AND +video_id='')",
              fp, video.video_id, video.play_url, now);
}

JsonArray fp_ledger_pop(Database& db, int64_t limit) {
  Session sql(db);
  Rows waiting = sql.query(R"(
      SELECT fp, video_id AS videoId, title, author, published_at AS publishedAt,
             cover_token AS coverToken
      FROM fp_ledger WHERE pushed=0 AND video_id!='' ORDER BY updated_at LIMIT ?)",
                           limit);
  // Collected in full before the updates below change the column that the query filters on.
  JsonArray entries = waiting.objects();
  for (const Json& entry : entries) {
    // Marked before the caller has passed the entries on; if that fails, fp_ledger_requeue must be
    // called with their fingerprints.
    sql.execute("UPDATE fp_ledger SET pushed=1 WHERE fp=?", entry["fp"]);
  }
  sql.commit();
  return entries;
}

void fp_ledger_requeue(Database& db, const std::vector<std::string>& fps) {
  Session sql(db);
  for (const std::string& fp : fps) {
    sql.execute("UPDATE fp_ledger SET pushed=0 WHERE fp=? AND video_id!=''", fp);
  }
  sql.commit();
}

int64_t fp_apply_cloud_hits(Database& db, const JsonObject& hits) {
  if (hits.empty()) return 0;
  const std::string now = db.clock().time_text();
  // Counts references, not hits: one fingerprint shared by three references without an id adds 3.
  int64_t resolved = 0;
  Session sql(db);
  for (const auto& [fp, value] : hits) {
    const std::string video_id = clean_id(value);
    if (fp.empty() || video_id.empty()) continue;
    std::optional<VideoRecord> video = any_listing(sql, fp);
    // A hit for a fingerprint that no stored reference has is dropped, and the ledger does not
    // learn it.
    if (!video) continue;
    video->video_id = video_id;
    fp_ledger_learn(sql, fp, *video, LearntFrom::cloud, now);
    // The "+" keeps the search on the index of fingerprints: nearly all rows are without an id.
    resolved += sql.execute(
        "UPDATE video_refs SET video_id=?, exchanged_at=?, updated_at=? WHERE fp=? AND "
        "+video_id=''",
        video_id, now, now, fp);
  }
  sql.commit();
  return resolved;
}

}  // namespace tesmar::store
