/*
 * Carries the download app's state over to the store, one job at a time. For each job it requests
 * a snapshot, compares it with the pool's records, stores the difference and queues a push to the
 * group when videos have finished. Issued jobs are mirrored in full; of stopped ones only finishes
 * are taken. If the app has lost a job, or fails to answer too many times in a row, what is left
 * is settled by a search of the disk.
 */
#include "hub/downloads/poller.h"

#include <set>

#include "base/error.h"
#include "base/loose.h"
#include "store/pool/lists.h"

namespace tesmar::hub {
namespace {

using store::DownloadJob;
using store::JobNews;
using store::PoolVideo;
using store::VIDEO_DONE;
using store::VIDEO_FAILED;

constexpr Seconds POLL_TIMEOUT{10};
// The sixth failed request in a row gives the job up. After five failures and one answer, the
// count starts again from nothing.
constexpr int KAVRI_MISS_LIMIT = 6;

std::set<std::string> ids_with_status(const std::vector<PoolVideo>& pool, std::string_view status) {
  std::set<std::string> ids;
  for (const PoolVideo& video : pool) {
    if (video.kavri_status == status) ids.insert(video.video_id);
  }
  return ids;
}

// Videos that the pool holds as failed stay in this list, because the app may still finish them.
// So do those that the pool does not list at all.
std::vector<std::string> unfinished(const DownloadJob& job, const std::vector<PoolVideo>& pool) {
  const std::set<std::string> done = ids_with_status(pool, VIDEO_DONE);
  std::vector<std::string> ids = job.video_ids;
  std::erase_if(ids, [&](const std::string& id) { return done.contains(id); });
  return ids;
}

// The pool has its own words for two of the app's.
std::string stage_of(const std::string& status) {
  if (status == "等待") return "排队中";
  if (status == "适配中") return "提取中";
  return status;
}

void log_news(const Log& log, const DownloadJob& job, const JobNews& news) {
  for (const store::FinishedVideo& video : news.finished) {
    log("任务完成: {} (verdict={}) {}", video.video_id, video.verdict,
        video.file_path.empty() ? "产出未定位（产出目录无此片）"
                                : "产出已定位: " + base_name(video.file_path));
  }
  for (const store::FailedVideo& video : news.failed) log("任务失败: {}", video.video_id);
  // Of the callers only kavri_sync sets a status. A job that is given up gets its own summary line
  // in kavri_interrupt_fail.
  if (news.status) log("kavri任务全部完成 job={} batch={}", job.id, job.batch_dir);
}

}  // namespace

void Poller::poll() {
  for (const DownloadJob& job : batches_.jobs_to_poll()) poll_job(job);
  for (const DownloadJob& job : batches_.stopped_jobs()) follow_stopped(job);
}

void Poller::poll_job(const DownloadJob& job) {
  const std::optional<Json> state = state_for(job, [&] { fail_when_unreachable(job); });
  if (!state) return;
  const BatchView view(state->as_object(), job.batch_dir);
  const Ids remaining = kavri_sync(job, view);
  // Asked after kavri_sync has recorded what the snapshot does show, so that only videos with no
  // outcome are settled by the disk search.
  if (view.kavri_lost(remaining)) {
    kavri_interrupt_fail(job, remaining, "引擎可达但本批任务已随引擎重启丢失");
  }
  kavri_miss_streak_.erase(job.id);
}

// Only finishes count: the stop has failed the rest, which may have been sent again since. Once the
// app can no longer say, a file on disk counts, as for any job.
void Poller::follow_stopped(const DownloadJob& job) {
  const std::optional<Json> state = state_for(job, [&] {
    fail_when_unreachable(job);
    // Without this the stopped job would be asked about again at each pass.
    batches_.forget_stopped(job.id);
  });
  if (!state) return;
  const BatchView view(state->as_object(), job.batch_dir);
  const Mirrored mirrored = mirror(job, view);
  // Progress and failures are left out and no status is set, so the job keeps the status that it
  // has.
  const JobNews news{.finished = mirrored.news.finished};
  record(job, news);
  log_news(log_, job, news);
  // While the app still runs the batch, the job stays on the list and the next pass looks again.
  if (!view.runs_this_batch()) {
    if (!mirrored.remaining.empty()) {
      kavri_interrupt_fail(job, mirrored.remaining, "已停止的批次引擎不再运行");
    }
    batches_.forget_stopped(job.id);
  }
  kavri_miss_streak_.erase(job.id);
}

void Poller::fail_when_unreachable(const DownloadJob& job) {
  // There is no snapshot to go by, so the pool alone says which videos are still open.
  kavri_interrupt_fail(job, unfinished(job, store::pool_videos_list(db_, job.product_id)),
                       fmt::format("引擎不可达连续 {} 轮", KAVRI_MISS_LIMIT));
}

std::optional<Json> Poller::state_for(const DownloadJob& job,
                                      const std::function<void()>& give_up) {
  try {
    return app_.state(POLL_TIMEOUT);
  } catch (const Error& error) {
    // A request broken off because the hub is stopping says nothing about the app, so it is
    // neither logged nor counted.
    if (this_task::stop_requested()) return std::nullopt;
    log_.failure(fmt::format("kavri 轮询失败 job={}: ", job.id), error);
    if (++kavri_miss_streak_[job.id] >= KAVRI_MISS_LIMIT) {
      give_up();
      // Comes after give_up. If that throws, the count stays at the limit and the next failed
      // request tries again.
      kavri_miss_streak_.erase(job.id);
    }
    return std::nullopt;
  }
}

Poller::Ids Poller::kavri_sync(const DownloadJob& job, const BatchView& view) {
  Mirrored mirrored = mirror(job, view);
  // Failed videos do not remain, so a job in which some or even all of them failed still ends as
  // completed.
  if (mirrored.remaining.empty()) mirrored.news.status = "completed";
  record(job, mirrored.news);
  log_news(log_, job, mirrored.news);
  return mirrored.remaining;
}

// Stores nothing itself. Take videos A to E: A is done in the pool, the app does not show B, and
// it shows C as done, D at 40 percent and E as failed. A is skipped, C goes to `finished`, D to
// `progress` and E to `failed`; B and D remain.
Poller::Mirrored Poller::mirror(const DownloadJob& job, const BatchView& view) const {
  const std::vector<PoolVideo> pool = store::pool_videos_list(db_, job.product_id);
  const std::set<std::string> failed = ids_with_status(pool, VIDEO_FAILED);
  const std::set<std::string> sent_again = store::videos_of_later_jobs(db_, job.id);
  Mirrored mirrored;
  JobNews& news = mirrored.news;
  for (const std::string& id : unfinished(job, pool)) {
    const Json* shown = view.task(id);
    if (!shown) {
      mirrored.remaining.push_back(id);
      continue;
    }
    const Json& task = *shown;
    const std::string status = text_or_empty(task["status"]);
    const std::string title = text_or_empty(task["title"]);
    if (status == VIDEO_DONE) {
      news.finished.push_back({id, named_output(task), text_or_empty(task["verdict"]), title});
    } else if (status != VIDEO_FAILED) {
      news.progress.push_back({id, stage_of(status), to_int(task["percent"]).value_or(0)});
      mirrored.remaining.push_back(id);
    } else if (!failed.contains(id) && !sent_again.contains(id)) {
      // A failure that the pool already has is not reported again at each pass, and one of a video
      // sent again belongs to the earlier attempt. Neither remains, so neither keeps the job open.
      news.failed.push_back({id, title});
    }
  }
  find_unnamed_outputs(job, news.finished);
  return mirrored;
}

// The app's own word comes first: not every file that it names holds the video's id.
fs::path Poller::named_output(const Json& task) {
  const fs::path folder = text_or_empty(task["batchDir"]);
  // base_name drops any folders from the app's file name, so the file has to lie directly in the
  // batch folder. An empty name leaves the folder itself, which is_file turns down.
  const fs::path named = folder / base_name(text_or_empty(task["file"]));
  return !folder.empty() && is_file(named) ? named : fs::path();
}

// One search for them all, since a hub that comes back may find a whole batch finished.
void Poller::find_unnamed_outputs(const DownloadJob& job,
                                  std::vector<store::FinishedVideo>& videos) const {
  Ids unnamed;
  for (const store::FinishedVideo& video : videos) {
    if (video.file_path.empty()) unnamed.push_back(video.video_id);
  }
  if (unnamed.empty()) return;
  const Outputs::Files found = outputs_.kavri_locate_output(job.batch_dir, unnamed);
  for (store::FinishedVideo& video : videos) {
    const auto file = found.find(video.video_id);
    // A video that the search does not find keeps its empty path and still counts as finished.
    if (video.file_path.empty() && file != found.end()) video.file_path = file->second;
  }
}

void Poller::kavri_interrupt_fail(const DownloadJob& job, Ids remaining, std::string_view reason) {
  const std::set<std::string> sent_again = store::videos_of_later_jobs(db_, job.id);
  // Videos sent again are left to their later job: this one neither fails them nor claims a file
  // for them.
  std::erase_if(remaining, [&](const std::string& id) { return sent_again.contains(id); });
  const Outputs::Files found = outputs_.kavri_locate_output(job.batch_dir, remaining);
  // The job ends as failed even when the search finds a file for each video; only the videos are
  // judged one by one.
  JobNews news{.status = "failed"};
  for (const std::string& id : remaining) {
    if (found.contains(id)) {
      news.finished.push_back({id, found.at(id)});
    } else {
      news.failed.push_back({id});
    }
  }
  record(job, news);
  log_("kavri中断判定（{}）job={} 剩余 {} 条：{} 条搜到成品记完成，{} 条判失败（可重新提交）",
       reason, job.id, remaining.size(), news.finished.size(), news.failed.size());
}

void Poller::record(const DownloadJob& job, const JobNews& news) {
  // The store is written first, so that the push cannot run ahead of it. Progress and failures
  // queue no push.
  store::kavri_job_record(db_, job.id, news);
  if (!news.finished.empty()) events_.sync_push_enqueue(job.product_id);
}

}  // namespace tesmar::hub
