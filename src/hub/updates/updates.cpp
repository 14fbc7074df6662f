#include "hub/updates/updates.h"

#include "base/error.h"
#include "base/loose.h"
#include "base/number.h"
#include "base/result.h"
#include "base/text.h"
#include "base/url.h"
#include "hub/updates/applier.h"

namespace tesmar::hub {
namespace {

constexpr Seconds LISTING_TIMEOUT{10};
constexpr Seconds DOWNLOAD_PATIENCE{600};

constexpr int64_t MANIFEST_LIMIT = 1 << 20;

// A download that is not what it must be. Its message is for the user.
class Unfit : public Error {
 public:
  explicit Unfit(const std::string& message) : Error("ValueError", message) {}
};

std::optional<int64_t> content_length(const Headers& headers) {
  const std::string* given = find_header(headers, "Content-Length");
  return given && is_ascii_digits(*given) ? parse_int(*given) : std::nullopt;
}

// A body that ends only where the leader closes may have been cut anywhere, so a package is whole
// only at a length that the list or the reply gives. A manifest is small, and as a JSON object it
// shows its own end. The HTTP client itself refuses a body that falls short of its Content-Length.
void download_to(HttpCall call, const fs::path& target, const std::optional<int64_t>& listed,
                 bool manifest) {
  AtomicFile file(target);
  std::optional<int64_t> size = listed;
  const int64_t limit = manifest ? MANIFEST_LIMIT : std::numeric_limits<int64_t>::max();
  int64_t received = 0;
  call.on_head = [&](const HttpReply& head) {
    if (!head.succeeded()) return false;
    const std::optional<int64_t> announced = content_length(head.headers);
    if (size && announced && *announced != *size) {
      throw Unfit(fmt::format("长度不符：清单 {} 字节，应答 {} 字节", *size, *announced));
    }
    size = size ? size : announced;
    if (!size && !manifest) throw Unfit("长度未知：清单无 size，应答无 Content-Length");
    if (size.value_or(0) > limit) throw Unfit(fmt::format("超过 {} 字节", limit));
    return true;
  };
  call.on_data = [&](std::string_view piece) {
    file.write(piece);
    received += std::ssize(piece);
    return received <= size.value_or(limit);
  };
  const HttpReply reply = http_request(call);
  if (!reply.succeeded()) throw Error("HTTPError", fmt::format("HTTP {}", reply.status));
  if (received > size.value_or(limit)) {
    throw Unfit(fmt::format("长度不符：超出应有的 {} 字节", size.value_or(limit)));
  }
  if (size && received != *size) {
    throw Unfit(fmt::format("长度不符：收到 {} 字节，应为 {} 字节", received, *size));
  }
  if (manifest) {
    const std::optional<Json> document = parse_json_file_text(read_file(file.temporary_path()));
    if (!document || !document->is_object()) throw Unfit("不是 JSON 对象");
  }
  file.commit();
}

// Without that file in the release folder, the one in the updates folder was listed.
void copy_released(const Paths& paths, const std::string& name) {
  if (!path_exists(paths.release_dir() / name)) return;
  make_folders(paths.updates_dir());
  AtomicFile copy(paths.updates_dir() / name);
  File::open(paths.release_dir() / name).read_pieces([&](auto piece) { copy.write(piece); });
  copy.commit();
}

// What a fetch left behind when the hub was killed.
void remove_partial_files(const fs::path& folder) {
  for (const fs::path& file : list_folder(folder)) {
    if (file.extension() == ".part") remove_file(file);
  }
}

}  // namespace

Updates::Updates(Paths paths, fs::path interpreter, const Config& config,
                 siblings::GroupStore& groups, const LanTransport& transport, const Log& log)
    : paths_(std::move(paths)),
      interpreter_(std::move(interpreter)),
      config_(config),
      groups_(groups),
      transport_(transport),
      log_(log) {}

std::string Updates::my_version() const {
  // The applier notes what it has installed.
  const Json installed = read_json_file(paths_.updates_dir() / "installed.json");
  return text_or_empty(installed.is_object() ? installed["version"] : config_.app_version());
}

Listing Updates::own_listing() const {
  return scan_release_dir(is_folder(paths_.release_dir()) ? paths_.release_dir()
                                                          : paths_.updates_dir());
}

Listing Updates::leader_listing(const std::string& ip) const {
  const auto body = transport_.group_get(ip, "/api/update/list", LISTING_TIMEOUT);
  if (!body) return {.error = LEADER_UNREACHABLE};
  const Json answer = try_parse_json(*body);
  if (!truthy(answer["ok"])) return {.error = "组长更新源返回异常"};

  Listing listing{.latest = text_or_empty(answer["latest"])};
  for (const Json& entry : answer["packages"].items()) {
    listing.packages.push_back(Package::from_json(entry));
  }
  return listing;
}

Updates::Source Updates::update_source() const {
  const std::vector<siblings::Membership> joined = groups_.memberships_get();
  if (joined.empty()) return {.listing = own_listing()};
  return {joined.front().leader_ip, leader_listing(joined.front().leader_ip)};
}

JsonObject Updates::update_check() const {
  const std::string mine = my_version();
  const Source source = update_source();
  const Listing& listing = source.listing;
  if (!listing.error.empty()) return {{"ok", false}, {"mine", mine}, {"error", listing.error}};

  const Chain chain = mine.empty() ? Chain() : update_pick_chain(listing.packages, mine);
  const bool has_update =
      !listing.latest.empty() && is_newer(listing.latest, mine) && is_newer(chain.reached, mine);
  return {{"ok", true},
          {"mine", mine},
          {"latest", listing.latest},
          {"source", source.kind()},
          {"hasUpdate", has_update},
          {"chain", chain.names()}};
}

JsonObject Updates::update_fetch(bool apply_now) {
  const std::lock_guard lock(fetching_);
  const std::string mine = my_version();
  const Source source = update_source();
  if (!source.listing.error.empty()) return json_error(source.listing.error);
  if (source.listing.packages.empty()) return json_error("更新源无发布包");
  const Chain chain = update_pick_chain(source.listing.packages, mine);
  if (chain.packages.empty()) {
    return json_error("没有可从 " + mine + " 升级的包（无接龙 delta，也无更高版本 full）");
  }

  remove_partial_files(paths_.updates_dir());
  const std::string failure = source.leader_ip ? download_chain(source, chain) : copy_chain(chain);
  if (!failure.empty()) return json_error(failure);
  groups_.log_append("update_fetch", {{"source", source.kind()},
                                      {"peerIp", source.leader_ip.value_or("")},
                                      {"mine", mine},
                                      {"to", chain.reached},
                                      {"packages", join(chain.names(), ",")}});

  const bool applied = apply_now && update_apply_detached(paths_, interpreter_, log_);
  if (apply_now) {
    groups_.log_append("update_apply",
                       {{"mine", mine}, {"to", chain.reached}, {"started", applied}});
  }
  return {{"ok", true},
          {"downloaded", chain.names()},
          {"applied", applied},
          {"message", applied ? "更新程序已启动，宿主将自动重启"
                              : "更新包已就绪：请双击包根 apply-update.cmd 应用"}};
}

std::string Updates::download_chain(const Source& source, const Chain& chain) const {
  const std::string& ip = source.leader_ip.value();
  for (const Package& package : chain.packages) {
    // The leader chose the name, which must not reach installed.json or another folder.
    if (!Package::from_name(package.name)) return "下载失败：" + package.name;
    const std::optional<std::string> unfit = download(ip, package.name, package.size);
    if (unfit) return "下载失败：" + package.name + (unfit->empty() ? "" : "（" + *unfit + "）");
  }
  // The packages are of use without it.
  if (!source.listing.latest.empty()) download(ip, RELEASE_MANIFEST, std::nullopt);
  return "";
}

std::optional<std::string> Updates::download(const std::string& ip, const std::string& name,
                                             std::optional<int64_t> size) const {
  make_folders(paths_.updates_dir());
  const std::string path = "/api/update/download?name=" + percent_encode(name);
  try {
    download_to(transport_.call_to(ip, path, DOWNLOAD_PATIENCE), paths_.updates_dir() / name, size,
                name == RELEASE_MANIFEST);
    return std::nullopt;
  } catch (const std::exception& error) {
    log_.failure(fmt::format("下载更新包失败 {}{}: ", ip, path), error);
    return dynamic_cast<const Unfit*>(&error) ? error.what() : "";
  }
}

std::string Updates::copy_chain(const Chain& chain) const {
  for (const Package& package : chain.packages) {
    try {
      copy_released(paths_, package.name);
    } catch (const std::system_error& error) {
      return fmt::format("复制 {} 失败：{}", package.name, error.what());
    }
  }
  try {
    copy_released(paths_, RELEASE_MANIFEST);
  } catch (const std::system_error&) {
    // The packages are of use without it.
  }
  return "";
}

}  // namespace tesmar::hub
