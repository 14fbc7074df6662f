// The download app's parameters.
#pragma once

#include "scripts/schema.h"

namespace tesmar::scripts {

// A host under this media domain must also match the pattern `smtcdns` in full.
constexpr std::string_view SIGNED_CDN_DOMAIN = "v.smtcdns.com";

extern const Schema SCHEMA;
// FACTORY[section][field]: the one source of the built-in values.
extern const JsonObject FACTORY;

}  // namespace tesmar::scripts
