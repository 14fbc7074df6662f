// A request body that the hook captured, as the page sent it.
#pragma once

#include "base/json.h"

namespace tesmar::store {

// An object stays as it is. JSON text is read, and once more if it holds JSON text; a form
// (`name=value&...`) gives its pairs as members, a name given several times the list of its
// values. Anything else comes back as it was read: a list, a number, plain text, and JSON text that
// is broken or deeper than it may be, which tells nothing of what it asks.
Json sent_request(const Json& sent);

}  // namespace tesmar::store
