/*
 * Measures the hub's HTTP interface as its tables grow: storing captured pages, listing the pool,
 * checking ids, and reading or adding rows in large tables. Each figure sets a request against
 * either bare SQL for the same data or the same request to a hub with few rows. add_products() and
 * fill_tables() fill the stores by SQL before any timing, and Page supplies captures that are new
 * to the store. The checks inside the timed work make a run fail when a reply is not the expected
 * one.
 */
#include <array>

#include "base/digest.h"
#include "base/gzip.h"
#include "base/text.h"
#include "bench.h"
#include "support/test_hub.h"

namespace tesmar::bench {
namespace {

constexpr int PRODUCTS = 50;
constexpr int VIDEOS = 5;
// Both the number of pages made and the number of rounds, because every round of a capture uses up
// one page.
constexpr int ROUNDS = 31;

// "n(i)" counting from 1, for the statement that follows.
std::string numbers(int count) {
  return fmt::format("WITH RECURSIVE n(i) AS (VALUES (1) UNION ALL SELECT i+1 FROM n WHERE i<{}) ",
                     count);
}

// Spread over the whole key range, as real ids are.
std::string scattered_id(int64_t number) {
  // The modulus is prime, so different numbers below it give different ids. Number 1 gives
  // 3700000002654435761, while number 2 wraps round to 3700000001013904231. add_products() repeats
  // this formula in SQL, and the two must stay equal for pool_reads to find its ids. The product
  // overflows for numbers above about 3.4 billion.
  return std::to_string(3'700'000'000'000'000'000 + number * 2'654'435'761 % 4'294'967'291);
}

// Expects a store without products, since the later statements select from the whole products
// table. Each numbers() prefix serves only the one statement after it, so the videos need their
// own. Rows go into pool_videos only when `status` is "pooled", and every second one of them is
// marked 完成. The factor 7919 shuffles the pool times, so that a list ordered by them is not
// already in insertion order.
void add_products(store::Database& db, int products, int videos_each, const char* status) {
  test::run_sql(db, numbers(products) +
                        fmt::format(R"(
      INSERT INTO products(product_id, title, price_range, image_url, shop_name, status,
                           pool_added_at, batch_date, created_at, updated_at)
      SELECT 3700000000000000000 + i * 2654435761 % 4294967291, '折叠收纳箱加厚大号家用' || i,
             '¥29.9-49.9', 'https://images.invalid/' || hex(randomblob(24)), '示例家居店', '{}',
             datetime(1741000000 + i * 7919 % 100000, 'unixepoch'), '2025-03-10', '', '' FROM n;
      INSERT INTO product_meta(product_id, source_url, breakeven_roi)
      SELECT product_id, 'https://supplier.invalid/' || rowid, 1.8 FROM products;)",
                                    status) +
                        numbers(videos_each) + R"(
      INSERT INTO videos(video_id, product_id, title, batch_date, added_at)
      SELECT product_id || i, product_id, '三秒折好的收纳箱', '2025-03-10', '' FROM products, n;
      INSERT INTO pool_videos(video_id, product_id, title, added_at, kavri_status)
      SELECT video_id, product_id, v.title, '', IIF(v.rowid % 2, '完成', '')
      FROM videos v JOIN products USING (product_id) WHERE status='pooled')");
}

// A page of products that no earlier page has shown.
struct Page {
  // Holds the same data twice, as rows for store_bare() and as the JSON report for the hub. The
  // random addresses and names keep gzip from folding the page into almost nothing.
  explicit Page(int number) {
    const auto address = [] { return "https://images.invalid/" + random_hex(48); };
    for (int p = 0; p < PRODUCTS; ++p) {
      // Starts at a million, far above the 50,000 products that add_products() puts into the large
      // store, so a page never meets an id that is already there.
      const std::string id = scattered_id(1'000'000 + number * PRODUCTS + p);
      JsonArray videos;
      for (int v = 0; v < VIDEOS; ++v) {
        videos.emplace_back(JsonObject{{"video_id", id + std::to_string(v)},
                                       {"video_name", "三秒折好的收纳箱 " + random_hex(8)},
                                       {"video_img", address()},
                                       {"video_play_url", address()},
                                       {"author_name", "示例达人"},
                                       {"publish_time", 1741000000 + v}});
      }
      const JsonObject info{{"id", id},
                            {"name", "折叠收纳箱加厚大号家用 " + random_hex(8)},
                            {"image_url", address()},
                            {"price_range", "¥29.9-49.9"}};
      rows.emplace_back(JsonObject{{"product_info", info}, {"video_list", videos}});
    }
    report = dump_json(
        JsonObject{{"url", "https://h/compass_api/shop/product/product_rank/video_bring_good"},
                   {"body", JsonObject{{"data", JsonObject{{"data_result", rows}}}}}});
  }

  JsonArray rows;
  std::string report;
};

// The least that storing a page can take: hash it, pack it, then insert 50 products, 250 videos
// and one log row in a single commit.
void store_bare(store::Database& db, const Page& page) {
  require(!sha256_hex(page.report).empty() && !gzip(page.report).empty(), "the page is packed");
  const char* now = "2025-03-10 12:00:00";
  store::Session sql(db);
  for (const Json& row : page.rows) {
    const Json& info = row["product_info"];
    sql.execute(R"(INSERT INTO products(product_id, title, image_url, price_range, batch_date,
                                        created_at, updated_at) VALUES (?,?,?,?,'2025-03-10',?,?))",
                info["id"], info["name"], info["image_url"], info["price_range"], now, now);
    for (const Json& video : row["video_list"].items()) {
      sql.execute(R"(INSERT INTO videos(video_id, product_id, title, cover_url, play_url, author,
                                        published_at, batch_date, added_at)
                     VALUES (?,?,?,?,?,?,?,'2025-03-10',?))",
                  video["video_id"], info["id"], video["video_name"], video["video_img"],
                  video["video_play_url"], video["author_name"], now, now);
    }
  }
  sql.execute("INSERT INTO ingest_log(endpoint, body_hash, created_at) VALUES ('e', 'h', ?)", now);
  sql.commit();
}

Work posting(const test::TestHub& hub, const std::vector<Page>& pages) {
  // The counter belongs to this one work, so two hubs can be sent the same pages in the same
  // order. at() throws if there are more rounds than pages. Hub and pages are held by reference
  // and must outlive the work.
  return [&, next = size_t{0}]() mutable {
    const test::Answer answer = hub.client.post_bytes("/ingest", pages.at(next++).report);
    // 250 is PRODUCTS * VIDEOS. It also shows that the page was new to this hub.
    require(contains(answer.body, R"("videosAdded": 250)"), "the page is stored");
  };
}

// Rows are fetched as next() is called, so a query that nobody steps through would make the
// baseline look cheaper than it is.
void step_through(Rows rows) {
  while (rows.next()) continue;
}

// The size of a reply. It is read into one buffer, so that the figure is the hub's and not that of
// a client which collects it.
size_t reply_size(const test::TestHub& suite, std::string_view method_and_path,
                  std::string_view body = "") {
  Socket socket = Socket::connect({"127.0.0.1", suite.hub.port()}, Seconds(30));
  // HTTP/1.0 without keep-alive has the server close the connection after its reply, and that
  // close is what ends the read loop. The size therefore includes the headers.
  socket.write(fmt::format("{} HTTP/1.0\r\nContent-Length: {}\r\n\r\n{}", method_and_path,
                           body.size(), body));
  std::array<char, 65536> buffer;
  size_t size = 0;
  while (const size_t piece = socket.read_some(buffer.data(), buffer.size())) size += piece;
  return size;
}

BENCHMARK(capture) {
  std::vector<Page> pages;
  for (int number = 0; number < ROUNDS; ++number) pages.emplace_back(number);

  const test::TestHub hub;
  test::TestStore bare;
  report_cost(
      "Capture of 50 products × 5 videos", posting(hub, pages), "floor",
      [&, next = size_t{0}]() mutable { store_bare(bare.db, pages.at(next++)); }, at_most(2),
      ROUNDS);

  // A new hub, because the first one already holds these pages and would not add their videos
  // again.
  const test::TestHub empty;
  test::TestHub large;
  add_products(large.hub.db, 50'000, VIDEOS, "staging");
  report_cost("The same into 50,000 products", posting(large, pages), "empty store",
              posting(empty, pages), at_most(2), ROUNDS);
}

BENCHMARK(pool_reads) {
  test::TestHub suite;
  add_products(suite.hub.db, 2000, 30, "pooled");
  report_cost(
      "Pool list, 2,000 products × 30 videos",
      [&] { require(reply_size(suite, "GET /api/pool/list") > 500'000, "all are listed"); },
      "bare SQL",
      [&] {
        // Left without its closing bracket on purpose, so that each use can either close it or add
        // a condition first. The query counts four times for each product.
        const std::string count =
            "(SELECT COUNT(*) FROM pool_videos v WHERE v.product_id=p.product_id";
        store::Session sql(suite.hub.db);
        step_through(sql.query(fmt::format(R"(
            SELECT p.product_id, title, price_range, image_url, image_path, shop_name,
                   pool_added_at, detail_url, qrcode_url, {0}), {0} AND kavri_status='完成'),
                   {0} AND kavri_status='处理中'), {0} AND kavri_status='排队中'),
                   source_url, breakeven_roi, note, remote_from
            FROM products p LEFT JOIN product_meta USING (product_id)
            WHERE status='pooled' ORDER BY pool_added_at DESC)",
                                           count)));
      },
      at_most(2));

  std::vector<std::string> ids;
  // Numbers 10, 20 and so on up to 2000, all among the 2,000 products added above.
  for (int i = 1; i <= 200; ++i) ids.push_back(scattered_id(i * 10));
  const std::string request = dump_json(JsonObject{{"ids", ids}});
  require(!contains(suite.client.post_bytes("/api/check", request).body, R"("seen": false)"),
          "all are found");
  report_cost(
      "Check of 200 ids",
      [&] { require(reply_size(suite, "POST /api/check", request) > 20'000, "all are answered"); },
      "bare SQL",
      [&] {
        store::Session sql(suite.hub.db);
        for (const std::string& id : ids) {
          // Joining onto a single constant row gives one row even for an id that is in neither
          // table.
          step_through(sql.query(R"(
              SELECT p.status, p.created_at, m.source_url, m.note, m.breakeven_roi,
                     COALESCE(p.status, (SELECT pending FROM bar_flags WHERE product_id=?1))
              FROM (SELECT 1) LEFT JOIN products p ON p.product_id=?1
                              LEFT JOIN product_meta m ON m.product_id=?1)",
                                 id));
        }
      },
      at_most(2), 101);
}

// Product 1 has 20 unresolved references, however many rows the tables hold.
void fill_tables(store::Database& db, int rows) {
  // The division gives each product twenty references: i from 1 to 20 gives product 1, and 21
  // gives product 2. lid_obs gets 1,000 rows fewer than asked for, so the 31 rounds of 20 samples
  // end at 199,620 and stay below the cap of 200,000.
  test::run_sql(db, numbers(rows) + R"(
      INSERT INTO video_refs(video_ref, product_id, win, fp, title, author, published_at,
                             created_at, updated_at)
      SELECT i, (i + 19) / 20, 'w', hex(randomblob(20)), i, 'a', 't', '', '' FROM n;)" +
                        numbers(rows) + R"(
      INSERT INTO fp_ledger(fp, video_id, title, created_at, updated_at)
      SELECT hex(randomblob(20)), 700000 + i, i, '', '' FROM n;)" +
                        numbers(rows - 1000) + R"(
      INSERT INTO lid_obs SELECT 100000000000 + i, i, 1741000000000 + i, '2025-03-10' FROM n)");
}

BENCHMARK(large_tables) {
  test::TestHub small;
  test::TestHub large;
  fill_tables(small.hub.db, 2000);
  fill_tables(large.hub.db, 200'000);
  const auto pending = [](const test::TestHub& hub) -> Work {
    return [&] {
      // The reply counts ten although twenty references match, so both hubs return equally much
      // and only the table size differs.
      require(hub.client.get("/api/refex/pending?productId=1&win=w").json()["count"] == 10,
              "ten are pending");
    };
  };
  report_cost("Pending references among 200,000", pending(large), "among 2,000", pending(small),
              at_most(2), ROUNDS);

  const JsonObject batch{{"samples", JsonArray(20, R"({"lid": 1, "t": 1, "wall": 2e12})"_json)}};
  const auto sampling = [&](const test::TestHub& hub) -> Work {
    return [&] { require(hub.client.post("/api/lidobs", batch).json()["stored"] == 20, "stored"); };
  };
  report_cost("Timing samples into 199,000", sampling(large), "into 1,000", sampling(small),
              at_most(2), ROUNDS);

  // At the cap every call also drops the oldest samples.
  test::TestHub full;
  test::TestHub few;
  for (auto [hub, rows] : {std::pair{&full.hub.db, 200'000}, std::pair{&few.hub.db, 2000}}) {
    // Fills the table to exactly the cap, so the first batch of 20 already goes past it.
    test::run_sql(*hub, "DELETE FROM lid_obs;" + numbers(rows) + R"(
        INSERT INTO lid_obs SELECT 100000000000 + i, i, 1741000000000 + i, '2025-03-10' FROM n)");
  }
  report_cost("Timing samples at the 200,000 cap", sampling(full), "among 2,000", sampling(few),
              at_most(2), ROUNDS);
}

}  // namespace
}  // namespace tesmar::bench
