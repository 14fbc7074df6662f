#include "fetch/batch_starter.h"

#include <algorithm>
#include <random>

#include "base/error.h"
#include "base/loose.h"
#include "fetch/disk.h"
#include "fetch/sources.h"

namespace tesmar::fetch {
namespace {

JsonObject login_needed() {
  return {{"ok", false},
          {"needLogin", true},
          {"message",
           "尚未登录抖音槽位：请先点「登录该槽位」扫码登录后再发起批次"
           "（未登录易被抖音风控拒绝访问，解析不稳定）"}};
}

std::vector<std::string> known_work_ids(const std::vector<std::string>& sources) {
  std::vector<std::string> work_ids;
  for (const std::string& source : sources) {
    if (auto work_id = work_id_in(source)) work_ids.push_back(std::move(*work_id));
  }
  return work_ids;
}

}  // namespace

JsonObject refusal(std::string message) {
  return {{"ok", false}, {"message", std::move(message)}};
}

JsonObject BatchStarter::start(const JsonObject& request) const {
  if (!board.claim()) return refusal("已有批次在跑，请等它结束");
  try {
    JsonObject reply = start_claimed(request);
    if (!truthy(reply["ok"])) board.release();
    return reply;
  } catch (const std::exception&) {
    board.end_batch();
    throw;
  }
}

JsonObject BatchStarter::start_claimed(const JsonObject& request) const {
  if (std::ranges::none_of(SLOTS, [&](auto slot) { return state.logged_in(slot); })) {
    return login_needed();
  }
  Batch batch{.sources = split_sources(text_or_empty(request["links"]))};
  if (batch.sources.empty()) return refusal("没有识别到链接或作品编号");

  batch.out_dir = usable_folder(trimmed_text(request["out_dir"]));
  if (auto low = disk_low(batch.folder(config), *feed.settings())) {
    log("⛔ {}{}", *low, BATCH_NOT_STARTED);
    return refusal(*low + BATCH_NOT_STARTED);
  }

  std::string label = text_or_empty(request["batch"]);
  if (label.empty()) label = clock.format("批次%Y%m%d-%H%M%S");
  board.begin_batch(label, known_work_ids(batch.sources));
  std::ranges::shuffle(batch.sources, std::minstd_rand(std::random_device{}()));
  batch.slot = state.pick_slot();
  log("批次开始：{} 条，槽位 {}", batch.sources.size(), batch.slot);
  tasks.once([this, batch] { run_and_close(batch); });
  return {{"ok", true}, {"count", batch.sources.size()}, {"slot", batch.slot}};
}

std::optional<fs::path> BatchStarter::usable_folder(const std::string& wanted) const {
  if (wanted.empty()) return std::nullopt;
  try {
    make_folders(wanted);
    return fs::absolute(wanted);
  } catch (const std::system_error& error) {
    log("⚠ 下发产出目录不可用（{}），本批回默认兜底目录", error.what());
    return std::nullopt;
  }
}

void BatchStarter::run_and_close(const Batch& batch) const {
  try {
    run_batch(batch);
  } catch (const std::exception& error) {
    log("⚠ 批次异常: {}", describe(error));
  }
  // Whoever sees the batch ended sees its final statuses, also in the saved state and the log.
  board.end_batch();
  state.save_state();
  log("批次结束");
}

}  // namespace tesmar::fetch
