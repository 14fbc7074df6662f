/*
 * Measures the download app twice: the resident memory of the launched process when idle, and the
 * cost of its state reply with 5,000 finished tasks. The second part runs the app inside this
 * process and compares a whole request with serialising the same reply alone.
 */
#include "bench.h"
#include "support/test_app.h"

namespace tesmar::bench {
namespace {

constexpr size_t TASK_COUNT = 5000;

void finish(fetch::Task& task) {
  task.title = "秋冬新款加绒卫衣，上身效果看这里 #穿搭 #好物推荐";
  task.author = "小店主理人";
  task.status = fetch::Status::done;
  task.size_mb = 23.41;
  task.verdict = "原画✓ 已适配9:16";
  task.file = "01_" + task.work_id + "_原画.mp4";
  task.batch_dir = "/home/shop/tesmar/pools/卫衣/批次20250310-120000";
  // In bytes, and in step with size_mb: 24547164 / 1048576 is 23.41.
  task.got = task.total = 24547164;
  task.percent = 100;
}

BENCHMARK(download_app) {
  const Installation suite;
  const auto process = suite.launch("engines/kavri/deskrun.py", "http://127.0.0.1:8795/api/state");
  report_memory("Idle download app, Python included", resident_mib(process->pid()), at_most(40));

  test::TestApp busy;
  for (size_t n = 0; n < TASK_COUNT; ++n) {
    busy.app.board.task(std::to_string(7400000000000000000 + n), finish);
  }
  const Json reply = busy.state();
  require(reply["tasks"].items().size() == TASK_COUNT, "every task is listed");
  report_cost(
      "/api/state with 5,000 tasks", [&] { busy.client.get("/api/state"); },
      "serialising its reply", [&] { dump_json(reply); }, at_most(3));
}

}  // namespace
}  // namespace tesmar::bench
