#include "hub/capture/archive.h"

#include "base/gzip.h"
#include "base/loose.h"

namespace tesmar::hub {
namespace {

JsonObject archive_record(const Capture& capture, const std::string& now) {
  const JsonObject& report = capture.report;
  return {{"ts", now},
          {"source", text_or_empty(report["source"])},
          {"shopId", text_or_empty(report["shopId"])},
          {"endpoint", capture.endpoint},
          {"hash", capture.hash},
          {"url", text_or_empty(report["url"])},
          {"body", report["body"]},
          {"reqBody", report["reqBody"]},
          {"pkgFrom", report["pkgFrom"]},
          {"pkgTo", report["pkgTo"]},
          {"pagePath", report["pagePath"]}};
}

}  // namespace

void Archive::mend() {
  std::call_once(mended_, [this] {
    std::vector<fs::path> files = list_folder(paths_.raw_dir());
    std::erase_if(files,
                  [](const fs::path& file) { return !file.native().ends_with(".jsonl.gz"); });
    try {
      const int64_t dropped = files.empty() ? 0 : drop_torn_member(files.back());
      if (dropped > 0) log_("旁听存档已修复：去掉末尾未写完的 {} 字节", dropped);
    } catch (const std::exception& error) {
      log_.failure("旁听存档检查失败：", error);
    }
  });
}

void Archive::archive_raw(const Capture& capture) {
  mend();
  try {
    const std::string member =
        gzip(dump_json(archive_record(capture, clock_.time_text()), {.compact = true}) + '\n');
    const std::lock_guard lock(mutex_);
    append_to_file(paths_.raw_dir() / clock_.format("raw-%Y%m%d.jsonl.gz"), member);
  } catch (const std::exception& error) {
    log_.failure("旁听存档失败：", error);
  }
}

void Archive::save_fail_sample(const Capture& capture, const Json& error) const {
  const std::string name =
      fmt::format("sample-fail-{}-{}.json", capture.endpoint, clock_.format("%H%M%S"));
  const JsonObject sample{{"error", error}, {"body", capture.body()}};
  try {
    make_folders(paths_.logs_dir());
    write_atomically(paths_.logs_dir() / name, dump_json(sample, {.indent = 1}));
    log_("解析失败样本已存: {}", name);
  } catch (const std::system_error&) {
    // The failure itself has been logged, and the archive has the body.
  }
}

}  // namespace tesmar::hub
