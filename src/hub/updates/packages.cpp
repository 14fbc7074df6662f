#include "hub/updates/packages.h"

#include <algorithm>
#include <map>

#include "base/loose.h"
#include "base/number.h"
#include "base/result.h"
#include "base/text.h"

namespace tesmar::hub {
namespace {

constexpr const char* FULL = "full";
constexpr const char* DELTA = "delta";
constexpr size_t MAX_DELTAS = 20;

// What stands between the prefix and ".zip", or "".
std::string_view middle(std::string_view name, std::string_view prefix) {
  constexpr std::string_view ZIP = ".zip";
  if (!name.starts_with(prefix) || !name.ends_with(ZIP)) return {};
  return name.substr(prefix.size(), name.size() - prefix.size() - ZIP.size());
}

Chain follow_deltas(const std::vector<Package>& packages, const std::string& mine) {
  std::map<std::string_view, const Package*> by_base;
  for (const Package& package : packages) {
    if (package.type == DELTA) by_base[package.base] = &package;
  }
  Chain chain{.reached = mine};
  while (chain.packages.size() < MAX_DELTAS) {
    const auto next = by_base.find(chain.reached);
    if (next == by_base.end() || next->second->version == chain.reached) break;
    chain.packages.push_back(*next->second);
    chain.reached = next->second->version;
  }
  return chain;
}

const Package* newest_full(const std::vector<Package>& packages) {
  const Package* newest = nullptr;
  for (const Package& package : packages) {
    if (package.type != FULL) continue;
    if (!newest || !is_newer(newest->version, package.version)) newest = &package;
  }
  return newest;
}

}  // namespace

std::vector<int64_t> ver_key(std::string_view version) {
  std::vector<int64_t> key;
  for (const std::string& part : split(version, ".")) key.push_back(parse_int(part).value_or(0));
  return key;
}

std::optional<Package> Package::from_name(const std::string& name) {
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return std::nullopt;
  if (const std::string_view version = middle(name, "tesmar-full-"); !version.empty()) {
    return Package{.name = name, .type = FULL, .version = std::string(version)};
  }
  const std::string_view step = middle(name, "tesmar-delta-");
  if (after(step, "-to-").empty()) return std::nullopt;
  return Package{.name = name,
                 .type = DELTA,
                 .base = std::string(before(step, "-to-")),
                 .version = std::string(after(step, "-to-"))};
}

Package Package::from_json(const Json& entry) {
  return {.name = text_or_empty(entry["name"]),
          .size = entry["size"].is_int() ? to_int(entry["size"]) : std::nullopt,
          .type = text_or_empty(entry["type"]),
          .base = text_or_empty(entry["base"]),
          .version = text_or_empty(entry["version"])};
}

JsonObject Package::json() const {
  return {{"name", name}, {"size", size}, {"type", type}, {"base", base}, {"version", version}};
}

JsonObject Listing::json() const {
  if (!error.empty()) return json_error(error);
  JsonArray entries;
  for (const Package& package : packages) entries.emplace_back(package.json());
  return {{"ok", true}, {"latest", latest}, {"packages", std::move(entries)}};
}

Listing scan_release_dir(const fs::path& folder) {
  if (!is_folder(folder)) {
    // Peers read this, so it does not say where the suite is installed.
    return {.error = "发布目录不存在：" + folder.filename().string() +
                     R"(（组长需把官方包放 dist\updates\）)"};
  }
  Listing listing{.latest = text_or_empty(read_json_object(folder / RELEASE_MANIFEST)["version"])};
  for (const fs::path& file : list_folder(folder)) {
    std::optional<Package> package = Package::from_name(file.filename());
    if (!package || !is_file(file)) continue;
    package->size = file_facts(file).size;
    listing.packages.push_back(std::move(*package));
  }
  std::ranges::stable_sort(listing.packages, {},
                           [](const Package& package) { return to_lower(package.name); });
  return listing;
}

std::vector<std::string> Chain::names() const {
  std::vector<std::string> list;
  list.reserve(packages.size());
  for (const Package& package : packages) list.push_back(package.name);
  return list;
}

Chain update_pick_chain(const std::vector<Package>& packages, const std::string& mine) {
  Chain deltas = follow_deltas(packages, mine);
  if (!deltas.packages.empty()) return deltas;
  const Package* full = newest_full(packages);
  if (full && is_newer(full->version, mine)) return {{*full}, full->version};
  return {.reached = mine};
}

}  // namespace tesmar::hub
