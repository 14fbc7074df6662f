#include "support/scripted_host.h"

#include "base/text.h"
#include "support/checkout.h"

namespace tesmar::test {

ScriptedHost::ScriptedHost(fs::path app_folder) : folder_(std::move(app_folder)) {
  make_folders(folder_);
  write_atomically(folder_ / "KavriHost.exe",
                   read_file(checkout_file("tests/support/scripted_host.py")),
                   fs::perms::owner_all);
}

void ScriptedHost::on(std::string_view command, const Json& behaviour) const {
  JsonObject script = read_json_object(folder_ / "host-script.json");
  script.set(command, behaviour);
  write_atomically(folder_ / "host-script.json", dump_json(script));
}

void ScriptedHost::release(const std::string& name) const {
  File::create(folder_ / name);
}

JsonArray ScriptedHost::commands() const {
  JsonArray all;
  const std::string notes = try_read_file(folder_ / "host-commands.jsonl").value_or("");
  for (const std::string& line : split(notes, "\n")) {
    if (auto command = try_parse_json(line)) all.push_back(std::move(*command));
  }
  return all;
}

}  // namespace tesmar::test
