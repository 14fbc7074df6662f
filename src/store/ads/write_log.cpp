/*
 * Appends attempted writes to qc_write_log, and derives from it how many a shop made today and how
 * long ago the last one was. Refused attempts are left out of both.
 */
#include "store/ads/write_log.h"

#include <algorithm>

namespace tesmar::store {
namespace {

constexpr size_t DETAIL_LENGTH = 500;
constexpr int DAILY_QUOTA = 20;

}  // namespace

void qc_write_add(Database& db, const AdWrite& write) {
  Session sql(db);
  sql.execute(R"(
      INSERT INTO qc_write_log(ts,shop_id,ad_id,action,opt_type,result,detail)
      VALUES(?,?,?,?,?,?,?))",
              db.clock().time_text(), write.shop_id, write.ad_id, write.action, write.opt_type,
              write.result, first_chars(write.detail, DETAIL_LENGTH));
  sql.commit();
}

JsonObject qc_write_state(Database& db, std::string_view shop_id) {
  // `ts` is compared as text, so this must have the form that time_text() gives. A write at
  // exactly midnight belongs to the new day.
  const std::string midnight = db.clock().today() + " 00:00:00";
  Session sql(db);
  const auto today = sql.value<int64_t>(
      "SELECT COUNT(*) FROM qc_write_log WHERE shop_id=? AND ts>=? AND result!='refused'", shop_id,
      midnight);
  // Ordered by id, so the row added last is found even if the clock was set back.
  const auto last_text = sql.value<std::string>(
      "SELECT ts FROM qc_write_log WHERE shop_id=? AND result!='refused' ORDER BY id DESC LIMIT 1",
      shop_id);
  const std::optional<double> last = parse_time(last_text.value_or(""));
  // A last write that lies in the future gives 0, which keeps it apart from the -1.
  const double seconds = last ? std::max(db.clock().now() - *last, 0.0) : -1;
  return {
      {"today", today}, {"quota", DAILY_QUOTA}, {"secsSinceLast", static_cast<int64_t>(seconds)}};
}

}  // namespace tesmar::store
