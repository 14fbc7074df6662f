#include "hub/updates/config_sections.h"

#include <algorithm>

#include "base/error.h"
#include "base/result.h"
#include "base/text.h"

namespace tesmar::hub {
namespace {

constexpr std::string_view SELECTORS = "selectors";
constexpr std::string_view ENDPOINTS = "endpoints";
constexpr const char* UNKNOWN_SECTION = "未知配置节（可选：selectors / endpoints）";
constexpr JsonStyle FILE_STYLE{.indent = 2};

JsonObject selectors_default() {
  return {{"rowCandidates", JsonArray{"tr[data-row-key]", "tr[data-product-id]", "tbody tr"}},
          {"defaultShopCol", 3}};
}

std::string check_selectors(const Json& data) {
  if (!data.is_object()) return "selectors 必须是对象";
  const JsonArray& rows = data["rowCandidates"].items();
  const auto is_selector = [](const Json& row) {
    return row.is_text() && !trim(row.as_text()).empty();
  };
  if (rows.empty() || !std::ranges::all_of(rows, is_selector)) {
    return "rowCandidates 必须是非空字符串数组";
  }
  const Json* column = data.members().find("defaultShopCol");
  if (column && !column->is_int() && !column->is_big_int() && !column->is_bool()) {
    return "defaultShopCol 必须是整数";
  }
  return "";
}

std::string check_endpoints(const Json& data) {
  if (data.members().empty()) return "endpoints 必须是非空对象";
  for (const auto& [name, path] : data.members()) {
    if (trim(name).empty() || !path.is_text() || !path.as_text().starts_with('/')) {
      return "端点项非法：" + name + "（值必须以 / 开头）";
    }
  }
  return "";
}

}  // namespace

std::string config_validate(std::string_view section, const Json& data) {
  if (section == SELECTORS) return check_selectors(data);
  if (section == ENDPOINTS) return check_endpoints(data);
  return UNKNOWN_SECTION;
}

JsonObject ConfigSections::config_section_get(std::string_view section) const {
  const auto answer = [&](const JsonObject& data, bool is_default) {
    return JsonObject{{"ok", true}, {"section", section}, {"data", data}, {"default", is_default}};
  };
  if (section == SELECTORS) {
    const Json stored = config_.read_app_config().take(SELECTORS);
    return stored.is_object() ? answer(stored.members(), false) : answer(selectors_default(), true);
  }
  if (section == ENDPOINTS) {
    return answer(endpoints_.endpoints(), !path_exists(paths_.endpoints_json()));
  }
  return json_error(UNKNOWN_SECTION);
}

JsonObject ConfigSections::config_receive(std::string_view section, const Json& data) const {
  const std::string complaint = config_validate(section, data);
  if (!complaint.empty()) return json_error(complaint);

  const auto stored = [&](const char* note) {
    return JsonObject{{"ok", true}, {"section", section}, {"note", note}};
  };
  try {
    make_folders(paths_.config_dir());
    if (section == SELECTORS) {
      config_.rewrite([&](JsonObject& document) { document.set(SELECTORS, data); }, FILE_STYLE);
      return stored("选品条选择器已更新（罗盘页 ≤15s 热生效/刷新即用新配置）");
    }
    write_atomically(paths_.endpoints_json(), dump_json(data, FILE_STYLE));
    return stored("端点白名单已更新（下一条旁听上报即按新表识别）");
  } catch (const std::exception& error) {
    return json_error("写盘失败：" + describe(error));
  }
}

}  // namespace tesmar::hub
