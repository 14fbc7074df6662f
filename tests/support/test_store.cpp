#include "support/test_store.h"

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

}  // namespace tesmar::test
