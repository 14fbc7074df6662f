#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/json.h"

namespace tesmar::test {

// Expects `ours` to give, for each JSON document `v`, the text that the Python expression gives.
void expect_as_python(const std::string& expression, const std::vector<std::string>& documents,
                      const std::function<std::string(const Json&)>& ours);

}  // namespace tesmar::test
