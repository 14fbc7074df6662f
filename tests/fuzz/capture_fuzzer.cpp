// What the browser hook reports, ad pages included, and then the lists and reports made from it.
#include <array>

#include "trial.h"

namespace tesmar::fuzz {
namespace {

constexpr std::array PAGE_READS{"/api/products", "/api/pool/list", "/api/refex/pending",
                                "/api/lidobs/stats"};
constexpr std::array AD_READS{"/api/qc/summary?from=2025-03-01&to=2025-03-07",
                              "/api/qc/summary?from=2025-03-10&to=2025-03-10&shopId=S1",
                              "/api/qc/summary?kind=compass",
                              "/api/qc/rows?from=2025-03-01&to=2025-03-07&scope=ad",
                              "/api/qc/rows?from=2025-03-08&to=2025-03-10",
                              "/api/qc/shop-rows?from=2025-03-01&to=2025-03-10",
                              "/api/qc/plan-info?productId=3700000000000000001"};

std::string_view route_of(const Json& step) {
  for (const char* path : {"/api/lidobs", "/api/qc/shops", "/api/qc/bind-plan"}) {
    if (step["to"] == path) return path;
  }
  return "/ingest";
}

void run(std::string_view input) {
  const JsonArray steps = steps_of(input);
  Trial trial;
  write_atomically(trial.hub().paths.endpoints_json(),
                   R"({"video_rank_bring_good": "/video_rank"})");
  for (const Json& step : steps) trial.post(route_of(step), step);

  const auto is_ad = [](const Json& step) { return step["source"] == "shop"; };
  const bool has_ads = std::ranges::any_of(steps, is_ad);
  trial.read("GET", has_ads ? one_of(AD_READS, input) : one_of(PAGE_READS, input));
  trial.check_integrity();
}

}  // namespace
}  // namespace tesmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const char* data, size_t size) {
  tesmar::fuzz::run({data, size});
  return 0;
}
