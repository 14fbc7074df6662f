#include "hub/api/file_routes.h"

#include "hub/file_replies.h"

namespace tesmar::hub {
namespace {

Reply serve_ui(const fs::path& page) {
  if (!path_exists(page)) return refusal(404, "ui missing");
  return static_file(page, "text/html; charset=utf-8", "no-store, must-revalidate");
}

// Only the last component of the path counts, so no request reaches outside the folder.
fs::path requested_file(const fs::path& folder, const Call& call) {
  const std::string_view path = call.request.path();
  return folder / base_name(path.substr(path.rfind('/') + 1));
}

Reply serve_ui_asset(const fs::path& file) {
  if (!is_file(file)) return not_found();
  const std::string type = file.native().ends_with(".css") ? "text/css" : "application/javascript";
  return static_file(file, type + "; charset=utf-8", "no-store");
}

Reply serve_product_image(const fs::path& file) {
  if (!is_file(file)) return not_found();
  const char* type = "image/jpeg";
  if (file.native().ends_with(".png")) type = "image/png";
  if (file.native().ends_with(".webp")) type = "image/webp";
  return static_file(file, type, "max-age=86400");
}

}  // namespace

Routes file_routes(const Paths& paths, const fs::path& images_dir) {
  const auto page = [&](const char* path, const char* name) -> Route {
    return {Method::get, path, Access::local,
            [file = paths.ui_dir() / name](const Call&) { return serve_ui(file); }};
  };
  return {
      page("/", "index.html"),
      page("/index.html", "index.html"),
      page("/qc", "qianchuan.html"),
      page("/qianchuan.html", "qianchuan.html"),
      page("/group", "group.html"),
      page("/styleguide", "styleguide.html"),
      page("/styleguide.html", "styleguide.html"),
      page("/video", "video-player.html"),
      page("/video-player.html", "video-player.html"),
      {Method::get_prefix, "/assets/", Access::local,
       [assets = paths.ui_dir() / "assets"](const Call& call) {
         return serve_ui_asset(requested_file(assets, call));
       }},
      {Method::get_prefix, "/files/products/", Access::local,
       [images_dir](const Call& call) {
         return serve_product_image(requested_file(images_dir, call));
       }},
  };
}

}  // namespace tesmar::hub
