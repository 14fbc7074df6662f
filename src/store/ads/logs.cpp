/*
 * Writes diagnostic lines and response samples below one folder, and swallows standard exceptions
 * so that a failed write does not reach the caller. A sample's name is derived from its contents,
 * which is how a body already kept is recognised without reading a file.
 */
#include "store/ads/logs.h"

#include <fmt/format.h>

#include "base/digest.h"
#include "base/loose.h"
#include "base/regex.h"
#include "base/text.h"

namespace tesmar::store {
namespace {

constexpr size_t ENDPOINT_NAME_LENGTH = 80;
constexpr size_t DIGEST_LENGTH = 8;
constexpr size_t SAMPLE_LENGTH = 2'000'000;

std::string body_text(const Json& body, const JsonStyle& style) {
  return body.is_object() || body.is_array() ? dump_json(body, style) : to_text(body);
}

// The digest is taken over sorted keys, so a different order of members makes no second sample. An
// endpoint such as /api/list becomes _api_list, and of a long one the end is kept.
std::string sample_name(std::string_view kind, std::string_view endpoint, const Json& body) {
  static const Regex unsafe(R"([^\p{L}\p{N}_-])");
  return fmt::format("sample-qc-{}-{}-{}.json", kind,
                     last_chars(unsafe.replace_all(endpoint, "_"), ENDPOINT_NAME_LENGTH),
                     md5_hex(body_text(body, {.sort_keys = true})).substr(0, DIGEST_LENGTH));
}

}  // namespace

void AdLogs::dump_qc_sample(std::string_view kind, std::string_view endpoint,
                            const Json& body) const {
  try {
    const fs::path file = folder_ / sample_name(kind, endpoint, body);
    if (path_exists(file)) return;
    make_folders(folder_);
    // A longer sample is cut mid-text and may no longer parse, while its name still stands for the
    // whole body.
    write_atomically(file, first_chars(body_text(body, {.indent = 1}), SAMPLE_LENGTH));
  } catch (const std::exception&) {
    // A diagnostic must not cost the capture.
  }
}

void AdLogs::append(const char* file, std::string_view message) const {
  try {
    // Shop ids and plan names come from the ad pages.
    append_to_file(folder_ / file,
                   fmt::format("{} {}\n", clock_.format("%m-%d %H:%M:%S"), one_line(message)));
  } catch (const std::exception&) {
    // A diagnostic must not cost the capture.
  }
}

}  // namespace tesmar::store
