#include "store/database.h"

#include "platform/system.h"
#include "store/schema.h"

namespace tesmar::store {
namespace {

// With less, there may be no room for the index file that SQLite makes even to read.
constexpr int64_t NEARLY_FULL_BYTES = 1 << 20;

Connection& configured(Connection& sql, const fs::path& file) {
  // A connection that has the file to itself keeps that index in memory.
  if (free_disk_bytes(file).value_or(NEARLY_FULL_BYTES) < NEARLY_FULL_BYTES) {
    sql.execute_script("PRAGMA locking_mode=EXCLUSIVE");
  }
  sql.execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON");
  return sql;
}

}  // namespace

Database::Database(fs::path db_path, Clock clock)
    : db_path_(std::move(db_path)), clock_(std::move(clock)) {
  make_folders(fs::absolute(db_path_).parent_path());
  Connection sql(db_path_);
  migrate(configured(sql, db_path_));
}

Session::Session(Database& db)
    : unique_lock(db.lock()),
      Connection(db.db_path()),
      transaction_(configured(*this, db.db_path())) {}

}  // namespace tesmar::store
