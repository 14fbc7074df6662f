#include "hub/downloads/background.h"

namespace tesmar::hub {
namespace {

constexpr Seconds POLL_PAUSE{5};
constexpr Seconds SCHEDULER_PAUSE{5};

}  // namespace

void start_download_tasks(Tasks& tasks, const Outputs& outputs, Poller& poller, Batches& batches,
                          const Log& log) {
  tasks.once([&] { outputs.kavri_file_selfheal(log); }, log.on_failure("产出定位自愈异常: "));

  tasks.repeat(
      {.every = POLL_PAUSE}, [&] { poller.poll(); }, log.on_failure("kavri 轮询异常: "));
  log("kavri对接轮询线程已启动");

  tasks.repeat(
      {.first = SCHEDULER_PAUSE, .every = SCHEDULER_PAUSE}, [&] { batches.dispatch_next(); },
      log.on_failure("裂变调度异常: "));
  log("裂变互斥调度线程已启动（5s 轮询：镜像 + 排队补发）");
}

}  // namespace tesmar::hub
