#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/json.h"

namespace tesmar::test {

// Expects `ours` to give, for each JSON document `v`, the text that the Python expression gives.
// The prelude, Python statements, runs first.
void expect_as_python(const std::string& expression, const std::vector<std::string>& documents,
                      const std::function<std::string(const Json&)>& ours,
                      const std::string& prelude = "");

}  // namespace tesmar::test
