// Checking a report file against docs/report.schema.json with Debian's python3-jsonschema, a whole
// implementation of JSON Schema independent of the tool. Without it the tests that need it are
// skipped with a note, unless VEXA_REQUIRE_JSONSCHEMA is set (.ci/run sets it).
#ifndef VEXA_TESTS_SCHEMA_CHECK_H_
#define VEXA_TESTS_SCHEMA_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/test_support.h"

namespace vexa_test {

inline const std::string kReportSchema = std::string(VEXA_SOURCE_DIR) + "/docs/report.schema.json";

/// A Python with jsonschema (Debian's python3-jsonschema goes with /usr/bin/python3), or "".
inline std::string python_with_jsonschema() {
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    std::string probe = std::string(python) + " -c 'import jsonschema' >/dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) return python;
  }
  return "";
}

/// What the validator says of the document at `path`, one error a line ("" when it fits the schema).
/// The schema itself is checked first, against its meta-schema. `dir` holds the validator's script.
inline std::string schema_problems(const std::string& python, const TempDir& dir, const std::string& path) {
  dir.write("validate.py",
            "import json, sys\n"
            "import jsonschema\n"
            "schema = json.load(open(sys.argv[1]))\n"
            "cls = jsonschema.validators.validator_for(schema)\n"
            "cls.check_schema(schema)\n"
            "errors = list(cls(schema).iter_errors(json.load(open(sys.argv[2]))))\n"
            "for e in errors: print(list(e.absolute_path), e.message)\n"
            "sys.exit(1 if errors else 0)\n");
  std::string command = python + " '" + dir.file("validate.py") + "' '" + kReportSchema + "' '" + path + "' 2>&1";
  std::FILE* p = popen(command.c_str(), "r");
  std::string said;
  char buf[512];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) said += buf;
  int status = p == nullptr ? -1 : pclose(p);
  return status == 0 ? "" : said.empty() ? "the validator failed" : said;
}

}  // namespace vexa_test

/// Ends a test that has no validator: a skip with a note, or a failure where one is required.
#define SKIP_WITHOUT_JSONSCHEMA(python)                                                                   \
  if ((python).empty()) {                                                                               \
    if (std::getenv("VEXA_REQUIRE_JSONSCHEMA") != nullptr) FAIL() << "python3-jsonschema is required";   \
    GTEST_SKIP() << "python3-jsonschema is not installed: the report is not checked against its schema"; \
  }

#endif  // VEXA_TESTS_SCHEMA_CHECK_H_
