/*
 * Answers requests about one downloaded video: streams it, describes it, or opens it on the
 * desktop. Each handler first asks Outputs::find_video_file for the file and, when there is none,
 * stops with the reason that the lookup gives. Only the stream is open to peers; the other two
 * routes are local.
 */
#include "hub/downloads/output_routes.h"

#include "base/text.h"
#include "hub/file_replies.h"
#include "platform/system.h"
#include "siblings/preview_transcode.h"
#include "store/pool/lists.h"

namespace tesmar::hub {
namespace {

namespace previews = siblings::preview_transcode;

Reply serve_video_stream(const Outputs& outputs, const Call& call) {
  const std::string video_id = call.query("vid");
  const auto [file, reason] = outputs.find_video_file(call.query("pid"), video_id);
  if (!file) return refusal(404, reason);
  const std::string proxy = call.query("proxy");
  const bool wants_preview = proxy == "1" || proxy == "true";
  // The lookup above has to succeed even for a preview, so a video whose original is not found
  // gets the 404 whether or not a preview exists. When there is no preview, the original is
  // streamed instead.
  return stream_video(wants_preview ? previews::proxy_path(video_id).value_or(*file) : *file,
                      header_value(call.request.headers, "Range"));
}

JsonObject open_video_file(const Outputs& outputs, const Log& log, const Call& call) {
  const auto [file, reason] = outputs.find_video_file(call.text("productId"), call.text("videoId"));
  if (!file) return json_error(reason);
  // Peers can push files, and the desktop would run some kinds.
  if (!to_lower(file->native()).ends_with(".mp4")) return json_error("产出文件不是 MP4，未打开");
  // The extension was tested on the path with its links resolved, and this same path is opened. A
  // link "a.mp4" that leads to another kind of file is therefore refused, while "A.MP4" passes.
  open_on_desktop(*file);
  log("打开产出文件: {}", file->string());
  return {{"ok", true}, {"file", file->string()}};
}

JsonObject video_info(store::Database& db, const Outputs& outputs, const Paths& paths,
                      const Call& call) {
  const std::string product_id = call.text("productId");
  const std::string video_id = call.text("videoId");
  const std::optional<store::PoolVideo> video = store::pool_video(db, product_id, video_id);
  const std::string note = video ? video->note : "";
  // The note goes out with failures too: it comes from the pool's record, which can exist without
  // a file here. For a video that is not in the pool it is "".
  const auto missing = [&](const std::string& error) -> JsonObject {
    return {{"ok", false}, {"exists", false}, {"error", error}, {"note", note}};
  };

  const auto [file, reason] = outputs.find_video_file(product_id, video_id);
  if (!file) return missing(reason);
  // The file can vanish or become unreadable after the lookup. The reply then has the same shape
  // as for a file that was not found. A std::system_error out of describe() ends here as well.
  try {
    const FileFacts facts = file_facts(*file);
    JsonObject info{{"ok", true},
                    {"exists", true},
                    {"path", file->string()},
                    {"note", note},
                    {"name", file->filename().string()},
                    {"size", facts.size},
                    {"mtime", static_cast<int64_t>(facts.modified)}};
    info.update(previews::describe(*file, paths.app_tools_dir()));
    return info;
  } catch (const std::system_error& error) {
    return missing(std::string("读取文件信息失败：") + error.what());
  }
}

}  // namespace

Routes output_routes(store::Database& db, const Outputs& outputs, const Paths& paths,
                     const Log& log) {
  return {
      {Method::get, "/api/video/stream", Access::peers,
       [&](const Call& call) { return serve_video_stream(outputs, call); }},
      {Method::post, "/api/video/openfile", Access::local,
       [&](const Call& call) { return open_video_file(outputs, log, call); }},
      {Method::post, "/api/video/info", Access::local,
       [&](const Call& call) { return video_info(db, outputs, paths, call); }},
  };
}

}  // namespace tesmar::hub
