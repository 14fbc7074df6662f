#include "store/ads/parsing/balance.h"

#include <array>

#include "store/ads/parsing/values.h"

namespace tesmar::store {
namespace {

// Each in order of preference. Account type 9 is cash and grants together, type 1 cash alone.
constexpr std::array ACCOUNT_TYPES{"9", "1"};
constexpr std::array TYPE_AMOUNTS{"valid", "total"};
constexpr std::array OVERALL_AMOUNTS{"totalBalanceValid", "totalBalance"};

}  // namespace

std::optional<double> qc_balance(const Json& body) {
  const Json& data = body["data"];
  for (const char* type : ACCOUNT_TYPES) {
    for (const char* key : TYPE_AMOUNTS) {
      if (const auto yuan = qc_yuan(data["balanceInfos"][type][key])) return yuan;
    }
  }
  // Other responses carry a 0 here that is not the account's balance.
  for (const char* key : OVERALL_AMOUNTS) {
    if (qc_num(data[key]) > 0.0) return qc_yuan(data[key]);
  }
  return std::nullopt;
}

JsonObject qc_balance_fields(const Json& body) {
  const Json& data = body["data"];
  JsonObject fields;
  for (const char* key : OVERALL_AMOUNTS) {
    if (const auto yuan = qc_yuan(data[key])) fields.set(std::string("data.") + key, *yuan);
  }
  for (const auto& [type, amounts] : data["balanceInfos"].members()) {
    for (const char* key : TYPE_AMOUNTS) {
      if (const auto yuan = qc_yuan(amounts[key])) fields.set("type" + type + "." + key, *yuan);
    }
  }
  return fields;
}

}  // namespace tesmar::store
