#pragma once

#include <string>

#include "base/files.h"

namespace tesmar::test {

// Installs scripted_host.py, which explains the behaviours, as the host of an app folder.
//
//   host.on("resolve 7000000001", R"({"reply": {"ok": true}})"_json);
class ScriptedHost {
 public:
  explicit ScriptedHost(fs::path app_folder);

  void on(std::string_view command, const Json& behaviour) const;
  // Makes the file that a behaviour waits for.
  void release(const std::string& name) const;
  // What its runs have been sent so far.
  JsonArray commands() const;

 private:
  fs::path folder_;
};

}  // namespace tesmar::test
