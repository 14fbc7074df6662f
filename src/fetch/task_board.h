#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace tesmar::fetch {

enum class Status { waiting, resolving, downloading, adapting, done, failed };

// What the page and the hub see of one work.
struct Task {
  std::string work_id;
  std::string title;
  std::string author;
  Status status = Status::waiting;
  double size_mb = 0;
  bool original = false;
  std::string verdict;
  std::string file;
  std::string batch_dir;
  std::string batch;
  int64_t got = 0;
  int64_t total = 0;
  int64_t percent = 0;
};

// Every work handled since the app started, and whether a batch runs. They share one lock, so
// whoever sees that none runs also sees the final statuses.
class TaskBoard {
 public:
  // Changes the work's record, which is made when missing and joins the current batch. `change`
  // runs under the lock.
  void task(const std::string& work_id, const std::function<void(Task&)>& change);
  void set_status(const std::string& work_id, Status status);

  // Takes the right to run the one batch; false when it is taken.
  bool claim();
  // Gives it back without having begun a batch.
  void release();
  void begin_batch(const std::string& label, const std::vector<std::string>& work_ids);
  // Fails what the batch has left unfinished, and gives the right back.
  void end_batch();

  // False when no batch runs.
  bool request_stop();
  bool stop_requested() const;

  struct Snapshot {
    bool running = false;
    std::string batch;
    std::string tasks_json;  // a list, oldest first
  };
  Snapshot snapshot() const;

 private:
  // Records are never dropped and all are sent at every poll, so each keeps its JSON text ready.
  struct Record {
    Task task;
    std::string json;
  };

  void update(const std::string& work_id, const std::function<void(Task&)>& change);

  mutable std::mutex mutex_;  // guards all below
  bool running_ = false;
  bool stop_requested_ = false;
  std::string current_batch_;
  std::deque<Record> records_;
  std::unordered_map<std::string, Record*> by_work_id_;
};

}  // namespace tesmar::fetch
