#include "fetch/pipeline/batch_runner.h"

#include <random>

#include "fetch/disk.h"
#include "fetch/fail.h"
#include "fetch/pipeline/adapt_worker.h"
#include "fetch/pipeline/finish.h"
#include "fetch/pipeline/item.h"

namespace tesmar::fetch {
namespace {

constexpr double MIN_PAUSE_SECONDS = 2;
constexpr double MAX_PAUSE_SECONDS = 8;

Seconds random_pause() {
  std::random_device random;
  return Seconds(std::uniform_real_distribution(MIN_PAUSE_SECONDS, MAX_PAUSE_SECONDS)(random));
}

bool is_stopping(const PipelineParts& parts) {
  return parts.board.stop_requested() || this_task::stop_requested();
}

bool start_host(const PipelineParts& parts) {
  try {
    parts.host.start();
    return true;
  } catch (const Fail& failure) {
    parts.log("⚠ 批次启动失败[{}]: {}", failure.code(), failure.what());
  } catch (const std::exception& error) {
    parts.log("⚠ 批次启动失败: {}{}", describe(error),
              is_permission_error(error) ? "（目录写入被拒绝时请检查程序目录/产出目录权限）" : "");
  }
  return false;
}

void check_login(const PipelineParts& parts, const std::string& slot) {
  const std::string cookie = parts.host.get_cookie_header(slot, true);
  // An export that a stop cut short says nothing about the login.
  if (has_login(cookie) || !parts.state.logged_in(slot) || is_stopping(parts)) return;
  parts.state.set_logged_in(slot, false);
  parts.log(
      "⚠ 检测到登录态丢失（Cookie 中无 sessionid），"
      "槽位已转回匿名。请点击「登录该槽位」重新扫码。");
}

void process_sources(const PipelineParts& parts, const Settings& settings, double pace,
                     const Batch& batch) {
  AdaptWorker worker([&](Downloaded work) { adapt_and_finish(parts, settings, std::move(work)); });
  size_t left = batch.sources.size();
  for (int seq = 1; left > 0 && !is_stopping(parts); ++seq) {
    const Item item{batch.sources[seq - 1], batch.slot, seq, batch.folder(parts.config)};
    if (const auto low = disk_low(item.folder, settings)) {
      parts.log("⛔ {}，批次中止，剩余 {} 条未处理。请手动清理视频文件后重跑", *low, left);
      return;
    }
    if (auto work = process_one(parts, settings, item)) worker.submit(std::move(*work));
    if (--left > 0 && !is_stopping(parts)) this_task::sleep(random_pause() * pace);
  }
  if (is_stopping(parts)) parts.log("⏹ 批次已终止：剩余 {} 条未处理", left);
}

}  // namespace

void run_batch(const PipelineParts& parts, double pace, const Batch& batch) {
  parts.log.write(report_line(parts.feed.apply_script()));
  const std::shared_ptr<const Settings> settings = parts.feed.settings();
  parts.channel.play_fails = 0;
  parts.channel.play_breaker = false;

  // Again, since the script may have raised the floor.
  if (const auto low = disk_low(batch.folder(parts.config), *settings)) {
    parts.log("⛔ {}{}", *low, BATCH_NOT_STARTED);
  } else if (start_host(parts)) {
    check_login(parts, batch.slot);
    process_sources(parts, *settings, pace, batch);
  }
}

}  // namespace tesmar::fetch
