#include "store/database.h"

#include "store/schema.h"

namespace tesmar::store {
namespace {

Connection& configured(Connection& sql) {
  sql.execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  return sql;
}

}  // namespace

Database::Database(fs::path db_path, Clock clock)
    : db_path_(std::move(db_path)), clock_(std::move(clock)) {
  make_folders(fs::absolute(db_path_).parent_path());
  Connection sql(db_path_);
  migrate(configured(sql));
}

Session::Session(Database& db)
    : unique_lock(db.lock()), Connection(db.db_path()), transaction_(configured(*this)) {}

}  // namespace tesmar::store
