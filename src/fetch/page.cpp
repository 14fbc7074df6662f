#include "fetch/page.h"

#include <fmt/format.h>

#include "base/text.h"
#include "fetch/constants.h"

namespace tesmar::fetch {
namespace {

constexpr std::string_view HTML =
#include "page.html.inc"
    ;

}  // namespace

std::string page_html() {
  std::string options;
  for (const std::string_view slot : SLOTS) {
    options += fmt::format(R"(<option value="{0}">{0}</option>)", slot);
  }
  return replace_all(HTML, "__SLOT_OPTIONS__", options);
}

}  // namespace tesmar::fetch
