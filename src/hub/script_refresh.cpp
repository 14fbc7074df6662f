#include "hub/script_refresh.h"

#include "store/ads/script.h"

namespace tesmar::hub {

void maybe_refresh_qc_script(const siblings::CloudClient& cloud, const fs::path& file,
                             std::string_view pubkey_hex, double now, const Log& log) {
  const auto reply = cloud.get("/script/get?name=qc_params");
  if (!reply || reply->status != 200 || !reply->body["script"].is_object()) return;
  try {
    make_folders(file.parent_path());
    AtomicFile fetched(file);
    fetched.write(dump_json(reply->body["script"], {.indent = 1}));
    // Checked as the store will read it, by the store's own loader.
    const scripts::LoadReport report =
        store::load_qc_script(fetched.temporary_path(), pubkey_hex, now).report;
    if (!report.accepted()) {
      log("云端广告剧本未通过校验，保留现有剧本：{}", report.reason);
      return;
    }
    fetched.commit();
  } catch (const std::system_error&) {
    // The stored script stays in force.
  }
}

}  // namespace tesmar::hub
