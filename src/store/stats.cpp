#include "store/stats.h"

#include "store/schema.h"

namespace tesmar::store {

int64_t version(Database& db) {
  Session sql(db);
  return stored_version(sql);
}

JsonObject stats(Database& db) {
  const std::string today = db.clock().today();
  Session sql(db);
  const auto count = [&](const std::string& rows, const auto&... parameters) {
    return sql.value<int64_t>("SELECT COUNT(*) FROM " + rows, parameters...);
  };
  return {{"todayProducts", count("products WHERE batch_date=?", today)},
          {"todayVideos", count("videos WHERE batch_date=?", today)},
          {"todayCategories", count("categories WHERE batch_date=?", today)},
          {"staging", count("products WHERE status='staging' AND batch_date=?", today)},
          {"pending", count("products WHERE status='pending'")},
          {"pooled", count("products WHERE status='pooled'")},
          {"paused", count("products WHERE status='paused'")},
          {"ignored", count("ignore_list")},
          {"schemaVersion", stored_version(sql)},
          {"date", today}};
}

}  // namespace tesmar::store
