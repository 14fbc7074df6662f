// A request body that the hook captured, as the page sent it.
#pragma once

#include "base/json.h"

namespace tesmar::store {

// An object stays as it is. JSON text is read, and once more if it holds JSON text; a form
// (`name=value&...`) gives its pairs as members, a name given several times the list of its
// values. Text that begins like JSON but is broken tells nothing and reads as null. Anything else
// comes back as it was read: a list, a number, plain text.
Json sent_request(const Json& sent);

}  // namespace tesmar::store
