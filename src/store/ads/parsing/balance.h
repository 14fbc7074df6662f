#pragma once

#include <optional>

#include "base/json.h"

namespace tesmar::store {

// The available balance in yuan, as the ad platform's console shows it.
std::optional<double> qc_balance(const Json& body);

// Every balance figure of the body under its origin, such as "type9.valid", for the balance log.
JsonObject qc_balance_fields(const Json& body);

}  // namespace tesmar::store
