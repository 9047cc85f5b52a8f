// The README cannot drift from the tool: every block of it that shows a command and its output
// (its first line begins with "$ ") is run, and what the commands write is compared with the block.
//
// A block holds one or more commands, each a line "$ COMMAND" followed by the lines it writes. The
// commands of a block run one after the other through /bin/sh in a fresh directory that holds the
// repository's weight.def and examples/ and the files of tests/readme/ (the bad.top and s.res the
// README names), with the built vexa_gl first on PATH. Lines that begin with "vexa_gl: " are what a
// command writes on standard error, the others what it writes on standard output; each stream is
// compared on its own, line by line. A line "..." stands for any number of lines of standard output
// (none too), and a line that ends in "..." for one line that begins with the text before it.
//
// Every ```json block of the README is a report of -report and must fit docs/report.schema.json.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/json_value.h"
#include "tests/schema_check.h"
#include "tests/test_support.h"

namespace {

using vexa_test::Captured;
using vexa_test::TempDir;

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Command {
  size_t line;  // in README.md, from 1
  std::string text;
  std::vector<std::string> out;  // expected standard output, with "..." lines
  std::vector<std::string> err;  // expected standard error
};

struct Block {
  std::string info;  // what follows the opening fence ("sh", "json", "")
  size_t line;       // of its first content line
  std::vector<std::string> lines;
};

std::vector<Block> fenced_blocks(const std::string& markdown) {
  std::vector<Block> blocks;
  const std::vector<std::string> lines = lines_of(markdown);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind("```", 0) != 0) continue;
    Block b{lines[i].substr(3), i + 2, {}};
    for (++i; i < lines.size() && lines[i].rfind("```", 0) != 0; ++i) b.lines.push_back(lines[i]);
    blocks.push_back(b);
  }
  return blocks;
}

// The commands of a block that shows commands and their output; none for any other block.
std::vector<Command> commands_of(const Block& b) {
  std::vector<Command> commands;
  if (b.lines.empty() || b.lines[0].rfind("$ ", 0) != 0) return commands;
  for (size_t i = 0; i < b.lines.size(); ++i) {
    const std::string& line = b.lines[i];
    if (line.rfind("$ ", 0) == 0) {
      commands.push_back({b.line + i, line.substr(2), {}, {}});
    } else if (line.rfind("vexa_gl: ", 0) == 0) {
      commands.back().err.push_back(line);
    } else {
      commands.back().out.push_back(line);
    }
  }
  return commands;
}

bool line_fits(const std::string& pattern, const std::string& line) {
  const std::string elided = "...";
  if (pattern.size() > elided.size() && pattern.compare(pattern.size() - elided.size(), elided.size(), elided) == 0) {
    return line.rfind(pattern.substr(0, pattern.size() - elided.size()), 0) == 0;
  }
  return line == pattern;
}

// Whether `lines` fit `pattern`, whose "..." lines stand for any number of lines.
bool lines_fit(const std::vector<std::string>& pattern, const std::vector<std::string>& lines) {
  // fits[i][j]: pattern lines from i fit lines from j.
  std::vector<std::vector<char>> fits(pattern.size() + 1, std::vector<char>(lines.size() + 1, 0));
  fits[pattern.size()][lines.size()] = 1;
  for (size_t i = pattern.size(); i-- > 0;) {
    for (size_t j = lines.size() + 1; j-- > 0;) {
      if (pattern[i] == "...") {
        fits[i][j] = fits[i + 1][j] || (j < lines.size() && fits[i][j + 1]);
      } else {
        fits[i][j] = j < lines.size() && line_fits(pattern[i], lines[j]) && fits[i + 1][j + 1];
      }
    }
  }
  return fits[0][0];
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A fresh directory with what the README's commands read.
void prepare(const TempDir& dir) {
  namespace fs = std::filesystem;
  const fs::path source = VEXA_SOURCE_DIR;
  fs::copy_file(source / "weight.def", dir.file("weight.def"));
  fs::copy(source / "examples", dir.file("examples"), fs::copy_options::recursive);
  for (const auto& entry : fs::directory_iterator(source / "tests" / "readme")) {
    fs::copy_file(entry.path(), dir.file(entry.path().filename()));
  }
}

Captured run_shell(const std::string& command, const std::string& dir) {
  const std::string tools = std::filesystem::path(VEXA_GL_BINARY).parent_path();
  return vexa_test::run_captured([&] {
    if (chdir(dir.c_str()) != 0) std::_Exit(127);
    const char* path = std::getenv("PATH");
    setenv("PATH", (tools + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    std::_Exit(127);
  });
}

const std::string kReadme = std::string(VEXA_SOURCE_DIR) + "/README.md";

TEST(Readme, EveryCommandWritesWhatItsBlockShows) {
  const std::vector<Block> blocks = fenced_blocks(read_file(kReadme));
  size_t run = 0;
  for (const Block& b : blocks) {
    const std::vector<Command> commands = commands_of(b);
    if (commands.empty()) continue;
    TempDir dir;
    prepare(dir);
    for (const Command& c : commands) {
      SCOPED_TRACE("README.md:" + std::to_string(c.line) + ": $ " + c.text);
      Captured r = run_shell(c.text, dir.path());
      EXPECT_TRUE(lines_fit(c.out, lines_of(r.out)))
          << "the block shows on standard output:\n" << joined(c.out) << "the command wrote:\n" << r.out;
      EXPECT_TRUE(lines_fit(c.err, lines_of(r.err)))
          << "the block shows on standard error:\n" << joined(c.err) << "the command wrote:\n" << r.err;
      ++run;
    }
  }
  // The README shows the quick start's example, the warnings, a formula's files, the partition, the
  // mapping, the annealing, the errors of a topology, the schedules and the report.
  EXPECT_GE(run, 12u) << "fewer commands than the README shows: is the parser of its blocks broken?";
}

TEST(Readme, ElidedLinesStandForAnyLines) {
  EXPECT_TRUE(lines_fit({"a", "...", "d"}, {"a", "b", "c", "d"}));
  EXPECT_TRUE(lines_fit({"a", "...", "d"}, {"a", "d"}));
  EXPECT_TRUE(lines_fit({"Cooley Tukey st:...", "x"}, {"Cooley Tukey st:(DFT_{2}", "x"}));
  EXPECT_FALSE(lines_fit({"a", "...", "d"}, {"a", "b", "c"}));
  EXPECT_FALSE(lines_fit({"a", "d"}, {"a", "b", "d"}));
  EXPECT_FALSE(lines_fit({"Cooley Tukey st:..."}, {"HERE g_expression_st:"}));
  EXPECT_FALSE(lines_fit({}, {"a"}));
}

TEST(Readme, SampleReportsFitTheSchema) {
  const std::string python = vexa_test::python_with_jsonschema();
  size_t samples = 0;
  for (const Block& b : fenced_blocks(read_file(kReadme))) {
    if (b.info != "json") continue;
    SCOPED_TRACE("README.md:" + std::to_string(b.line));
    ++samples;
    bool ok = false;
    vexa_test::Json::parse(joined(b.lines), &ok);
    EXPECT_TRUE(ok) << joined(b.lines);
    if (python.empty()) continue;
    TempDir dir;
    dir.write("sample.json", joined(b.lines));
    EXPECT_EQ(vexa_test::schema_problems(python, dir, dir.file("sample.json")), "");
  }
  EXPECT_GE(samples, 1u);
  SKIP_WITHOUT_JSONSCHEMA(python);
}

}  // namespace
