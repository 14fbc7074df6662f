#pragma once

#include <cstdint>
#include <string_view>

#include "platform/sqlite.h"

namespace tesmar::store {

constexpr int64_t SCHEMA_VERSION = 31;

// Followed by the product id, a product's page in the shop.
constexpr std::string_view DETAIL_URL_PREFIX =
    "https://haohuo.jinritemai.com/ecommerce/trade/detail/index.html?id=";

// Applies the steps that the file lacks, up to `target`, each wholly or not at all, then adds the
// indexes, tables and columns that came after the last step. A file written by a newer build is
// left alone but for those.
void migrate(Connection& sql, int64_t target = SCHEMA_VERSION);

// Throws when the version row is missing.
int64_t stored_version(Connection& sql);

}  // namespace tesmar::store
