// Signed parameter scripts: a JSON object with `version`, `expires_at`, `sig` and sections of
// fields. A bad field falls back alone to its factory value, a bad document falls back whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/time.h"
#include "scripts/schema.h"

namespace tesmar::scripts {

// A field is named "section.field".
struct LoadReport {
  std::string source = "factory";         // or "script"
  std::string reason = "no_script_file";  // why the document was refused, else ""
  std::vector<std::string> rejected;      // the fields whose value was not fit
  JsonObject fields;                      // the source of every field of an accepted document
  std::string version = "factory";

  bool accepted() const { return source == "script"; }
  JsonObject json() const;
};

struct Script {
  JsonObject values;  // values[section][field], for every field of the schema
  LoadReport report;
};

JsonObject factory_values(const Schema& schema);

// What the signature covers: all but `sig`, whatever the file's spacing and order.
std::string signed_bytes(JsonObject document);

// Throws a "TypeError" when a section of a genuine document is no object.
Script load(const Schema& schema, const fs::path& script_path, std::string_view pubkey_hex,
            double now);
// Never throws: the factory values then come with the reason "loader_exception".
Script load_or_factory(const Schema& schema, const fs::path& script_path,
                       std::string_view pubkey_hex, double now);

constexpr Seconds FETCH_TIMEOUT{5};

// The document that a script service offers, not yet verified. Nothing on any failure.
std::optional<JsonObject> fetch_script(const std::string& url, Seconds timeout = FETCH_TIMEOUT);

}  // namespace tesmar::scripts
