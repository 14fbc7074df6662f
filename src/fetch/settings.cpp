#include "fetch/settings.h"

#include "base/loose.h"

namespace tesmar::fetch {
namespace {

std::vector<std::string> texts(const Json& list) {
  std::vector<std::string> all;
  for (const Json& item : list.as_array()) all.push_back(item.as_text());
  return all;
}

Dimensions dimensions(const Json& pair) {
  return {to_int(pair.as_array().at(0)).value(), to_int(pair.as_array().at(1)).value()};
}

Seconds seconds(const Json& count) {
  return Seconds(count.as_int());
}

// A script's time-outs replace the factory's as a whole, yet need not name them all.
Seconds timeout(const JsonObject& values, std::string_view name) {
  return seconds(first_truthy(values["transport"]["timeouts"][name],
                              scripts::FACTORY["transport"]["timeouts"][name]));
}

}  // namespace

Settings::Settings(const JsonObject& values)
    : page_domains(texts(values["domains"]["page"])),
      media_domains(texts(values["domains"]["media"])),
      signed_cdn_host_re(values["patterns"]["smtcdns"].as_text()),
      original_bucket_re(values["patterns"]["origBucket"].as_text()),
      gear_res_re(values["patterns"]["gearRes"].as_text()),
      play_fail_breaker(values["policy"]["playFailBreaker"].as_int()),
      tc_streak_warn(values["policy"]["tcStreakWarn"].as_int()),
      cookie_cache_sec(seconds(values["policy"]["cookieCacheSec"])),
      target{values["specs"]["targetW"].as_int(), values["specs"]["targetH"].as_int()},
      target_ratio(target.ratio()),
      ratio_tolerance(to_double(values["specs"]["ratioTolerance"]).value()),
      qc_floor_portrait(dimensions(values["specs"]["floorPortrait"])),
      qc_floor_landscape(dimensions(values["specs"]["floorLandscape"])),
      disk_floor_gb(values["specs"]["diskFloorGb"].as_int()),
      max_redirects(values["transport"]["maxRedirects"].as_int()),
      min_part_bytes(values["transport"]["minPartBytes"].as_int()),
      max_parts(values["transport"]["maxParts"].as_int()),
      batch_deadline_sec(seconds(values["transport"]["batchDeadlineSec"])),
      retry_deadline_sec(seconds(values["transport"]["retryDeadlineSec"])),
      timeout_parse(timeout(values, "parse")),
      timeout_probe(timeout(values, "probe")),
      timeout_dl(timeout(values, "dl")),
      timeout_mux(timeout(values, "muxAudio")),
      timeout_host(timeout(values, "host")),
      ua_browser(values["ua"]["browser"].as_text()) {}

}  // namespace tesmar::fetch
