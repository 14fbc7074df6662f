// Which fields a parameter script may set, and to what.
#pragma once

#include <string>
#include <vector>

#include "base/json.h"

namespace tesmar::scripts {

// Whether a script's value is fit for a field.
using Kind = bool (*)(const Json& candidate);

struct Field {
  std::string section;
  std::string name;
  Kind kind;
  Json factory;
};

using Schema = std::vector<Field>;

namespace kind {

// Every number must be above 0.
bool integer(const Json& candidate);
bool number(const Json& candidate);
bool wh(const Json& candidate);      // [width, height]
bool intmap(const Json& candidate);  // not empty; any names

bool text(const Json& candidate);
bool regex(const Json& candidate);
bool domainlist(const Json& candidate);

}  // namespace kind

bool valid_domain(const Json& candidate);

}  // namespace tesmar::scripts
