#include "hub/downloads/batches.h"

#include <algorithm>

#include "base/error.h"
#include "base/loose.h"
#include "base/result.h"
#include "base/text.h"
#include "hub/downloads/batch_view.h"
#include "store/jobs/progress.h"
#include "store/pool/lists.h"
#include "store/pool/product_files.h"

namespace tesmar::hub {
namespace {

using store::DownloadJob;

constexpr size_t MAX_BATCH_VIDEOS = 200;
constexpr size_t LOGGED_ANSWER_CHARS = 120;
constexpr std::string_view BUSY_REFUSAL = "已有批次";

std::vector<std::string> requested_ids(const JsonObject& payload) {
  std::vector<std::string> ids;
  for (const Json& id : payload["videoIds"].items()) {
    if (ids.size() == MAX_BATCH_VIDEOS) break;
    ids.push_back(to_text(id));
  }
  return ids;
}

// Returns how many were dropped. A video that a peer finished has no file here, and stays.
size_t drop_downloaded(std::vector<std::string>& ids, const std::vector<store::PoolVideo>& pool) {
  size_t dropped = 0;
  for (const store::PoolVideo& video : pool) {
    if (video.kavri_status == store::VIDEO_DONE && !video.file_path.empty()) {
      dropped += std::erase(ids, video.video_id);
    }
  }
  return dropped;
}

std::string refusal_text(const JsonObject& answer) {
  return text_or_empty(first_truthy(answer["message"], answer["error"]));
}

JsonObject queued_reply(const DownloadJob& job, const char* message) {
  return {{"ok", true},
          {"queued", true},
          {"jobId", job.id},
          {"batch", job.batch_dir},
          {"message", message}};
}

// The app is told to stop only a batch of the product: another product's downloads go on.
std::string stop_batch(const AppClient& app, const std::vector<DownloadJob>& issued) {
  try {
    const Json state = app.state();
    const auto runs = [&](const DownloadJob& job) {
      return BatchView(state.as_object(), job.batch_dir).runs_this_batch();
    };
    if (!truthy(state["running"])) return "引擎无在跑批次";
    if (std::ranges::none_of(issued, runs)) return "引擎正在跑其他批次，未打断";
    const JsonObject answer = app.stop();
    if (truthy(answer["ok"])) return "引擎批次已停止";
    return truthy(answer["message"]) ? to_text(answer["message"]) : "引擎无在跑批次";
  } catch (const Error& error) {
    return fmt::format("引擎不可达（{}），仅取消本地任务", error.kind());
  }
}

}  // namespace

// Creates an issued job, and hides it from the poller for as long as it lives.
class Batches::Starting {
 public:
  Starting(Batches& owner, const std::string& product_id, const std::vector<std::string>& video_ids)
      : owner_(owner) {
    const auto lock = owner_.db_.lock();
    job_ = store::kavri_job_create(owner_.db_, product_id, video_ids);
    owner_.starting_.insert(job_.id);
  }
  Starting(const Starting&) = delete;
  Starting& operator=(const Starting&) = delete;
  ~Starting() {
    const auto lock = owner_.db_.lock();
    owner_.starting_.erase(job_.id);
  }

  const DownloadJob& job() const { return job_; }

 private:
  Batches& owner_;
  DownloadJob job_;
};

std::vector<DownloadJob> Batches::jobs_to_poll() {
  const auto lock = db_.lock();
  std::vector<DownloadJob> jobs = store::kavri_pending_jobs(db_);
  std::erase_if(jobs, [&](const DownloadJob& job) { return starting_.contains(job.id); });
  return jobs;
}

JsonObject Batches::start_kavri(const JsonObject& payload) {
  const std::string product_id = member_text(payload, "productId");
  std::vector<std::string> video_ids = requested_ids(payload);
  if (product_id.empty() || video_ids.empty()) return json_error("productId 与 videoIds 必填");
  const size_t skipped = drop_downloaded(video_ids, store::pool_videos_list(db_, product_id));
  if (video_ids.empty()) return json_error("所选视频均已完成，无需重复处理");

  if (std::optional<JsonObject> refusal = kavri_preflight()) return std::move(*refusal);
  if (app_.kavri_engine_running()) return enqueue(product_id, video_ids);
  const std::lock_guard orders(orders_);
  const Starting starting(*this, product_id, video_ids);
  return issue(starting.job(), skipped);
}

std::optional<JsonObject> Batches::kavri_preflight() const {
  const std::optional<Json> state = app_.kavri_state();
  if (!state) return json_error("kavri引擎未运行，请到「kavri」页签查看（重启宿主可自动拉起）");
  const auto logged_in = [](const Json& slot) { return truthy(slot["loggedIn"]); };
  if (std::ranges::any_of((*state)["slots"].items(), logged_in)) return std::nullopt;
  return JsonObject{{"ok", false},
                    {"needLogin", true},
                    {"error",
                     "kavri尚未登录抖音：请到「kavri」页签点「登录该槽位」扫码登录后再发起"
                     "（未登录易被抖音风控拒绝访问，解析不稳定）"}};
}

JsonObject Batches::enqueue(const std::string& product_id,
                            const std::vector<std::string>& video_ids) {
  const DownloadJob job = store::kavri_job_create_queued(db_, product_id, video_ids);
  log_("kavri排队（引擎/裂变忙）job={} batch={} videos={}", job.id, job.batch_dir,
       video_ids.size());
  return queued_reply(job, "已排队，当前任务结束后自动开始");
}

JsonObject Batches::issue(const DownloadJob& job, size_t skipped) {
  const std::optional<fs::path> folder = prepare_folder(job);
  try {
    const JsonObject answer = app_.start(job.video_ids, job.batch_dir, folder);
    log_("kavri任务已下发 job={} batch={} videos={}{} resp={}", job.id, job.batch_dir,
         job.video_ids.size(), skipped > 0 ? fmt::format(" 跳过已完成={}", skipped) : "",
         first_chars(dump_json(answer), LOGGED_ANSWER_CHARS));
    if (truthy(answer["ok"])) {
      return {{"ok", true}, {"jobId", job.id}, {"batch", job.batch_dir}, {"skipped", skipped}};
    }
    const std::string refusal = refusal_text(answer);
    if (!contains(refusal, BUSY_REFUSAL)) {
      throw Error("RuntimeError", refusal.empty() ? "引擎拒绝任务" : refusal);
    }
    store::kavri_job_requeue(db_, job.id, job.video_ids);
    log_("引擎忙，转排队 job={} batch={}（调度器空闲时补发）", job.id, job.batch_dir);
    return queued_reply(job, "引擎正在处理上一批，已排队，结束后自动开始");
  } catch (const Error& error) {
    // The app may well have the batch: the job stays issued, for the next hub to look into.
    if (this_task::stop_requested()) throw;
    log_.failure(fmt::format("kavri下发失败 job={}: ", job.id), error);
    store::kavri_job_fail(db_, job);
    return {{"ok", false}, {"error", error.what()}, {"jobId", job.id}};
  }
}

std::optional<fs::path> Batches::prepare_folder(const DownloadJob& job) const {
  std::optional<fs::path> folder = kavri_batch_out_dir(job.product_id, trim(job.batch_dir));
  if (folder) {
    store::kavri_batch_dir_set(db_, job.id, *folder);
    outputs_.remember_root(folder->parent_path().parent_path());  // that it lies in
  }
  return folder;
}

// Absolute, so that the app means the same folder, and so that it stands for itself as the `batch`
// of a job that is sent again.
std::optional<fs::path> Batches::kavri_batch_out_dir(const std::string& product_id,
                                                     const std::string& batch) const {
  if (batch.empty()) return std::nullopt;
  try {
    fs::path folder =
        fs::absolute(store::pool_product_dir(db_, folders_, trim(product_id)) / batch);
    make_folders(folder);
    return folder;
  } catch (const std::system_error& error) {
    log_("kavri批次目录创建失败 pid={} batch={}: {}", product_id, batch, error.what());
    return std::nullopt;
  }
}

std::vector<DownloadJob> Batches::stopped_jobs() {
  const auto lock = db_.lock();
  return stopped_;
}

void Batches::forget_stopped(int64_t job_id) {
  const auto lock = db_.lock();
  std::erase_if(stopped_, [&](const DownloadJob& job) { return job.id == job_id; });
}

JsonObject Batches::kavri_stop(const JsonObject& payload) {
  const std::string product_id = trim(member_text(payload, "productId"));
  if (product_id.empty()) return json_error("productId 必填");
  const std::lock_guard orders(orders_);
  std::vector<DownloadJob> issued = store::kavri_pending_jobs(db_);
  std::erase_if(issued, [&](const DownloadJob& job) { return job.product_id != product_id; });
  const std::string note = stop_batch(app_, issued);
  const int64_t canceled = store::kavri_jobs_cancel(db_, product_id);
  {
    const auto lock = db_.lock();
    stopped_.insert(stopped_.end(), issued.begin(), issued.end());
  }
  log_("kavri手动终止 product={}: {}，取消任务 {} 个", product_id, note, canceled);
  return {{"ok", true}, {"message", note}, {"canceled", canceled}};
}

// The app's own word holds: an issued job only says that a batch was once sent.
bool Batches::kavri_busy() const {
  const std::optional<Json> state = app_.kavri_state();
  return state ? truthy((*state)["running"]) : !store::kavri_pending_jobs(db_).empty();
}

void Batches::dispatch_next() {
  if (store::kavri_jobs_queued(db_, 1).empty() || kavri_busy()) return;
  const std::lock_guard orders(orders_);
  // Read again: the user may have stopped the job while the app was being asked.
  for (const DownloadJob& job : store::kavri_jobs_queued(db_, 1)) dispatch_kavri_queued(job);
}

void Batches::dispatch_kavri_queued(const DownloadJob& job) {
  const std::optional<fs::path> folder = prepare_folder(job);
  JsonObject answer;
  try {
    answer = app_.start(job.video_ids, job.batch_dir, folder);
  } catch (const Error& error) {
    log_.failure(fmt::format("kavri暂不可达（排队保留）job={}: ", job.id), error);
    return;
  }
  if (truthy(answer["ok"])) {
    store::kavri_job_dispatch(db_, job.id);
    log_("kavri排队补发 job={} batch={} videos={}", job.id, job.batch_dir, job.video_ids.size());
  } else if (contains(text_or_empty(answer["message"]), BUSY_REFUSAL)) {
    log_("kavri补发等引擎空闲 job={}（上一批仍在跑）", job.id);
  } else {
    store::kavri_job_fail(db_, job);
    log_("kavri补发被拒 job={}: {}", job.id, refusal_text(answer));
  }
}

}  // namespace tesmar::hub
