#include "fetch/pipeline/item.h"

#include "base/loose.h"
#include "base/number.h"
#include "fetch/fail.h"
#include "fetch/media/mux.h"
#include "fetch/media/verdict.h"
#include "fetch/pipeline/chooser.h"
#include "fetch/transfer/download.h"
#include "fetch/transfer/file_name.h"
#include "fetch/transfer/links.h"

namespace tesmar::fetch {
namespace {

constexpr Seconds SLOW_RESOLVE{30};
constexpr size_t SHOWN_SOURCE_CHARS = 40;

// A download that has yet to pass its checks. An item that ends without a result removes it: it is
// no video, and a folder is no place to leave such a file.
struct Unchecked {
  explicit Unchecked(OwnFiles& files) : own(files) {}
  Unchecked(const Unchecked&) = delete;
  Unchecked& operator=(const Unchecked&) = delete;
  ~Unchecked() { remove(); }

  void remove() {
    if (path.empty()) return;
    remove_file(path);
    own.forget(std::exchange(path, {}));
  }

  OwnFiles& own;
  fs::path path;
};

// The way of one item from its source to its file.
class ItemRun {
 public:
  ItemRun(const PipelineParts& parts, const Settings& settings, const Item& item)
      : parts_(parts), settings_(settings), item_(item), hosts_{settings}, unchecked_(parts.own) {}

  // Empty until it is known.
  const std::string& work_id() const { return work_.work_id; }

  Downloaded run() {
    work_.work_id = extract_work_id(settings_, item_.source);
    const JsonObject reply = resolve();
    read_detail(reply["detail"]);
    hosts_.cookie = parts_.host.get_cookie_header(item_.slot);
    hosts_.download_ua = parts_.config.download_ua(settings_);

    const Chooser chooser(parts_, hosts_, work_id());
    const Rendition rendition = choose(chooser, reply);
    parts_.state.touch_quota(item_.slot);
    fetch(rendition);

    if (work_.is_original) check_original(chooser);
    if (!work_.is_original) {
      check_transcode();
    } else if (!ffprobe_has_audio(parts_.tools, work_.path)) {
      repair_audio();
    }
    name_result();
    return work_;
  }

 private:
  // The time since the last lap.
  Seconds lap() { return std::exchange(watch_, {}).elapsed(); }

  void update(const std::function<void(Task&)>& change) { parts_.board.task(work_id(), change); }

  JsonObject resolve() {
    parts_.board.set_status(work_id(), Status::resolving);
    JsonObject reply = parts_.host.resolve(item_.slot, work_id());
    if (!truthy(reply["ok"])) {
      const std::string error = text_or_empty(reply["error"]);
      if (contains(error, "detail timeout")) parts_.state.bump_stat(&Stats::play_timeouts);
      throw Fail(error.empty() ? "解析失败" : error, "RESOLVE");
    }
    if (parts_.board.stop_requested()) throw stopped();

    work_.parse_s = lap();
    if (work_.parse_s > SLOW_RESOLVE) {
      parts_.log("⏱ {} 解析耗时 {:.0f}s（宿主 resolve 慢或网络拥塞）", work_id(),
                 work_.parse_s.count());
    }
    return reply;
  }

  void read_detail(const Json& offered) {
    detail_ = first_truthy(offered["aweme_detail"], offered);
    if (to_text(detail_["aweme_id"]) != work_id()) {
      throw Fail("数据与作品编号不符。", "WORK_ID_MISMATCH");
    }
    title_ = truthy(detail_["desc"]) ? trimmed_text(detail_["desc"]) : fallback_title(work_id());
    update([&](Task& task) {
      task.title = title_;
      task.author = trimmed_text(detail_["author"]["nickname"]);
    });
  }

  Rendition choose(const Chooser& chooser, const JsonObject& reply) {
    const Deadline deadline{settings_.batch_deadline_sec};
    std::optional<Rendition> rendition = chooser.original(reply, deadline);
    work_.is_original = rendition.has_value();
    if (!rendition) rendition = chooser.transcode(detail_, deadline);
    work_.probe_s = lap();
    return std::move(*rendition);
  }

  void fetch(const Rendition& rendition) {
    update([&](Task& task) {
      task.status = Status::downloading;
      task.size_mb = round_to(static_cast<double>(rendition.size) / MIB, 2);
      task.original = work_.is_original;
    });
    const OnProgress show = [&](int64_t got) {
      update([&](Task& task) {
        task.got = got;
        task.total = rendition.size;
        task.percent = got * 100 / rendition.size;
      });
    };
    show(0);
    const Plan plan{work_id(), title_, item_.seq, work_.is_original, rendition};
    work_.path = unchecked_.path =
        download(hosts_, parts_.own, plan, item_.folder, parts_.clock, show);
    update([&](Task& task) { task.batch_dir = work_.path.parent_path(); });

    work_.size = rendition.size;
    work_.dl_bytes += rendition.size;
    work_.dl_s += lap();
  }

  // A bad one gives way to a transcode.
  void check_original(const Chooser& chooser) {
    work_.verdict = verify_original(settings_, detail_, check_download(parts_.tools, work_.path));
    if (!is_failed_original(work_.verdict)) return;

    parts_.log("{} {}，删除坏文件，回退转码档", work_id(), work_.verdict);
    unchecked_.remove();
    work_.is_original = false;
    watch_.reset();
    fetch(chooser.transcode_instead(detail_));
  }

  void check_transcode() {
    work_.verdict = verify_transcode(check_download(parts_.tools, work_.path));
  }

  // Once nothing can reject or replace the file any more.
  void name_result() {
    const fs::path output = output_of(work_.path);
    replace_file(work_.path, output);
    parts_.own.forget(std::exchange(unchecked_.path, {}));
    work_.path = output;
  }

  void repair_audio() {
    if (const auto added =
            mux_audio(parts_.tools, parts_.own, work_.path, collect_audio_urls(detail_),
                      std::bind_front(&MediaHosts::fetch_track, &hosts_))) {
      work_.add_to_verdict(fmt::format("已补音轨({})", *added));
      parts_.log("🔊 {} 原画缺音轨，已合流独立音轨({})", work_id(), *added);
    } else {
      work_.add_to_verdict("无音轨");
      parts_.log("⚠ {} 原画缺音轨且无可合流音源，素材无声", work_id());
    }
  }

  const PipelineParts& parts_;
  const Settings& settings_;
  const Item& item_;
  MediaHosts hosts_;
  Stopwatch watch_;
  Json detail_;
  std::string title_;
  Downloaded work_;
  Unchecked unchecked_;
};

std::string failure_text(const std::exception& error) {
  if (const auto* failure = dynamic_cast<const Fail*>(&error)) {
    return fmt::format("失败[{}]: {}", failure->code(), failure->what());
  }
  if (!is_permission_error(error)) return "异常: " + describe(error);
  return fmt::format(
      "失败[权限拒绝]: {}。常见原因：产出目录无写权限（安装版写 Program Files）、"
      "产出文件正被播放器/杀软占用；请检查「设置根目录」所指目录的权限或换个可写目录后重试",
      error.what());
}

}  // namespace

std::optional<Downloaded> process_one(const PipelineParts& parts, const Settings& settings,
                                      const Item& item) {
  ItemRun run(parts, settings, item);
  try {
    return run.run();
  } catch (const std::exception& error) {
    const bool known = !run.work_id().empty();
    if (known) parts.board.set_status(run.work_id(), Status::failed);
    parts.log("✘ {} {}", known ? run.work_id() : first_chars(item.source, SHOWN_SOURCE_CHARS),
              failure_text(error));
    return std::nullopt;
  }
}

}  // namespace tesmar::fetch
