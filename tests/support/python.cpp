#include "support/python.h"

#include "base/text.h"
#include "platform/process.h"
#include "support/basics.h"

namespace tesmar::test {
namespace {

// What Python prints for `expression` of each document `v`, one line each.
std::vector<std::string> python_says(const std::string& expression,
                                     const std::vector<std::string>& documents,
                                     const std::string& prelude) {
  const TempDir folder;
  const std::string script =
      "import hashlib, json, sys\n" + prelude +
      "\nfor v in map(json.loads, json.load(open(sys.argv[1]))): print(json.dumps(" + expression +
      "))";
  const fs::path input = folder.write("input.json", dump_json(Json(documents)));
  const Outcome outcome =
      run_process({"/usr/bin/python3", {"-X", "utf8", "-c", script, input}}, Seconds(60));
  EXPECT_TRUE(outcome.succeeded()) << outcome.errors;
  std::vector<std::string> texts;
  for (const std::string& line : split(trim(outcome.output), "\n")) {
    texts.push_back(parse_json(line).as_text());
  }
  return texts;
}

}  // namespace

void expect_as_python(const std::string& expression, const std::vector<std::string>& documents,
                      const std::function<std::string(const Json&)>& ours,
                      const std::string& prelude) {
  const std::vector<std::string> expected = python_says(expression, documents, prelude);
  ASSERT_EQ(expected.size(), documents.size());
  for (size_t i = 0; i < documents.size(); ++i) {
    ASSERT_EQ(ours(parse_json(documents[i])), expected[i]) << expression << " of " << documents[i];
  }
}

}  // namespace tesmar::test
