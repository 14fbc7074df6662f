// The parsers of ad pages alone. Without a database they take many times more inputs than in
// capture_fuzzer. They never fail, whatever the page holds.
#include "base/loose.h"
#include "require.h"
#include "store/ads/ingestion/findings.h"
#include "trial.h"

namespace tesmar::fuzz {
namespace {

void parse(const Json& report) {
  const bool is_ad = contains(text_or_empty(report["url"]), "qianchuan");
  const store::AdCapture capture(is_ad ? store::AD_KIND : store::COMPASS_KIND, report.members(),
                                 "hash", test::FakeClock().clock());
  const store::Findings found = store::extract_findings(capture, store::QcParameters());
  for (const store::AdRow& row : found.rows) {
    const std::string key = row.date + row.id + row.name;
    require(valid_utf8(key) == key, "no text is cut inside a character", key);
  }
}

}  // namespace
}  // namespace tesmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  for (const tesmar::Json& report : tesmar::fuzz::steps_of({data, size}))
    tesmar::fuzz::parse(report);
  return 0;
}
