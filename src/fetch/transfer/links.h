#pragma once

#include <string>
#include <string_view>

#include "fetch/settings.h"

namespace tesmar::fetch {

// The work that a source means: a bare id, or its first https link, which is followed until an
// address names a work. Throws Fail, and whatever http_request throws.
std::string extract_work_id(const Settings& settings, std::string_view source);

}  // namespace tesmar::fetch
