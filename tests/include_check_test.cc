// The include check of .ci/check-includes: the source tree passes it, and each kind of include that
// runs back up the folder order fails it with the offending line named.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/test_support.h"

namespace {

const std::string kScript = std::string(VEXA_SOURCE_DIR) + "/.ci/check-includes";

vexa_test::Captured check(const std::string& root) {
  return vexa_test::run_captured([&] {
    execl("/bin/bash", "bash", kScript.c_str(), root.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  });
}

TEST(IncludeCheck, SourceTreeIncludesOnlyDownTheFolderOrder) {
  vexa_test::Captured result = check(VEXA_SOURCE_DIR);
  EXPECT_EQ(result.status, 0) << result.out << result.err;
}

// A tree of three folders, low to high, with one unit whose include is the case's.
TEST(IncludeCheck, NamesEveryLineThatRunsBackUp) {
  const struct {
    const char* file;
    const char* include;
    const char* complaint;  // a part of the line the check prints, or null when the include is fine
  } cases[] = {
      {"low/a.cc", "high/b.h", "low/a.cc:3: #include \"high/b.h\": high/ comes after low/"},
      {"mid/a.h", "high/b.h", "mid/a.h:3: #include \"high/b.h\": high/ comes after mid/"},
      {"low/a.cc", "tests/test_support.h", "low/a.cc:3: #include \"tests/test_support.h\": tests/ is not a source folder"},
      {"low/a.cc", "b.h", "low/a.cc:3: #include \"b.h\": include headers by their folder"},
      {"high/a.cc", "low/b.h", nullptr},
      {"mid/a.cc", "mid/b.h", nullptr},
      {"low/a_test.cc", "high/b.h", nullptr},
      {"low/a_test_util.h", "high/b.h", nullptr},
  };
  for (const auto& c : cases) {
    vexa_test::TempDir dir;
    dir.write("CMakeLists.txt", "project(x)\nset(VEXA_DIRS low mid high)\n");
    for (const char* folder : {"low", "mid", "high"}) std::filesystem::create_directory(dir.file(folder));
    dir.write("mid/ok.cc", "#include \"low/b.h\"\n");
    dir.write(c.file, std::string("// a unit\n#include <string>\n#include \"") + c.include + "\"\n");
    vexa_test::Captured result = check(dir.path());
    if (c.complaint == nullptr) {
      EXPECT_EQ(result.status, 0) << c.file << " " << c.include << ": " << result.out << result.err;
    } else {
      EXPECT_EQ(result.status, 1) << c.file << " " << c.include;
      EXPECT_NE(result.out.find(c.complaint), std::string::npos) << result.out;
      EXPECT_EQ(result.out.find("mid/ok.cc"), std::string::npos) << result.out;
    }
  }
}

}  // namespace
