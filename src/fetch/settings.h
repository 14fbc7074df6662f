#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/regex.h"
#include "base/time.h"
#include "fetch/dimensions.h"
#include "scripts/factory.h"

namespace tesmar::fetch {

// The values that a parameter script may replace. Those in force come from ScriptFeed.
struct Settings {
  // From the loader's effective values.
  explicit Settings(const JsonObject& values = scripts::FACTORY);

  std::vector<std::string> page_domains;
  std::vector<std::string> media_domains;
  Regex signed_cdn_host_re;  // for hosts under scripts::SIGNED_CDN_DOMAIN
  Regex original_bucket_re;
  Regex gear_res_re;

  int64_t play_fail_breaker;
  int64_t tc_streak_warn;
  Seconds cookie_cache_sec;

  Dimensions target;
  double target_ratio;
  double ratio_tolerance;
  Dimensions qc_floor_portrait;
  Dimensions qc_floor_landscape;
  int64_t disk_floor_gb;

  int64_t max_redirects;
  int64_t min_part_bytes;
  int64_t max_parts;
  Seconds batch_deadline_sec;
  Seconds retry_deadline_sec;
  Seconds timeout_parse;
  Seconds timeout_probe;
  Seconds timeout_dl;
  Seconds timeout_mux;
  Seconds timeout_host;

  std::string ua_browser;
};

}  // namespace tesmar::fetch
