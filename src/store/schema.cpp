#include "store/schema.h"

#include <array>

#include <fmt/format.h>

#include "base/error.h"

namespace tesmar::store {
namespace {

// Step N is entry N - 1. Stored files have been through these: never edit one, only append.
constexpr std::array MIGRATIONS{
    // 1: captured products, their videos and the user's data
    R"(
      CREATE TABLE IF NOT EXISTS schema_version (
        version INTEGER NOT NULL);
      CREATE TABLE IF NOT EXISTS products (
        product_id TEXT PRIMARY KEY,
        title TEXT NOT NULL DEFAULT '',
        price_range TEXT NOT NULL DEFAULT '',
        image_url TEXT NOT NULL DEFAULT '',
        image_path TEXT NOT NULL DEFAULT '',
        shop_name TEXT NOT NULL DEFAULT '',
        shop_id TEXT NOT NULL DEFAULT '',
        category TEXT NOT NULL DEFAULT '',
        batch_date TEXT NOT NULL,
        status TEXT NOT NULL DEFAULT 'staging',
        pool_added_at TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_products_status ON products(status, batch_date);
      CREATE TABLE IF NOT EXISTS videos (
        video_id TEXT PRIMARY KEY,
        product_id TEXT NOT NULL REFERENCES products(product_id),
        title TEXT NOT NULL DEFAULT '',
        cover_url TEXT NOT NULL DEFAULT '',
        author TEXT NOT NULL DEFAULT '',
        published_at TEXT NOT NULL DEFAULT '',
        play_url TEXT NOT NULL DEFAULT '',
        batch_date TEXT NOT NULL,
        added_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_videos_product ON videos(product_id, added_at);
      CREATE TABLE IF NOT EXISTS categories (
        cate_id TEXT PRIMARY KEY,
        parent_id TEXT NOT NULL DEFAULT '',
        name TEXT NOT NULL DEFAULT '',
        level INTEGER NOT NULL DEFAULT 0,
        batch_date TEXT NOT NULL);
      CREATE TABLE IF NOT EXISTS product_meta (
        product_id TEXT PRIMARY KEY,
        source_url TEXT NOT NULL DEFAULT '',
        note TEXT NOT NULL DEFAULT '',
        roi_price REAL,
        roi_cost REAL,
        roi_ship REAL,
        roi_ins REAL,
        roi_point REAL,
        roi_ret REAL,
        roi_loss REAL,
        breakeven_roi REAL);
      CREATE TABLE IF NOT EXISTS ignore_list (
        product_id TEXT PRIMARY KEY,
        reason TEXT NOT NULL DEFAULT '',
        ignored_at TEXT NOT NULL);
      CREATE TABLE IF NOT EXISTS ingest_log (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        endpoint TEXT NOT NULL,
        body_hash TEXT NOT NULL,
        items_added INTEGER NOT NULL DEFAULT 0,
        created_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_ingest_hash ON ingest_log(endpoint, body_hash);
    )",
    // 2: metadata is stamped, for replication
    R"(
      ALTER TABLE product_meta ADD COLUMN updated_at TEXT NOT NULL DEFAULT '';
    )",
    // 3: pool videos and download jobs
    R"(
      CREATE TABLE IF NOT EXISTS pool_videos (
        video_id TEXT PRIMARY KEY,
        product_id TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        play_url TEXT NOT NULL DEFAULT '',
        added_at TEXT NOT NULL,
        kavri_status TEXT NOT NULL DEFAULT '',
        kavri_batch TEXT NOT NULL DEFAULT '',
        file_path TEXT NOT NULL DEFAULT '',
        verdict TEXT NOT NULL DEFAULT '',
        note TEXT NOT NULL DEFAULT '');
      CREATE INDEX IF NOT EXISTS idx_pool_videos_product ON pool_videos(product_id, added_at);
      CREATE TABLE IF NOT EXISTS kavri_jobs (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        product_id TEXT NOT NULL,
        video_ids TEXT NOT NULL,
        batch_dir TEXT NOT NULL DEFAULT '',
        status TEXT NOT NULL DEFAULT 'issued',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
    )",
    // 4: product links
    R"(
      ALTER TABLE products ADD COLUMN detail_url TEXT NOT NULL DEFAULT '';
      ALTER TABLE products ADD COLUMN qrcode_url TEXT NOT NULL DEFAULT '';
      ALTER TABLE products ADD COLUMN price_bin TEXT NOT NULL DEFAULT '';
    )",
    // 5: links for the products stored so far
    R"(
      UPDATE products
        SET detail_url='https://haohuo.jinritemai.com/ecommerce/trade/detail/index.html?id='
                       || product_id
        WHERE detail_url='' AND product_id!='';
    )",
    // 6: prices for the products stored so far
    R"(
      UPDATE products SET price_range=price_bin
        WHERE (price_range='' OR price_range IS NULL) AND price_bin!='';
    )",
    // 7: ad data
    R"(
      CREATE TABLE IF NOT EXISTS qc_shops (
        shop_id TEXT PRIMARY KEY,
        name TEXT NOT NULL DEFAULT '',
        profile TEXT NOT NULL DEFAULT '',
        added_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
      CREATE TABLE IF NOT EXISTS qc_daily (
        kind TEXT NOT NULL,
        shop_id TEXT NOT NULL,
        stat_date TEXT NOT NULL,
        scope TEXT NOT NULL DEFAULT '',
        scope_id TEXT NOT NULL DEFAULT '',
        scope_name TEXT NOT NULL DEFAULT '',
        cost REAL,
        impressions INTEGER,
        clicks INTEGER,
        conversions INTEGER,
        orders INTEGER,
        gmv REAL,
        roi REAL,
        visitors INTEGER,
        metrics TEXT NOT NULL DEFAULT '{}',
        updated_at TEXT NOT NULL,
        PRIMARY KEY (kind, shop_id, stat_date, scope, scope_id));
      CREATE INDEX IF NOT EXISTS idx_qc_daily_range ON qc_daily(kind, stat_date);
      CREATE TABLE IF NOT EXISTS qc_listen_log (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        source TEXT NOT NULL,
        endpoint TEXT NOT NULL,
        body_hash TEXT NOT NULL,
        rows_added INTEGER NOT NULL DEFAULT 0,
        ok INTEGER NOT NULL DEFAULT 1,
        error TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_qc_listen_hash
        ON qc_listen_log(source, endpoint, body_hash);
    )",
    // 8: variant jobs; unused, but stored files hold them
    R"(
      CREATE TABLE IF NOT EXISTS zediraz_jobs (
        id TEXT PRIMARY KEY,
        product_id TEXT NOT NULL DEFAULT '',
        batch_dir TEXT NOT NULL DEFAULT '',
        mode TEXT NOT NULL DEFAULT 'standard',
        count_per_source INTEGER NOT NULL DEFAULT 1,
        source_count INTEGER NOT NULL DEFAULT 0,
        total_outputs INTEGER NOT NULL DEFAULT 0,
        status TEXT NOT NULL DEFAULT 'queued',
        quality INTEGER NOT NULL DEFAULT 1,
        adapt916 INTEGER NOT NULL DEFAULT 1,
        out_dir TEXT NOT NULL DEFAULT '',
        origin TEXT NOT NULL DEFAULT '',
        error TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_zediraz_jobs_product
        ON zediraz_jobs(product_id, created_at);
      CREATE TABLE IF NOT EXISTS zediraz_sources (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        job_id TEXT NOT NULL,
        source_path TEXT NOT NULL,
        title TEXT NOT NULL DEFAULT '',
        requested INTEGER NOT NULL DEFAULT 0,
        done INTEGER NOT NULL DEFAULT 0,
        failed INTEGER NOT NULL DEFAULT 0,
        status TEXT NOT NULL DEFAULT 'pending',
        error TEXT NOT NULL DEFAULT '',
        updated_at TEXT NOT NULL DEFAULT '');
      CREATE INDEX IF NOT EXISTS idx_zediraz_sources_job ON zediraz_sources(job_id);
    )",
    // 9: plans bound to products
    R"(
      CREATE TABLE IF NOT EXISTS qc_plan_map (
        plan_name TEXT PRIMARY KEY,
        product_id TEXT NOT NULL,
        shop_id TEXT NOT NULL DEFAULT '',
        breakeven_roi REAL,
        status TEXT NOT NULL DEFAULT 'active',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_qc_plan_product ON qc_plan_map(product_id);
    )",
    // 10: videos seen on shop pages
    R"(
      CREATE TABLE IF NOT EXISTS qc_listen_videos (
        video_id TEXT PRIMARY KEY,
        aweme_id TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL,
        image_url TEXT NOT NULL DEFAULT '',
        duration INTEGER,
        product_id TEXT NOT NULL,
        shop_id TEXT NOT NULL DEFAULT '',
        seen_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_qlv_product ON qc_listen_videos(product_id);
    )",
    // 11: whose metadata was applied last
    R"(
      ALTER TABLE product_meta ADD COLUMN remote_from TEXT NOT NULL DEFAULT '';
    )",
    // 12: who pushed a product
    R"(
      ALTER TABLE products ADD COLUMN pool_from_group TEXT NOT NULL DEFAULT '';
    )",
    // 13: the selection bar's marks
    R"(
      CREATE TABLE IF NOT EXISTS bar_flags (
        product_id TEXT PRIMARY KEY,
        pending INTEGER NOT NULL DEFAULT 0,
        updated_at TEXT NOT NULL DEFAULT '');
    )",
    // 14: the age of a pending product
    R"(
      ALTER TABLE products ADD COLUMN pending_added_at TEXT NOT NULL DEFAULT '';
    )",
    // 15: removals from the pool
    R"(
      CREATE TABLE IF NOT EXISTS pool_tombstones (
        product_id TEXT PRIMARY KEY,
        removed_at TEXT NOT NULL,
        removed_by TEXT NOT NULL DEFAULT '');
    )",
    // 16: download progress
    R"(
      ALTER TABLE pool_videos ADD COLUMN kavri_stage TEXT NOT NULL DEFAULT '';
      ALTER TABLE pool_videos ADD COLUMN kavri_percent INTEGER NOT NULL DEFAULT 0;
    )",
    // 17: the recycle bin
    R"(
      CREATE TABLE IF NOT EXISTS deleted_videos (
        video_id TEXT PRIMARY KEY,
        product_id TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',
        deleted_at TEXT NOT NULL,
        deleted_by TEXT NOT NULL DEFAULT '');
    )",
    // 18: account balances
    R"(
      CREATE TABLE IF NOT EXISTS qc_shop_state (
        shop_id TEXT PRIMARY KEY,
        balance REAL,
        updated_at TEXT NOT NULL);
    )",
    // 19: balances were stored 100 times too large
    R"(
      UPDATE qc_shop_state SET balance=balance/100.0 WHERE balance IS NOT NULL;
    )",
    // 20: what a restore needs
    R"(
      ALTER TABLE deleted_videos ADD COLUMN play_url TEXT NOT NULL DEFAULT '';
      ALTER TABLE deleted_videos ADD COLUMN cover TEXT NOT NULL DEFAULT '';
      ALTER TABLE deleted_videos ADD COLUMN file_path TEXT NOT NULL DEFAULT '';
      ALTER TABLE deleted_videos ADD COLUMN kavri_status TEXT NOT NULL DEFAULT '';
    )",
    // 21: a shop's ad account
    R"(
      ALTER TABLE qc_shops ADD COLUMN aavid TEXT NOT NULL DEFAULT '';
    )",
    // 22: automated ad writes
    R"(
      CREATE TABLE IF NOT EXISTS qc_write_log (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        ts TEXT NOT NULL,
        shop_id TEXT NOT NULL,
        ad_id TEXT NOT NULL,
        action TEXT NOT NULL,
        opt_type INTEGER NOT NULL,
        result TEXT NOT NULL,
        detail TEXT NOT NULL DEFAULT '');
    )",
    // 23: a peer's link to a finished file
    R"(
      ALTER TABLE pool_videos ADD COLUMN remote_url TEXT NOT NULL DEFAULT '';
    )",
    // 24: pruned plans
    R"(
      CREATE TABLE IF NOT EXISTS qc_prune_log (
        id INTEGER PRIMARY KEY AUTOINCREMENT,
        ts TEXT NOT NULL,
        shop_id TEXT NOT NULL,
        lane TEXT NOT NULL,
        stat_date TEXT NOT NULL,
        scope_id TEXT NOT NULL,
        scope_name TEXT NOT NULL DEFAULT '');
    )",
    // 25: observations for the daily vote
    R"(
      CREATE TABLE IF NOT EXISTS qc_pkg_obs (
        kind TEXT NOT NULL,
        shop_id TEXT NOT NULL,
        stat_date TEXT NOT NULL,
        scope TEXT NOT NULL,
        scope_id TEXT NOT NULL,
        pkg_at TEXT NOT NULL,
        metrics TEXT NOT NULL DEFAULT '{}',
        PRIMARY KEY (kind, shop_id, stat_date, scope, scope_id, pkg_at));
    )",
    // 26: totals over several days
    R"(
      CREATE TABLE IF NOT EXISTS qc_range (
        kind TEXT NOT NULL,
        shop_id TEXT NOT NULL,
        date_from TEXT NOT NULL,
        date_to TEXT NOT NULL,
        scope TEXT NOT NULL,
        scope_id TEXT NOT NULL,
        scope_name TEXT NOT NULL DEFAULT '',
        cost REAL,
        impressions INTEGER,
        clicks INTEGER,
        conversions INTEGER,
        orders INTEGER,
        gmv REAL,
        roi REAL,
        visitors INTEGER,
        metrics TEXT NOT NULL DEFAULT '{}',
        updated_at TEXT NOT NULL,
        PRIMARY KEY (kind, shop_id, date_from, date_to, scope, scope_id));
      CREATE INDEX IF NOT EXISTS idx_qc_range_lookup
        ON qc_range(kind, shop_id, date_from, date_to);
    )",
    // 27: observations and seals of the range vote
    R"(
      CREATE TABLE IF NOT EXISTS qc_range_obs (
        kind TEXT NOT NULL,
        shop_id TEXT NOT NULL,
        date_from TEXT NOT NULL,
        date_to TEXT NOT NULL,
        scope TEXT NOT NULL,
        scope_id TEXT NOT NULL,
        obs_at TEXT NOT NULL,
        metrics TEXT NOT NULL DEFAULT '{}',
        PRIMARY KEY (kind, shop_id, date_from, date_to, scope, scope_id, obs_at));
      CREATE TABLE IF NOT EXISTS qc_range_seal (
        kind TEXT NOT NULL,
        shop_id TEXT NOT NULL,
        date_from TEXT NOT NULL,
        date_to TEXT NOT NULL,
        scope TEXT NOT NULL,
        scope_id TEXT NOT NULL,
        metrics TEXT NOT NULL DEFAULT '{}',
        sealed_at TEXT NOT NULL,
        PRIMARY KEY (kind, shop_id, date_from, date_to, scope, scope_id));
    )",
    // 28: video references
    R"(
      CREATE TABLE IF NOT EXISTS video_refs (
        video_ref TEXT PRIMARY KEY,
        product_id TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',
        cover TEXT NOT NULL DEFAULT '',
        author TEXT NOT NULL DEFAULT '',
        published_at TEXT NOT NULL DEFAULT '',
        video_id TEXT NOT NULL DEFAULT '',
        play_url TEXT NOT NULL DEFAULT '',
        exchanged_at TEXT NOT NULL DEFAULT '',
        batch_date TEXT NOT NULL DEFAULT '',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_video_refs_product ON video_refs(product_id);
      CREATE INDEX IF NOT EXISTS idx_video_refs_pending ON video_refs(video_id);
    )",
    // 29: capture windows and timing samples
    R"(
      ALTER TABLE video_refs ADD COLUMN win TEXT NOT NULL DEFAULT '';
      CREATE INDEX IF NOT EXISTS idx_video_refs_win ON video_refs(win, product_id);
      CREATE TABLE IF NOT EXISTS lid_obs (
        lid TEXT NOT NULL,
        perf_t REAL NOT NULL,
        wall_ms INTEGER NOT NULL,
        recv_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_lid_obs_recv ON lid_obs(recv_at);
    )",
    // 30: fingerprints
    R"(
      ALTER TABLE video_refs ADD COLUMN fp TEXT NOT NULL DEFAULT '';
      CREATE INDEX IF NOT EXISTS idx_video_refs_fp ON video_refs(fp);
      CREATE TABLE IF NOT EXISTS fp_ledger (
        fp TEXT PRIMARY KEY,
        video_id TEXT NOT NULL DEFAULT '',
        title TEXT NOT NULL DEFAULT '',
        author TEXT NOT NULL DEFAULT '',
        published_at TEXT NOT NULL DEFAULT '',
        cover_token TEXT NOT NULL DEFAULT '',
        source TEXT NOT NULL DEFAULT 'listen',
        created_at TEXT NOT NULL,
        updated_at TEXT NOT NULL);
      CREATE INDEX IF NOT EXISTS idx_fp_ledger_weak ON fp_ledger(title, author, published_at);
    )",
    // 31: fingerprints waiting for the upload
    R"(
      ALTER TABLE fp_ledger ADD COLUMN pushed INTEGER NOT NULL DEFAULT 1;
      CREATE INDEX IF NOT EXISTS idx_fp_ledger_pushed ON fp_ledger(pushed);
    )",
};
static_assert(MIGRATIONS.size() == SCHEMA_VERSION);

// What came after the last step. Stored files and peers go by the version alone, so this is made
// at open and changes nothing they can see.
constexpr const char* LATER_ADDITIONS = R"(
    CREATE INDEX IF NOT EXISTS idx_lid_obs_wall ON lid_obs(wall_ms);
    CREATE INDEX IF NOT EXISTS idx_deleted_videos_product ON deleted_videos(product_id);
    -- when a video last left the bin here, so that older deletions from peers no longer take it
    CREATE TABLE IF NOT EXISTS video_restores (
      video_id TEXT PRIMARY KEY,
      restored_at TEXT NOT NULL);
)";

struct LaterColumn {
  std::string_view table;
  std::string_view name;
  std::string_view declaration;
};
// The same for columns, which SQLite adds only once.
constexpr auto LATER_COLUMNS = std::to_array<LaterColumn>({
    // the ad account whose plan list had a plan; "" before it was kept
    {"qc_daily", "aavid", "TEXT NOT NULL DEFAULT ''"},
});

void add_later_columns(Connection& sql) {
  for (const LaterColumn& column : LATER_COLUMNS) {
    if (sql.exists("SELECT 1 FROM pragma_table_info(?) WHERE name=?", column.table, column.name)) {
      continue;
    }
    // Names of our own, not input.
    sql.execute(fmt::format("ALTER TABLE {} ADD COLUMN {} {}", column.table, column.name,
                            column.declaration));
  }
}

}  // namespace

int64_t stored_version(Connection& sql) {
  // Guessing would run steps again, and not all of them may run twice.
  const std::optional<int64_t> version = sql.value<int64_t>("SELECT version FROM schema_version");
  if (!version || *version < 0) throw Error("DatabaseError", "schema_version holds no version");
  return *version;
}

void migrate(Connection& sql, int64_t target) {
  const bool versioned =
      sql.exists("SELECT name FROM sqlite_master WHERE type='table' AND name='schema_version'");
  for (int64_t done = versioned ? stored_version(sql) : 0; done < target; ++done) {
    Transaction step(sql);
    sql.execute_script(MIGRATIONS.at(done));
    if (sql.execute("UPDATE schema_version SET version=?", done + 1) == 0) {
      sql.execute("INSERT INTO schema_version(version) VALUES (?)", done + 1);
    }
    step.commit();
  }
  if (stored_version(sql) < SCHEMA_VERSION) return;
  Transaction additions(sql);
  sql.execute_script(LATER_ADDITIONS);
  add_later_columns(sql);
  additions.commit();
}

}  // namespace tesmar::store
