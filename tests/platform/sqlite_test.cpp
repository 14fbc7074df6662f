/*
 * Runs statements on databases in memory, which live as long as their connection, and checks how
 * values, nested queries and nested transactions behave.
 */
#include "platform/sqlite.h"

#include "support/basics.h"

namespace tesmar {
namespace {

using namespace std::string_literals;

TEST(Sqlite, ValuesComeBackAsTheyWereBound) {
  Connection sql(":memory:");
  // The text holds a zero byte, so its length has to be bound with it. A default view has no data
  // pointer and must still become empty text, not NULL.
  EXPECT_EQ(*sql.object("SELECT ? t, ? empty, ? missing, ? whole, ? real", "a\0b"s,
                        std::string_view(), std::optional<double>(), INT64_MAX, Json(3.0)),
            R"({"t": "a\u0000b", "empty": "", "missing": null, "whole": 9223372036854775807,
                "real": 3.0})"_json.as_object());
  EXPECT_THAT(test::failure_of([&] { sql.execute("SELECT ?, ?", 1); }), HasSubstr("too few"));
}

TEST(Sqlite, OneStatementMayRunInsideItself) {
  Connection sql(":memory:");
  constexpr const char* PAIR = "SELECT ?1 UNION ALL SELECT ?1 + 1";
  std::vector<int64_t> seen;
  // The outer rows 1 and 2 ask the same statement for 10 and 20, whose last rows are 11 and 21. A
  // shared cursor would lose the outer loop's place.
  for (const Row& row : sql.query(PAIR, 1)) {
    seen.push_back(sql.column<int64_t>(PAIR, row.integer(0) * 10).back());
  }
  EXPECT_THAT(seen, ElementsAre(11, 21));
}

TEST(Sqlite, AnInnerTransactionRollsBackAlone) {
  Connection sql(":memory:");
  sql.execute("CREATE TABLE t(n)");
  Transaction outer(sql);
  sql.execute("INSERT INTO t VALUES (1)");
  {
    const Transaction inner(sql);
    sql.execute("INSERT INTO t VALUES (2)");
  }
  outer.commit();
  EXPECT_THAT(sql.column<int64_t>("SELECT n FROM t"), ElementsAre(1));
}

}  // namespace
}  // namespace tesmar
