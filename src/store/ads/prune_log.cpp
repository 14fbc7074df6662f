#include "store/ads/prune_log.h"

#include "store/ads/words.h"

namespace tesmar::store {
namespace {

constexpr int LISTED_RECORDS = 200;

}  // namespace

void remove_plan_days(Connection& sql, std::string_view shop_id, std::string_view lane,
                      const std::vector<PlanDay>& days, std::string_view now) {
  Transaction removal(sql);
  for (const PlanDay& day : days) {
    sql.execute(R"(
        DELETE FROM qc_daily
        WHERE kind='ad' AND shop_id=? AND stat_date=? AND scope='ad' AND scope_id=?)",
                shop_id, day.date, day.plan_id);
    sql.execute(R"(
        INSERT INTO qc_prune_log(ts,shop_id,lane,stat_date,scope_id,scope_name)
        VALUES(?,?,?,?,?,?))",
                now, shop_id, lane, day.date, day.plan_id, day.plan_name);
  }
  removal.commit();
}

int64_t qc_plan_delete_local(Database& db, std::string_view shop_id, std::string_view ad_id) {
  const std::string plan_id = first_chars(ad_id, AD_ID_LENGTH);
  Session sql(db);
  std::vector<PlanDay> days;
  for (const Row& row : sql.query(R"(
      SELECT stat_date, scope_name FROM qc_daily
      WHERE kind='ad' AND shop_id=? AND scope='ad' AND scope_id=?)",
                                  shop_id, plan_id)) {
    days.push_back({row.text(0), plan_id, row.text(1)});
  }
  remove_plan_days(sql, shop_id, "manual", days, db.clock().time_text());
  sql.commit();
  return std::ssize(days);
}

JsonArray qc_prune_log_list(Database& db) {
  Session sql(db);
  Rows records = sql.query(
      "SELECT ts,shop_id,lane,stat_date,scope_id,scope_name FROM qc_prune_log "
      "ORDER BY id DESC LIMIT ?",
      LISTED_RECORDS);
  return records.objects();
}

}  // namespace tesmar::store
