#include "fetch/task_board.h"

#include <array>

#include "base/json.h"

namespace tesmar::fetch {
namespace {

constexpr std::array STATUS_WORDS{"等待", "解析中", "下载中", "适配中", "完成", "失败"};

JsonObject to_json(const Task& task) {
  return {{"workId", task.work_id},
          {"title", task.title},
          {"author", task.author},
          {"status", STATUS_WORDS.at(static_cast<size_t>(task.status))},
          {"sizeMB", task.size_mb == 0 ? Json(0) : Json(task.size_mb)},
          {"original", task.original},
          {"verdict", task.verdict},
          {"file", task.file},
          {"batchDir", task.batch_dir},
          {"batch", task.batch},
          {"got", task.got},
          {"total", task.total},
          {"percent", task.percent}};
}

}  // namespace

void TaskBoard::task(const std::string& work_id, const std::function<void(Task&)>& change) {
  const std::lock_guard lock(mutex_);
  update(work_id, change);
}

void TaskBoard::set_status(const std::string& work_id, Status status) {
  task(work_id, [&](Task& changed) { changed.status = status; });
}

bool TaskBoard::claim() {
  const std::lock_guard lock(mutex_);
  if (running_) return false;
  running_ = true;
  stop_requested_ = false;
  return true;
}

void TaskBoard::release() {
  const std::lock_guard lock(mutex_);
  running_ = stop_requested_ = false;
}

void TaskBoard::begin_batch(const std::string& label, const std::vector<std::string>& work_ids) {
  const std::lock_guard lock(mutex_);
  current_batch_ = label;
  for (const std::string& work_id : work_ids) {
    update(work_id, [](Task& queued) {
      queued.status = Status::waiting;
      queued.got = queued.percent = 0;
    });
  }
}

void TaskBoard::end_batch() {
  const std::lock_guard lock(mutex_);
  for (const Record& record : records_) {
    if (record.task.batch != current_batch_ || record.task.status == Status::done) continue;
    update(record.task.work_id, [](Task& left) { left.status = Status::failed; });
  }
  running_ = stop_requested_ = false;
}

bool TaskBoard::request_stop() {
  const std::lock_guard lock(mutex_);
  stop_requested_ = running_;
  return running_;
}

bool TaskBoard::stop_requested() const {
  const std::lock_guard lock(mutex_);
  return stop_requested_;
}

TaskBoard::Snapshot TaskBoard::snapshot() const {
  const std::lock_guard lock(mutex_);
  std::string list = "[";
  for (const Record& record : records_) {
    if (list.size() > 1) list += ", ";
    list += record.json;
  }
  list += ']';
  return {running_, current_batch_, std::move(list)};
}

void TaskBoard::update(const std::string& work_id, const std::function<void(Task&)>& change) {
  Record*& record = by_work_id_[work_id];
  if (!record) record = &records_.emplace_back(Record{{.work_id = work_id}});
  // An empty label counts too, or a work that is fetched again from the page would stay in its old
  // batch, where the end of the new one would not find it.
  record->task.batch = current_batch_;
  change(record->task);
  record->json = dump_json(to_json(record->task));
}

}  // namespace tesmar::fetch
