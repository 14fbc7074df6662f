#include "fetch/pipeline/chooser.h"

#include "base/loose.h"
#include "fetch/fail.h"
#include "fetch/transfer/follow.h"

namespace tesmar::fetch {
namespace {

std::string_view code_of(const Error& error) {
  const auto* failure = dynamic_cast<const Fail*>(&error);
  return failure ? failure->code() : error.kind();
}

}  // namespace

std::optional<Rendition> Chooser::original(const JsonObject& reply,
                                           const Deadline& deadline) const {
  const std::string url = text_or_empty(reply["originalUrl"]);
  if (url.empty()) log_no_original(text_or_empty(reply["noOriginalReason"]));
  // The breaker comes first: it also trips on a work that has no original.
  if (breaker_is_open() || url.empty() || !looks_original(url)) return std::nullopt;
  return verified_original(url, deadline);
}

Rendition Chooser::transcode(const Json& detail, const Deadline& deadline) const {
  Rendition rendition = best_transcode(detail, deadline);
  count_transcode();
  return rendition;
}

Rendition Chooser::transcode_instead(const Json& detail) const {
  parts_.state.bump_stat(&Stats::orig_hits, -1);
  count_transcode();
  return best_transcode(detail, {hosts_.settings.retry_deadline_sec});
}

void Chooser::log_no_original(const std::string& reason) const {
  if (reason == "play404") {
    parts_.log("{} play 端点对该视频返回 404（原始对象不可重定向），转码兜底", work_id_);
  } else if (reason == "nouri") {
    parts_.log("{} detail 未提供可用 uri，转码兜底", work_id_);
  } else {
    parts_.log("{} host 未捕获原画跳转（抽奖未中/限流/无原始档），转码兜底", work_id_);
  }
}

bool Chooser::breaker_is_open() const {
  Channel& channel = parts_.channel;
  if (!channel.play_breaker && channel.play_fails >= hosts_.settings.play_fail_breaker) {
    channel.play_breaker = true;
    parts_.log("⚠ play 接口连续失败 3 次，熔断：本批剩余任务转码兜底（避免烧配额）");
  }
  return channel.play_breaker;
}

bool Chooser::looks_original(const std::string& url) const {
  const Settings& settings = hosts_.settings;
  if (!settings.original_bucket_re.search(url)) {
    parts_.telemetry.record("orig_bucket_miss", {{"workId", work_id_}}, url);
    parts_.log("{} play 跳转落转码桶（自适应重试后），回退转码档", work_id_);
    return false;
  }
  if (!allowed(settings, url, settings.media_domains)) {
    parts_.telemetry.record("domain_not_allowed", {{"workId", work_id_}}, url);
    parts_.log("{} 原画地址未通过白名单，回退转码档", work_id_);
    return false;
  }
  return true;
}

std::optional<Rendition> Chooser::verified_original(const std::string& url,
                                                    const Deadline& deadline) const {
  try {
    Rendition rendition = replay_for_download(hosts_, probe(hosts_, url, 0, deadline));
    parts_.channel.play_fails = 0;
    parts_.channel.tc_streak = 0;
    parts_.state.bump_stat(&Stats::orig_hits);
    return rendition;
  } catch (const Error& error) {
    if (this_task::stop_requested()) throw;
    ++parts_.channel.play_fails;
    parts_.telemetry.record("orig_verify_fail", {{"code", code_of(error)}, {"workId", work_id_}});
    parts_.log("{} 原画验证未通过（{}），回退转码档", work_id_, code_of(error));
    return std::nullopt;
  }
}

Rendition Chooser::best_transcode(const Json& detail, const Deadline& deadline) const {
  const std::vector<Transcode> candidates = collect_transcodes(detail);
  if (auto rendition = pick_transcode(hosts_, candidates, deadline)) return std::move(*rendition);
  parts_.telemetry.record("no_verified", {{"candidates", candidates.size()}});
  throw Fail("所有播放地址验证失败", "NO_VERIFIED");
}

void Chooser::count_transcode() const {
  ++parts_.channel.tc_streak;
  parts_.state.bump_stat(&Stats::transcodes);
}

}  // namespace tesmar::fetch
