#include "store/capture/pending_refs.h"

#include <set>

#include "base/text.h"
#include "store/capture/values.h"
#include "store/capture/video_record.h"

namespace tesmar::store {
namespace {

constexpr int MAX_EXAMINED = 60;
constexpr size_t MAX_LISTED = 10;

struct Candidate {
  VideoRecord video;
  std::string fp;
};

std::vector<Candidate> unresolved(Connection& sql, const std::string& product_id,
                                  const std::string& window) {
  std::vector<Candidate> candidates;
  for (const Row& row : sql.query(R"(
      SELECT video_ref, title, cover, author, published_at, fp FROM video_refs
      WHERE win=? AND product_id=? AND +video_id='' ORDER BY created_at DESC, rowid DESC LIMIT ?)",
                                  window, product_id, MAX_EXAMINED)) {
    candidates.push_back({{.video_ref = row.text(0),
                           .title = row.text(1),
                           .cover = row.text(2),
                           .author = row.text(3),
                           .published_at = row.text(4)},
                          row.text(5)});
  }
  return candidates;
}

// The parts of a fingerprint can arrive with different captures.
void fill_in_fingerprint(Connection& sql, Candidate& candidate, const std::string& now) {
  const VideoRecord& video = candidate.video;
  candidate.fp = video.fingerprint();
  if (candidate.fp.empty()) return;
  sql.execute("UPDATE video_refs SET fp=? WHERE video_ref=?", candidate.fp, video.video_ref);
  sql.execute(R"(
      INSERT OR IGNORE INTO fp_ledger(fp, title, author, published_at, cover_token, source,
                                      created_at, updated_at)
      VALUES (?,?,?,?,?,'listen',?,?))",
              candidate.fp, video.title, video.author, video.published_at, cover_token(video.cover),
              now, now);
}

bool is_known(Connection& sql, const std::string& fp) {
  return sql.exists("SELECT 1 FROM fp_ledger WHERE fp=? AND video_id!=''", fp);
}

// The id of a video with the same title, author and time, whatever its cover.
std::optional<std::string> weak_fp_hit(Connection& sql, const VideoRecord& video) {
  const std::string title = trim(video.title);
  const std::string author = trim(video.author);
  const std::string published_at = trim(video.published_at);
  if (title.empty() || author.empty() || published_at.empty()) return std::nullopt;
  return sql.value<std::string>(R"(
      SELECT video_id FROM fp_ledger
      WHERE title=? AND author=? AND published_at=? AND video_id!='')",
                                title, author, published_at);
}

}  // namespace

std::vector<PendingRef> pending_refs_by_product(Database& db, const std::string& product_id,
                                                const std::string& window) {
  if (window.empty()) return {};
  const std::string now = db.clock().time_text();
  Session sql(db);
  std::vector<Candidate> candidates = unresolved(sql, product_id, window);
  for (Candidate& candidate : candidates) {
    if (candidate.fp.empty()) fill_in_fingerprint(sql, candidate, now);
  }
  // What is learnt stays, whatever fails later: from here on each write commits by itself.
  sql.commit();

  std::vector<PendingRef> pending;
  std::set<std::string_view> seen;
  for (const auto& [video, fp] : candidates) {
    if (fp.empty() || !seen.insert(fp).second || is_known(sql, fp)) continue;
    if (const std::optional<std::string> video_id = weak_fp_hit(sql, video)) {
      sql.execute(R"(
          UPDATE video_refs SET video_id=?, play_url='', exchanged_at=?, updated_at=?
          WHERE video_ref=?)",
                  *video_id, now, now, video.video_ref);
      continue;
    }
    pending.push_back({video.video_ref, video.title, video.author, fp});
    if (pending.size() == MAX_LISTED) break;
  }
  return pending;
}

}  // namespace tesmar::store
