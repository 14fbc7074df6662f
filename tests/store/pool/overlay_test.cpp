#include "store/pool/overlay.h"

#include "support/test_store.h"

namespace tesmar::store {
namespace {

struct Overlay : testing::Test, test::TestStore {};

TEST_F(Overlay, NoBoundaryAndAZeroOneSeeEveryStoredProduct) {
  test::run_sql(db, R"(
      INSERT INTO products(product_id, batch_date, created_at, updated_at)
      VALUES ('1', '', '2025-03-10 09:00:00', ''))");
  const double stored_at = *parse_time("2025-03-10 09:00:00");
  const std::pair<std::optional<double>, bool> cases[] = {
      {std::nullopt, true}, {0.0, true}, {stored_at, false}, {stored_at + 1, true}};
  for (const auto& [boundary, seen] : cases) {
    EXPECT_EQ(check_states(db, {"1"}, boundary)["1"]["seen"], seen) << boundary.value_or(-1);
  }
}

}  // namespace
}  // namespace tesmar::store
