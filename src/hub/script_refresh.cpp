#include "hub/script_refresh.h"

namespace tesmar::hub {

void maybe_refresh_qc_script(const siblings::CloudClient& cloud, const fs::path& file) {
  const auto reply = cloud.get("/script/get?name=qc_params");
  if (!reply || reply->status != 200 || !reply->body["script"].is_object()) return;
  try {
    make_folders(file.parent_path());
    write_atomically(file, dump_json(reply->body["script"], {.indent = 1}));
  } catch (const std::system_error&) {
    // The earlier script stays in force.
  }
}

}  // namespace tesmar::hub
