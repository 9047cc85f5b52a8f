// The installed tree: cmake --install puts the tool, its man page, the example weight table, the
// examples and the licence under the prefix, and the installed tool runs on its own weight table;
// --strip and the Debian package install it stripped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace {

// Installs into a fresh temporary prefix, so whatever the checks find there was put there by this
// install or by the run at the end.
TEST(Install, PrefixHoldsToolManPageAndWeightTable) {
  vexa_test::TempDir prefix;
  std::string command = "cmake --install '" + std::string(VEXA_BINARY_DIR) + "' --prefix '" + prefix.path() +
                        "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  EXPECT_NE(prefix.read("share/man/man1/vexa_gl.1").find(".TH VEXA_GL 1"), std::string::npos);
  std::string shipped;
  {
    // Binary mode on the source copy lets the comparison below be byte for byte.
    std::ifstream f(std::string(VEXA_SOURCE_DIR) + "/weight.def", std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    shipped = ss.str();
  }
  EXPECT_EQ(prefix.read("share/vexa_gl/weight.def"), shipped);
  for (const char* example : {"mesh_2x2.top", "ring_8.top", "torus_4x4.top", "two_boards.top", "one_unit_each.res",
                              "mixed_elements.res"}) {
    EXPECT_TRUE(prefix.exists(std::string("share/vexa_gl/examples/") + example)) << example;
  }
  EXPECT_NE(prefix.read("share/doc/vexa_gl/LICENSE").find("MIT License"), std::string::npos);

  std::string tool = prefix.file("bin/vexa_gl");
  // Checked before the run, so that a missing or non-executable tool is reported as such and not
  // as a bare status 127.
  ASSERT_EQ(access(tool.c_str(), X_OK), 0) << tool;
  vexa_test::Captured run = vexa_test::run_captured([&] {
    // From the prefix the relative weight path below resolves, and the output files land where the
    // last checks look for them.
    if (chdir(prefix.path().c_str()) != 0) std::_Exit(127);
    execl(tool.c_str(), tool.c_str(), "-type", "CT", "-size", "8", "-name", "ct8", "-weights",
          "share/vexa_gl/weight.def", static_cast<char*>(nullptr));
    // execl returns only on failure, so this is reached just when the tool could not be started.
    std::_Exit(127);
  });
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(prefix.exists("ct8.gph"));
  EXPECT_TRUE(prefix.exists("ct8.stg"));
}

// Whether `binary` still has its symbol table.
bool has_symbols(const std::string& binary) {
  // The status of a pipe is that of its last command, so grep decides: 0 when a .symtab section is
  // listed. A file readelf cannot read gives false too.
  return std::system(("readelf -S '" + binary + "' 2>/dev/null | grep -q '\\.symtab'").c_str()) == 0;
}

TEST(Install, StripLeavesNoSymbols) {
  // Without readelf has_symbols answers false for every file, so the test is skipped before it
  // installs anything.
  if (std::system("command -v readelf >/dev/null 2>&1") != 0) GTEST_SKIP() << "no readelf (binutils)";
  vexa_test::TempDir prefix;
  std::string command = "cmake --install '" + std::string(VEXA_BINARY_DIR) + "' --strip --prefix '" + prefix.path() +
                        "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The built tool has to carry symbols, or finding none in the installed copy would say nothing
  // about --strip.
  EXPECT_TRUE(has_symbols(VEXA_GL_BINARY));
  EXPECT_FALSE(has_symbols(prefix.file("bin/vexa_gl")));
}

// cpack -G DEB makes a package of the same tree, stripped, that names the libraries it needs; its
// tool, unpacked anywhere, runs on its weight table.
TEST(Install, DebianPackage) {
#if defined(__SANITIZE_ADDRESS__)
  // GTEST_SKIP returns from the test, so in such a build nothing after it runs.
  GTEST_SKIP() << "a sanitizer build is packed in minutes and shipped by no one";
#endif
  if (std::system("command -v cpack >/dev/null 2>&1 && command -v dpkg-deb >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "no cpack or dpkg-deb here";
  }
  vexa_test::TempDir out;
  // The log goes into the temporary folder, so the assertions below can print it when packing
  // fails.
  std::string command = "cpack -G DEB --config '" + std::string(VEXA_BINARY_DIR) + "/CPackConfig.cmake' -B '" +
                        out.path() + "' >'" + out.file("cpack.log") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << out.read("cpack.log");
  // The expected name includes the version and architecture, so a package built under another name
  // fails the next check.
  std::string deb = out.file(std::string("vexa-gl_") + VEXA_EXPECTED_VERSION + "_amd64.deb");
  ASSERT_TRUE(std::filesystem::exists(deb)) << out.read("cpack.log");
  // std::system hands back only a status, so the field is sent to a file and read from there.
  ASSERT_EQ(std::system(("dpkg-deb -f '" + deb + "' Depends >'" + out.file("depends") + "'").c_str()), 0);
  for (const char* library : {"libmetis5", "libscotch-7.0", "libstdc++6"}) {
    EXPECT_NE(out.read("depends").find(library), std::string::npos) << out.read("depends");
  }
  // -x only unpacks the files: nothing is installed on the system and no package script runs.
  ASSERT_EQ(std::system(("dpkg-deb -x '" + deb + "' '" + out.file("root") + "'").c_str()), 0);
  // The package installs under the build's prefix, which the tool names in its messages.
  std::string prefix;
  {
    std::ifstream cache(std::string(VEXA_BINARY_DIR) + "/CMakeCache.txt");
    for (std::string line; std::getline(cache, line);) {
      // Keeps what follows the first equals sign: CMAKE_INSTALL_PREFIX:PATH=/usr/local gives
      // /usr/local.
      if (line.rfind("CMAKE_INSTALL_PREFIX:PATH=", 0) == 0) prefix = line.substr(line.find('=') + 1);
    }
  }
  ASSERT_FALSE(prefix.empty());
  // The prefix is joined as it stands because it brings its own leading slash: root plus
  // /usr/local.
  const std::string root = out.file("root") + prefix;
  for (const char* file : {"/bin/vexa_gl", "/share/vexa_gl/weight.def", "/share/vexa_gl/examples/mesh_2x2.top",
                           "/share/man/man1/vexa_gl.1", "/share/doc/vexa_gl/LICENSE"}) {
    EXPECT_TRUE(std::filesystem::exists(root + file)) << file;
  }
  // Only the symbol check depends on readelf; the run below goes ahead without it.
  if (std::system("command -v readelf >/dev/null 2>&1") == 0) {
    EXPECT_FALSE(has_symbols(root + "/bin/vexa_gl"));
  }
  // An unrelated working folder, with the weight table given by its full path, shows that the
  // unpacked tool does not depend on where it is started.
  vexa_test::TempDir elsewhere;
  vexa_test::Captured run = vexa_test::run_captured([&] {
    if (chdir(elsewhere.path().c_str()) != 0) std::_Exit(127);
    const std::string tool = root + "/bin/vexa_gl", weights = root + "/share/vexa_gl/weight.def";
    execl(tool.c_str(), tool.c_str(), "-type", "CT", "-size", "8", "-name", "x", "-weights", weights.c_str(),
          static_cast<char*>(nullptr));
    std::_Exit(127);
  });
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(elsewhere.exists("x.gph"));
}

}  // namespace
