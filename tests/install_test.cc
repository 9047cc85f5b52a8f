// The installed tree: cmake --install puts the tool, its man page and the example weight table
// under the prefix, and the installed tool runs on its own weight table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

TEST(Install, PrefixHoldsToolManPageAndWeightTable) {
  vexa_test::TempDir prefix;
  std::string command = "cmake --install '" + std::string(VEXA_BINARY_DIR) + "' --prefix '" + prefix.path() +
                        "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  EXPECT_NE(prefix.read("share/man/man1/vexa_gl.1").find(".TH VEXA_GL 1"), std::string::npos);
  std::string shipped;
  {
    std::ifstream f(std::string(VEXA_SOURCE_DIR) + "/weight.def", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    shipped = ss.str();
  }
  EXPECT_EQ(prefix.read("share/vexa_gl/weight.def"), shipped);

  std::string tool = prefix.file("bin/vexa_gl");
  ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool;
  vexa_test::Captured run = vexa_test::run_captured([&] {
    if (chdir(prefix.path().c_str()) != 0) std::_Exit(127);
    execl(tool.c_str(), tool.c_str(), "-type", "CT", "-size", "8", "-name", "ct8", "-weights",
          "share/vexa_gl/weight.def", static_cast<char*>(nullptr));
    std::_Exit(127);
  });
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(prefix.exists("ct8.gph"));
  EXPECT_TRUE(prefix.exists("ct8.stg"));
}

}  // namespace
