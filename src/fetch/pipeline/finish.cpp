#include "fetch/pipeline/finish.h"

#include "base/error.h"
#include "fetch/media/conversions.h"

namespace tesmar::fetch {
namespace {

// Below this, a speed would be mostly noise.
constexpr Seconds MIN_TIMED_DOWNLOAD{0.5};

// How one outcome of a conversion is told. {size} is the size before it, {note} its own note.
struct Telling {
  const char* verdict;
  const char* log;
};

struct Report {
  Telling done;
  Telling failed;
};

constexpr Report TO_H264{{"已转H264", "HEVC 千川检测器易误判，已转 H.264({note})"},
                         {"⚠HEVC(转码未执行,千川可能拒)", "HEVC 转码未执行({note})，千川可能拒"}};
constexpr Report TO_LANDSCAPE_FLOOR{
    {"已放大横版{size}→1280×720",
     "横版分辨率低于千川下限(1280×720)，已等比放大 {size}→1280×720({note})"},
    {"⚠横版低清({size},放大未执行)", "横版 {size} 低于下限且放大未执行({note})"}};
constexpr Report TO_RATIO{{"已适配9:16({note})", "已适配9:16({note})"},
                          {"适配未执行({note})", "适配未执行({note})"}};
constexpr Report TO_PORTRAIT_FLOOR{
    {"已放大{size}→1080×1920",
     "比例合规但分辨率低于千川下限(720×1280)，已放大 {size}→1080×1920({note})"},
    {"⚠千川拒({size} 低于720×1280,放大未执行)",
     "{size} 低于千川下限且放大未执行({note})，上传将被拒"}};

// At most two conversions: of the codec, then of the geometry.
struct Adaptation {
  const PipelineParts& parts;
  const Settings& settings;
  Downloaded& work;

  void run() const {
    std::optional<VideoInfo> info = ffprobe_video(parts.tools, work.path);
    if (info && info->is_hevc()) {
      convert(TO_H264, {}, [&] { return transcode_to_h264(parts.tools, parts.own, work.path); });
      info = ffprobe_video(parts.tools, work.path);
    }
    if (!info || !display_dims(*info).known()) return;
    const Dimensions dims = display_dims(*info);
    dims.is_landscape() ? fit_landscape(dims) : fit_portrait(dims);
  }

  void fit_landscape(Dimensions dims) const {
    if (below_qc_landscape(settings, dims)) {
      convert(TO_LANDSCAPE_FLOOR, dims,
              [&] { return adapt_video_landscape(parts.tools, parts.own, work.path); });
    } else {
      parts.log("{} 横版达标 {}，保持原样", work.work_id, dims.text());
    }
  }

  void fit_portrait(Dimensions dims) const {
    const auto to_target = [&] { return adapt_video(parts.tools, parts.own, settings, work.path); };
    if (!ratio_compliant(settings, dims)) {
      convert(TO_RATIO, dims, to_target);
    } else if (below_qc_floor(settings, dims)) {
      convert(TO_PORTRAIT_FLOOR, dims, to_target);
    } else {
      parts.log("{} 比例合规 {}，保持原样", work.work_id, dims.text());
    }
  }

  void convert(const Report& report, Dimensions before,
               const std::function<Reworked()>& conversion) const {
    parts.board.set_status(work.work_id, Status::adapting);
    const Reworked result = conversion();
    if (result.ok) parts.state.bump_stat(&Stats::adapted);

    const auto filled = [&](const char* text) {
      return fmt::format(fmt::runtime(text), fmt::arg("size", before.text()),
                         fmt::arg("note", result.note));
    };
    const Telling& telling = result.ok ? report.done : report.failed;
    work.add_to_verdict(filled(telling.verdict));
    parts.log("{} {} {}", result.ok ? "📐" : "⚠", work.work_id, filled(telling.log));
  }
};

}  // namespace

void adapt_and_finish(const PipelineParts& parts, const Settings& settings, Downloaded work) {
  const Stopwatch watch;
  std::string last_line;
  try {
    if (parts.state.adapt_enabled()) Adaptation{parts, settings, work}.run();
    last_line = timing_line(work, watch.elapsed());
  } catch (const std::exception& error) {
    last_line = fmt::format("⚠ {} 适配阶段异常({})，按下载产出收尾", work.work_id, describe(error));
  }
  parts.board.task(work.work_id, [&](Task& task) {
    task.status = Status::done;
    task.file = work.path.filename();
    task.verdict = work.verdict;
  });
  parts.log.write(last_line);
}

std::string timing_line(const Downloaded& work, Seconds adapt_s) {
  const double megabits = static_cast<double>(work.dl_bytes) * 8 / 1e6;
  const std::string speed = work.dl_s > MIN_TIMED_DOWNLOAD
                                ? fmt::format("@{:.1f}Mbps", megabits / work.dl_s.count())
                                : "";
  return fmt::format(
      "✔ {} {} {:.2f}MB -> {} {} [解析{:.0f}s 选档{:.0f}s 下载{:.0f}s{} 适配{:.0f}s]", work.work_id,
      work.is_original ? "原画" : "转码", static_cast<double>(work.size) / MIB,
      work.path.filename().native(), work.verdict, work.parse_s.count(), work.probe_s.count(),
      work.dl_s.count(), speed, adapt_s.count());
}

}  // namespace tesmar::fetch
