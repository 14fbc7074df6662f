/*
 * Turns the entries of each `statsData.rows` list in a report body into rows keyed by material id.
 * Each entry first yields its numeric figures under canonical names, then text about the video is
 * added to the same `metrics` object. An entry without a numeric id, or with nothing to put in
 * `metrics`, gives no row.
 */
#include "store/ads/parsing/material_rows.h"

#include "base/loose.h"
#include "base/text.h"
#include "store/ads/parsing/metric_names.h"
#include "store/ads/parsing/values.h"
#include "store/ads/parsing/walk.h"
#include "store/ads/words.h"

namespace tesmar::store {
namespace {

constexpr size_t COVER_URL_LENGTH = 300;
constexpr size_t TITLE_LENGTH = 160;
constexpr size_t LABEL_LENGTH = 24;

// An object yields its "value", or "valueStr" when that is null, and a bare value yields itself.
// The result refers into `cell`, so it must not outlive it.
const Json& unwrapped(const Json& cell) {
  if (!cell.is_object()) return cell;
  return cell["value"].is_null() ? cell["valueStr"] : cell["value"];
}

// A falsy value adds no member at all, which matters because `material_row` drops a material whose
// metrics are empty.
void add_text(JsonObject& metrics, std::string_view name, const Json& value, size_t length) {
  if (truthy(value)) metrics.set(name, first_chars(to_text(value), length));
}

void add_video(JsonObject& metrics, const Json& play_info) {
  if (!play_info.is_text()) return;
  // The play info is JSON inside a text. When it does not parse, the null value stands in and
  // nothing below is added.
  const Json video = try_parse_json(play_info.as_text()).value_or(Json());
  add_text(metrics, "video_id", video["VideoId"], AD_ID_LENGTH);
  add_text(metrics, "cover_url", video["CoverImage"]["WebUrl"], COVER_URL_LENGTH);
  if (const Json& duration = video["VideoDuration"]; !duration.is_null()) {
    // A duration that is present but not a number is kept as 0, while a null one is left out.
    const double seconds = qc_num(duration).value_or(0);
    metrics.set("video_duration", seconds == 0 ? Json(0) : Json(seconds));
  }
  add_text(metrics, "video_title", video["Title"], TITLE_LENGTH);
}

JsonObject material_metrics(const Json& material) {
  JsonObject values;
  // Cells are unwrapped before naming, so {"statCost": {"value": 12.5}} ends up as cost 12.5.
  for (const auto& [key, cell] : material["metrics"].members()) values.set(key, unwrapped(cell));
  JsonObject metrics = canonical_metrics(values);

  const Json& dimensions = material["dimensions"];
  add_video(metrics, unwrapped(dimensions["roi2MaterialVideoPlayInfo"]));
  // The status is a code, so here the display text is the one to keep.
  if (const Json& status = dimensions["roi2MaterialStatus"]; status.is_object()) {
    // The order is the reverse of `unwrapped`. The member is set even for an empty text, so a
    // status object alone is enough to keep the row.
    const std::string text = text_or_empty(first_truthy(status["valueStr"], status["value"]));
    metrics.set("material_status", first_chars(text, LABEL_LENGTH));
  }
  add_text(metrics, "upload_time", unwrapped(dimensions["roi2MaterialUploadTime"]), LABEL_LENGTH);
  add_text(metrics, "material_type", unwrapped(dimensions["roi2MaterialVideoType"]), LABEL_LENGTH);
  return metrics;
}

std::optional<AdRow> material_row(const Json& material, const std::string& default_date) {
  const Json& dimensions = material["dimensions"];
  const std::string id = trimmed_text(unwrapped(dimensions["materialId"]));
  if (!is_digits(id)) return std::nullopt;
  JsonObject metrics = material_metrics(material);
  if (metrics.empty()) return std::nullopt;
  const std::string name = text_or_empty(unwrapped(dimensions["roi2MaterialVideoName"]));
  // No date is read from the entry, so the row carries the caller's date and is marked as
  // defaulted.
  return AdRow{.date = default_date,
               .id = first_chars(id, AD_ID_LENGTH),
               .id_kind = IdKind::material,
               .name = first_chars(name, AD_NAME_LENGTH),
               .metrics = std::move(metrics),
               .defaulted = true};
}

}  // namespace

AdRows qc_material_rows(const Json& body, const std::string& default_date) {
  AdRows rows;
  each_object(body, JSON_MAX_DEPTH, [&](const JsonObject& node) {
    const Json& report = node["statsData"]["rows"];
    for (const Json& material : report.items()) {
      if (auto row = material_row(material, default_date)) rows.push_back(std::move(*row));
    }
    // Once an object's rows are read, the walk goes past it, so its contents are not searched for
    // further reports.
    return report.is_array() ? Walk::past : Walk::inside;
  });
  return rows;
}

}  // namespace tesmar::store
