// The parsers of this folder are pure functions of a captured body. None fails on any JSON value:
// what does not fit yields nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"

namespace tesmar::store {

enum class IdKind { none, ad, campaign, product, row, material, card };

// The figures of one account, plan, product or material, as a parser found them.
struct AdRow {
  std::string date;
  std::string id;
  IdKind id_kind = IdKind::none;
  std::string name;
  JsonObject metrics;      // numbers under canonical names, and a few descriptive texts
  bool dateless = false;   // a summary without a date of its own
  bool defaulted = false;  // an entry of a list that as a whole has no date
  std::string_view src;    // "pmc" or "statq" on a recognised account total

  bool card() const { return id_kind == IdKind::card; }
};

using AdRows = std::vector<AdRow>;

}  // namespace tesmar::store
