#pragma once

#include "store/ads/ad_data.h"
#include "support/test_store.h"

namespace tesmar::test {

// The day on which the clock of a TestAds stands.
constexpr const char* TODAY = "2025-03-10";

struct Plan {
  int id;
  double cost;
  int bid_type = 0;
};

// One page of a plan list. Plan 7 is named "plan 7".
Json plan_list(const std::vector<Plan>& plans, int page_size = 10);
// The summary card of an account.
Json account_card(double cost);
// A statistics query's entry for plan 1, which has neither its name nor its settings.
Json plan_report(std::string_view date, double cost);

// A store with its ad data, in which it is noon of TODAY.
struct TestAds : TestStore {
  // Stores a capture of shop "S1" a second later. `report` adds to or replaces its members.
  JsonObject ingest(const Json& body, const JsonObject& report = {}, std::string_view kind = "ad");
  // The same, of a page that asked for these days.
  JsonObject ingest_days(std::string_view from, std::string_view to, const Json& body,
                         const JsonObject& report = {});
  JsonObject ingest_day(std::string_view day, const Json& body, const JsonObject& report = {}) {
    return ingest_days(day, day, body, report);
  }

  Json rows(std::string_view query) { return select(db, query); }
  // A file of the logs folder; "" when there is none.
  std::string log(const std::string& name) const;

  store::AdData ads{db, root / "logs"};
};

}  // namespace tesmar::test
