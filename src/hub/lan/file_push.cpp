#include "hub/lan/file_push.h"

#include "base/loose.h"
#include "base/text.h"
#include "store/capture/values.h"
#include "store/pool/product_files.h"
#include "store/replication/peer_files.h"

namespace tesmar::hub {
namespace {

constexpr int64_t MAX_FILE_SIZE = int64_t{2} << 30;
constexpr Seconds FILE_TIMEOUT{300};

std::string file_name_of(const Json& file) {
  return base_name(text_or_empty(file["file_path"]));
}

std::string form_value(std::string_view text) {
  return replace_all(percent_encode(text), "%20", "+");
}

// Anyone on the LAN may push, and the user can open what arrives.
bool is_video_name(const std::string& name) {
  return to_lower(name).ends_with(".mp4") && name.find('\0') == std::string::npos;
}

// Returns the bytes that arrived. The target is touched only when that is all of them.
int64_t receive_body(Request& request, const fs::path& target) {
  AtomicFile file(target);
  int64_t received = 0;
  try {
    request.read_body([&](std::string_view piece) {
      file.write(piece);
      received += std::ssize(piece);
    });
  } catch (const PeerGone&) {
    return received;
  }
  file.commit();
  return received;
}

Reply receive_file(const LanContext& lan, FileInbox& inbox, const Outputs& outputs,
                   const Call& call) {
  const std::string product_id = store::clean_id(call.query("productId"));
  const std::string video_id = call.query("videoId");
  const int64_t size = call.request.content_length;
  if (product_id.empty() || video_id.empty() || call.query("name").empty() || size <= 0 ||
      size > MAX_FILE_SIZE) {
    return refusal(400, "参数缺失或体积超限");
  }
  const std::string name = trim(base_name(call.query("name")));
  if (!is_video_name(name)) return refusal(400, "文件名非法");

  const std::string batch = "推送" + lan.db.clock().format("%Y%m%d-%H%M");
  const fs::path folder =
      fs::absolute(store::pool_product_dir(lan.db, lan.folders, product_id)) / batch;
  make_folders(folder);
  const FileInbox::Claim claim = inbox.claim(lan.db, video_id, folder / name);
  const std::string& path = claim.path().native();
  if (const int64_t received = receive_body(call.request, path); received != size) {
    return refusal(400, fmt::format("传输不完整 {}/{}", received, size));
  }

  const bool placed =
      store::pool_receive_file(lan.db, video_id, path, call.query("verdict"), batch);
  if (placed) outputs.remember_root(folder.parent_path().parent_path());
  lan.log("推送文件接收：{}（{}B）→ {} 回填={}", name, size, path, to_text(placed));
  lan.groups.log_append("push_in_file", {{"peer", siblings::peer_name(call.query("from"))},
                                         {"productId", product_id},
                                         {"videoId", video_id},
                                         {"file", name},
                                         {"size", size},
                                         {"placed", placed}});
  return JsonObject{{"ok", true}, {"placed", placed}, {"file", path}};
}

}  // namespace

FileInbox::Claim::~Claim() {
  const std::lock_guard lock(inbox_.mutex_);
  inbox_.claimed_.erase(path_);
}

FileInbox::Claim FileInbox::claim(store::Database& db, const std::string& video_id,
                                  const fs::path& wanted) {
  const std::lock_guard lock(mutex_);
  const auto is_taken = [&](const fs::path& path) {
    return claimed_.contains(path) ||
           (is_file(path) && store::is_file_of_another_video(db, path.native(), video_id));
  };
  fs::path path = wanted;
  for (int n = 2; is_taken(path); ++n) {
    path.replace_filename(fmt::format("{}_{}.mp4", wanted.stem().native(), n));
  }
  claimed_.insert(path);
  return {*this, path};
}

JsonArray file_links_for(const LanTransport& transport, const std::string& product_id,
                         const JsonArray& files) {
  const std::string stream = transport.own_url("/api/video/stream?pid=" + product_id + "&vid=");
  JsonArray links;
  for (const Json& file : files) {
    const std::string video_id = text_or_empty(file["video_id"]);
    if (video_id.empty() || !truthy(file["file_path"])) continue;
    links.emplace_back(JsonObject{{"productId", product_id},
                                  {"videoId", video_id},
                                  {"verdict", text_or_empty(file["verdict"])},
                                  {"name", file_name_of(file)},
                                  {"url", stream + video_id}});
  }
  return links;
}

bool push_file(const LanContext& lan, const std::string& ip, const std::string& product_id,
               const Json& file) {
  try {
    const std::string path =
        fmt::format("/api/group/push/file?productId={}&videoId={}&name={}&verdict={}",
                    form_value(product_id), form_value(text_or_empty(file["video_id"])),
                    form_value(file_name_of(file)), form_value(text_or_empty(file["verdict"])));
    HttpCall call = lan.transport.call_to(ip, path, FILE_TIMEOUT);
    call.headers = {{"Content-Type", "application/octet-stream"}};
    call.body_file = text_or_empty(file["file_path"]);
    const HttpReply reply = http_request(call);
    return reply.status == 200 && truthy(parse_json(reply.body)["ok"]);
  } catch (const std::exception& error) {
    lan.log.failure(fmt::format("推送文件失败 → {}: ", ip), error);
    return false;
  }
}

Reply handle_push_file(const LanContext& lan, FileInbox& inbox, const Outputs& outputs,
                       const Call& call) {
  try {
    return receive_file(lan, inbox, outputs, call);
  } catch (const std::exception& error) {
    lan.log.failure("推送文件接收失败：", error);
    return refusal(500, describe(error));
  }
}

}  // namespace tesmar::hub
