#include "hub/disk_state.h"

#include "base/error.h"
#include "platform/sqlite.h"
#include "support/basics.h"

namespace tesmar::hub {
namespace {

// The store's own refusal when its file may grow no more; it carries no errno.
Error store_full(const fs::path& folder) {
  Connection sql(folder / "small.db");
  sql.execute_script("PRAGMA max_page_count=2; CREATE TABLE t(x)");
  try {
    sql.execute_script("INSERT INTO t VALUES (randomblob(100000))");
  } catch (const Error& error) {
    return error;
  }
  throw std::logic_error("the store took more than it may hold");
}

TEST(DiskState, OnlyAFullOrFailingDiskRaisesTheFlag) {
  const test::TempDir root;
  const std::pair<std::function<void()>, bool> cases[] = {
      {[] { throw std::system_error(ENOSPC, std::generic_category()); }, true},
      {[&] { throw store_full(root.path()); }, true},
      {[] { throw Error("DatabaseError", "Disk I/O error"); }, true},
      {[] { throw std::system_error(EACCES, std::generic_category()); }, false},
      {[] { throw Error("ValueError", "disk"); }, false}};
  for (const auto& [failure, full] : cases) {
    DiskState disk(root.path());
    try {
      failure();
    } catch (const std::exception& error) {
      disk.note_disk_error(error);
      EXPECT_EQ(disk.disk_full(), full) << error.what();
    }
  }
}

}  // namespace
}  // namespace tesmar::hub
