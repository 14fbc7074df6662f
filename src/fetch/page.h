#pragma once

#include <string>

namespace tesmar::fetch {

// page.html, with the slots filled in.
std::string page_html();

}  // namespace tesmar::fetch
