#include "fetch/transfer/links.h"

#include "base/text.h"
#include "fetch/constants.h"
#include "fetch/fail.h"
#include "fetch/sources.h"
#include "fetch/transfer/follow.h"

namespace tesmar::fetch {
namespace {

// Shared texts run on without a blank, and punctuation at the end belongs to the sentence.
std::optional<std::string> first_link(std::string_view source) {
  static const Regex LINK("https://[!-~]+");
  const auto match = LINK.search(source);
  return match ? std::optional(trim_chars((*match)[0], R"(.,;:!?'")]}>)")) : std::nullopt;
}

}  // namespace

std::string extract_work_id(const Settings& settings, std::string_view source) {
  std::optional<std::string> link = first_link(source);
  if (!link) {
    if (const std::optional<std::string> bare = work_id_in(source)) return *bare;
    throw Fail("未找到链接或作品编号。", "INVALID_INPUT");
  }
  for (int64_t hop = 0; link; ++hop) {
    if (!allowed(settings, *link, settings.page_domains)) {
      throw Fail("只支持 HTTPS 抖音作品链接。", "INVALID_INPUT");
    }
    if (const std::optional<std::string> id = work_id_in(*link)) return *id;
    if (hop == settings.max_redirects) break;
    link = get_or_redirect({.url = *link,
                            .headers = page_headers(UA_MOBILE),
                            .timeout = settings.timeout_parse,
                            .on_head = [](const HttpReply&) { return false; }});
  }
  throw Fail("未能从链接中识别作品编号。", "NO_WORK_ID");
}

}  // namespace tesmar::fetch
