#include "platform/http.h"

#include <strings.h>

namespace tesmar {

const std::string* find_header(const Headers& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) {
      return &value;
    }
  }
  return nullptr;
}

std::string header_value(const Headers& headers, std::string_view name) {
  const std::string* value = find_header(headers, name);
  return value ? *value : "";
}

}  // namespace tesmar
