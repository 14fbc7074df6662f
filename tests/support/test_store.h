#pragma once

#include "store/database.h"
#include "support/basics.h"

namespace tesmar::test {

// Runs statements behind the back of the code under test, to lay out a state.
void run_sql(store::Database& db, const std::string& script);

// The rows of a query as a list of lists, to compare with a literal.
Json select(store::Database& db, std::string_view query);

// Pools products with ids from 3700000000000000000 on, each with metadata and that many videos, of
// which every second is done.
void fill_pool(store::Database& db, int products, int videos_each);

// An empty installation with its store open, as the base of a fixture.
struct TestStore {
  TempDir root;
  FakeClock time;
  store::Database db{store::Database::default_path(root.path()), time.clock()};
};

}  // namespace tesmar::test
