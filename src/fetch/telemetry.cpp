#include "fetch/telemetry.h"

#include <utility>

#include "base/text.h"
#include "base/url.h"
#include "platform/http_client.h"

namespace tesmar::fetch {
namespace {

constexpr size_t MAX_QUEUED = 200;
constexpr size_t MAX_SEGMENT_CHARS = 48;
constexpr Seconds UPLOAD_TIMEOUT{5};

JsonObject outline(std::string_view url) {
  const UrlParts parts = split_url(url);
  return {{"host", parts.authority.substr(parts.authority.rfind('@') + 1)},
          {"path0", first_chars(before(trim_chars(parts.path, "/"), "/"), MAX_SEGMENT_CHARS)}};
}

}  // namespace

Telemetry::Telemetry(const Paths& paths, const SuiteConfig& config, const ScriptFeed& feed,
                     Clock clock)
    : journal_(paths.logs_dir() / "telemetry.jsonl"),
      config_(config),
      feed_(feed),
      clock_(std::move(clock)) {}

void Telemetry::record(std::string_view kind, const JsonObject& fields, std::string_view url) {
  JsonObject record{{"ts", clock_.format("%Y-%m-%dT%H:%M:%S")}, {"kind", kind}};
  if (!url.empty()) record.update(outline(url));
  record.update(fields);
  try {
    append_to_file(journal_, dump_json(record) + '\n');
    record.set("scriptVer", feed_.version());
    push(std::move(record));
  } catch (const std::system_error&) {
    // What the user cannot find in the journal is not sent either.
  }
}

void Telemetry::push(JsonObject record) {
  const std::lock_guard lock(mutex_);
  if (!std::exchange(started_, true)) uploader_.repeat({}, [this] { upload_next(); });
  if (queue_.size() < MAX_QUEUED) queue_.push_back(std::move(record));
  queued_.notify_one();
}

void Telemetry::upload_next() {
  std::unique_lock lock(mutex_);
  if (!queued_.wait(lock, this_task::stop_token(), [&] { return !queue_.empty(); })) return;
  const Json record = std::move(queue_.front());
  queue_.pop_front();
  lock.unlock();

  const std::string base = config_.api_base();
  if (base.empty()) return;
  HttpCall upload = json_post(base + "/script/telemetry", record, UPLOAD_TIMEOUT);
  upload.use_proxy = true;
  upload.on_head = [](const HttpReply&) { return false; };
  http_request(upload);
}

}  // namespace tesmar::fetch
