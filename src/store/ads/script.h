// The parameters that a signed script may change without a new release.
#pragma once

#include <string>
#include <vector>

#include "scripts/loader.h"

namespace tesmar::store {

// The defaults are the factory values.
struct QcParameters {
  // An ad capture with one of these words in its address keeps only its dated rows.
  std::vector<std::string> yestoday_reject{"trend_yestoday"};
  // The endpoints whose `Totals` card is the total of the requested window.
  std::vector<std::string> statquery_endpoints{"statquery"};
  int64_t disp_capacity = 64;
  double disp_max_age_sec = 21600;
};

// The script at `path` as the store reads it. Never throws.
scripts::Script load_qc_script(const fs::path& path, std::string_view pubkey_hex, double now);

// Sets all four from the script. A value of the wrong type or out of bounds takes the factory
// value; so do all when the file is missing, expired or not signed with the key.
scripts::LoadReport apply_qc_script(QcParameters& parameters, const fs::path& path,
                                    std::string_view pubkey_hex, double now);

}  // namespace tesmar::store
