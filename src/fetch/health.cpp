#include "fetch/health.h"

#include <fmt/format.h>

namespace tesmar::fetch {
namespace {

constexpr int64_t ITEMS_FOR_A_HIT_RATE = 5;

JsonObject light(const char* level, std::string label) {
  return {{"level", level}, {"label", std::move(label)}};
}

}  // namespace

JsonObject health(const Channel& channel, const Stats& stats, const Settings& settings) {
  const int64_t fails = channel.play_fails;
  const int64_t streak = channel.tc_streak;
  if (channel.play_breaker || fails >= settings.play_fail_breaker) {
    return light("red", "限流中（play 无响应，转码兜底）");
  }
  if (fails > 0) return light("yellow", fmt::format("压力（play 连续失败 {} 次，重试中）", fails));
  if (streak >= settings.tc_streak_warn) {
    return light("yellow",
                 fmt::format("压力（连续 {} 条未命中原画，可能限流或新会话冷启动）", streak));
  }
  if (stats.orig_hits + stats.transcodes >= ITEMS_FOR_A_HIT_RATE &&
      stats.transcodes > stats.orig_hits) {
    return light("yellow", "压力（原画命中率偏低）");
  }
  return light("green", "正常");
}

}  // namespace tesmar::fetch
