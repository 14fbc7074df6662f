#pragma once

#include "hub/log.h"
#include "hub/route.h"
#include "store/database.h"

namespace tesmar::hub {

// Products before the pool: the staging and pending lists, and the selection bar's marks.
Routes product_routes(store::Database& db, const Log& log);

}  // namespace tesmar::hub
