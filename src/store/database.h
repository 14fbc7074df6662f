// The main database. A store operation is a function in the folder of its subject:
//
//   bool pool_out(Database& db, const std::string& product_id) {
//     Session sql(db);
//     const bool moved = sql.execute("UPDATE products SET ...", product_id) > 0;
//     sql.commit();
//     return moved;
//   }
//
// A step that several operations share takes the caller's Connection& and never commits.
#pragma once

#include <mutex>
#include <optional>

#include "base/files.h"
#include "base/time.h"
#include "platform/sqlite.h"

namespace tesmar::store {

class Database {
 public:
  // Creates the file and its folder when missing, and brings the schema up to date.
  explicit Database(fs::path db_path, Clock clock = {});

  // Where an installation keeps it.
  static fs::path default_path(const fs::path& root) { return root / "data" / "tesmar.db"; }

  const fs::path& db_path() const { return db_path_; }
  fs::path images_dir() const { return db_path_.parent_path() / "products"; }
  const Clock& clock() const { return clock_; }

  // The store's one lock. It guards all work on the file, and the in-memory state that must
  // change together with it.
  [[nodiscard]] std::unique_lock<std::recursive_mutex> lock() { return std::unique_lock(mutex_); }

  // How many timing samples this object last left, and the row ids at both ends then, so that a
  // call at their cap need not count them all again. Under the lock; only timing_samples.cpp uses
  // it.
  struct SampleTally {
    std::optional<int64_t> rows;  // nothing until counted
    std::optional<int64_t> first_rowid;
    std::optional<int64_t> last_rowid;
    bool operator==(const SampleTally&) const = default;
  };
  SampleTally sample_tally;

 private:
  const fs::path db_path_;
  const Clock clock_;
  std::recursive_mutex mutex_;
};

// One store call: the lock, a fresh connection and a transaction that is rolled back unless
// committed. Opening one costs about a millisecond, so never open one for each row.
class Session : private std::unique_lock<std::recursive_mutex>, public Connection {
 public:
  explicit Session(Database& db);

  // The last write of the call.
  void commit() { transaction_.commit(); }

 private:
  Transaction transaction_;
};

}  // namespace tesmar::store
