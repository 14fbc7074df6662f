#include "fetch/script_feed.h"

#include <fmt/format.h>

#include "base/loose.h"

namespace tesmar::fetch {

ScriptFeed::ScriptFeed(const Paths& paths, const SuiteConfig& config, std::string pubkey_hex,
                       Clock clock)
    : script_path_(paths.script_path()),
      config_(config),
      pubkey_hex_(std::move(pubkey_hex)),
      clock_(std::move(clock)) {}

scripts::LoadReport ScriptFeed::apply_script() {
  maybe_refresh_script();
  const scripts::Script script = load(script_path_);
  auto settings = std::make_shared<const Settings>(script.values);

  const std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
  version_ = script.report.version;
  return script.report;
}

std::shared_ptr<const Settings> ScriptFeed::settings() const {
  const std::lock_guard lock(mutex_);
  return settings_;
}

std::string ScriptFeed::version() const {
  const std::lock_guard lock(mutex_);
  return version_;
}

void ScriptFeed::maybe_refresh_script() const {
  const std::string url = config_.script_url();
  if (url.empty()) return;
  const std::optional<JsonObject> document = scripts::fetch_script(url);
  if (!document) return;
  try {
    AtomicFile file(script_path_);
    file.write(dump_json(*document, {.indent = 1, .non_finite = true}));
    if (load(file.temporary_path()).report.accepted()) file.commit();
  } catch (const std::system_error&) {
    // The stored script stays.
  }
}

scripts::Script ScriptFeed::load(const fs::path& file) const {
  return scripts::load_or_factory(scripts::SCHEMA, file, pubkey_hex_, clock_.now());
}

std::string report_line(const scripts::LoadReport& report) {
  std::string line = fmt::format("剧本 {} source={}", report.version, report.source);
  if (!report.reason.empty()) line += " reason=" + report.reason;
  if (!report.rejected.empty()) line += " rejected=" + to_text(report.rejected);
  return line;
}

}  // namespace tesmar::fetch
