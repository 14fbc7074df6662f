/*
 * Checks the three steps that lead from a folder of release files to an update: comparing
 * versions, reading packages from file names, and chaining packages from the installed version
 * onwards.
 */
#include "hub/updates/packages.h"

#include "base/text.h"
#include "support/basics.h"

namespace tesmar::hub {
namespace {

TEST(Packages, VersionsCompareByNumber) {
  EXPECT_TRUE(is_newer("1.10", "1.9"));
  EXPECT_TRUE(is_newer("1.2.0", "1.2"));
  // The text splits at the dots into " 3 ", "x", "", "-1" and "01"; parts that are no number count
  // as 0.
  EXPECT_THAT(ver_key(" 3 .x..-1.01"), ElementsAre(3, 0, 0, -1, 1));
}

TEST(Packages, AFolderOffersOnlyWhatIsNamedAsAPackage) {
  const test::TempDir root;
  EXPECT_EQ(scan_release_dir(root / "updates").json()["error"],
            R"(发布目录不存在：updates（组长需把官方包放 dist\updates\）)");
  // The split is at the first -to-, so the version may contain another. A delta may lack its base
  // but not its version, and the last entry creates a folder with a package's name.
  for (const char* name :
       {"tesmar-full-B.zip", "tesmar-full-a.zip", "tesmar-delta-a-to-b-to-c.zip", "readme.zip",
        "tesmar-delta--to-1.zip", "tesmar-full-.zip", "tesmar-delta-1.0.zip", "tesmar-full-1.ZIP",
        "Tesmar-full-1.zip", "tesmar-delta-1-to-.zip", "tesmar-full-2.zip/inside"}) {
    root.write(name, "abc");
  }
  root.write("manifest.json", "\xEF\xBB\xBF{\"version\": 2.5}");
  EXPECT_EQ(scan_release_dir(root.path()).json(), R"({"ok": true, "latest": "2.5", "packages": [
      {"name": "tesmar-delta--to-1.zip", "size": 3, "type": "delta", "base": "", "version": "1"},
      {"name": "tesmar-delta-a-to-b-to-c.zip", "size": 3, "type": "delta", "base": "a",
       "version": "b-to-c"},
      {"name": "tesmar-full-a.zip", "size": 3, "type": "full", "base": "", "version": "a"},
      {"name": "tesmar-full-B.zip", "size": 3, "type": "full", "base": "", "version": "B"}
  ]})"_json);
}

TEST(Packages, DeltasComeBeforeTheNewestFullPackage) {
  struct Case {
    const char* offered;
    size_t steps;
    const char* reached;
  };
  // In the third case the base 1.0.0 is not the text 1.0, so the delta is out; 1.10 and 01.10 tie,
  // and the later one wins. In the last case the two deltas form a circle, which is cut at 20
  // steps; an even count ends back at 1.0.
  for (const Case& given :
       std::initializer_list<Case>{{"delta-1.1-to-1.2 delta-1.0-to-1.1 full-2.0", 2, "1.2"},
                                   {"delta-1.0-to-1.1 delta-1.0-to-1.2", 1, "1.2"},
                                   {"delta-1.0.0-to-3.0 full-1.10 full-01.10 full-1.9", 1, "01.10"},
                                   {"delta-1.0-to-1.0 full-1.0 full-0.9", 0, "1.0"},
                                   {"delta-1.0-to-1.1 delta-1.1-to-1.0", 20, "1.0"}}) {
    std::vector<Package> packages;
    for (const std::string& name : split_words(given.offered)) {
      packages.push_back(Package::from_name("tesmar-" + name + ".zip").value());
    }
    const Chain chain = update_pick_chain(packages, "1.0");
    EXPECT_EQ(chain.packages.size(), given.steps) << given.offered;
    EXPECT_EQ(chain.reached, given.reached) << given.offered;
  }
}

}  // namespace
}  // namespace tesmar::hub
