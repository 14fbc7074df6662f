/*
 * Lays out database state for tests by script and commit, and reads it back as nested JSON arrays,
 * in sessions apart from those of the code under test.
 */
#include "support/test_store.h"

#include <fmt/format.h>

namespace tesmar::test {

void run_sql(store::Database& db, const std::string& script) {
  store::Session sql(db);
  sql.execute_script(script.c_str());
  sql.commit();
}

Json select(store::Database& db, std::string_view query) {
  store::Session sql(db);
  JsonArray rows;
  for (const Row& row : sql.query(query)) {
    JsonArray values;
    for (int column = 0; column < row.size(); ++column) values.push_back(row.json(column));
    rows.emplace_back(std::move(values));
  }
  return rows;
}

void fill_pool(store::Database& db, int products, int videos_each) {
  // With 2 products of 3 videos, n holds 0 to 5: i below 2 makes the products, and the integer
  // division i/3 gives videos 0 to 2 to the first and 3 to 5 to the second. Both counts must be
  // positive, since the recursion yields row 0 whatever the limit.
  run_sql(db, fmt::format(R"(
      CREATE TEMP TABLE n AS WITH RECURSIVE r(i) AS
        (SELECT 0 UNION ALL SELECT i+1 FROM r WHERE i+1<{0}*{1}) SELECT i FROM r;
      INSERT INTO products(product_id, title, status, batch_date, created_at, updated_at)
        SELECT 3700000000000000000+i, '折叠收纳箱 加厚大号', 'pooled', '', '', '2025-03-01 00:00:00'
        FROM n WHERE i<{0};
      INSERT INTO product_meta(product_id, updated_at) SELECT product_id, updated_at FROM products;
      INSERT INTO pool_videos(video_id, product_id, title, added_at, kavri_status)
        SELECT 7400000000000000000+i, 3700000000000000000+i/{1}, '三秒折好的收纳箱',
               '2025-03-01 00:00:00', iif(i%2, '完成', '') FROM n)",
                          products, videos_each));
}

}  // namespace tesmar::test
