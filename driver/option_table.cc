/*
 * Ties each option name to the code that stores its value, and words the messages for command-line
 * words that could not be used. The driver declares the rows to the parser in table order, parses,
 * then calls the store function of each option that got a value, again in table order and not in
 * the order the user typed. A problem report refers to an option by its row index, so declaration
 * order and table order must stay the same. For an unknown name, the message adds the nearest
 * table name by edit distance.
 */
#include "driver/option_table.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "util/string_funcs.h"

namespace {

using K = OptionKind;
using L = CommandLine;

// One line per option; a new option is a new line here. The order is the parser's declaration order.
const OptionSpec kOptions[] = {
    {"exp", K::kValue, [](L& c, const char* v) { c.config.expression = v; }},
    {"name", K::kValue, [](L& c, const char* v) { c.config.name = v; }},
    {"top", K::kValue, [](L& c, const char* v) { c.config.topology.topology_file = v; }},
    {"type", K::kValue, [](L& c, const char* v) { c.config.type = v; }},
    {"size", K::kValue, [](L& c, const char* v) { c.size_text = v; }},
    {"d", K::kValue, [](L& c, const char* v) { c.config.trace_level = read_int(v); }},
    // The annealing options are kept as numbers read leniently and as texts that -sa checks strictly.
    {"tm", K::kValue, [](L& c, const char* v) {
       c.config.start_temperature = static_cast<float>(read_double(v));
       c.config.topology.annealing.start_temperature = v;
     }},
    {"cf", K::kValue, [](L& c, const char* v) {
       c.config.cooling_factor = static_cast<float>(read_double(v));
       c.config.topology.annealing.cooling_factor = v;
     }},
    {"tsteps", K::kValue, [](L& c, const char* v) {
       c.config.temperature_steps = read_int(v);
       c.config.topology.annealing.temperature_steps = v;
     }},
    {"stop", K::kValue, [](L& c, const char* v) {
       c.config.stop_steps = read_int(v);
       c.config.topology.annealing.stop_steps = v;
     }},
    {"pert", K::kValue, [](L& c, const char* v) {
       c.config.move_kind = read_int(v);
       c.config.topology.annealing.move_kind = v;
     }},
    {"gadelta", K::kValue, [](L& c, const char* v) { c.config.ga_delta = static_cast<float>(read_double(v)); }},
    {"gaavg", K::kValue, [](L& c, const char* v) { c.config.ga_avg_length = static_cast<short>(read_int(v)); }},
    {"res", K::kValue, [](L& c, const char* v) {
       c.config.resource_file = v;
       // An empty file name looks the same in the configuration as no -res at all; this flag lets
       // the driver end the run for the first case only.
       c.resource_given = true;
     }, "examples/one_unit_each.res"},
    {"glut", K::kFlag, [](L& c, const char*) { c.config.glut = true; }},
    {"sa", K::kFlag, [](L& c, const char*) { c.config.topology.anneal = true; }},
    {"sr", K::kFlag, [](L& c, const char*) { c.config.size_series = true; }},
    {"rnd", K::kFlag, [](L& c, const char*) { c.config.topology.random_start = true; }},
    {"pre", K::kFlag, [](L& c, const char*) { c.config.pre_schedule = true; }},
    {"stream", K::kFlag, [](L& c, const char*) { c.config.streaming = true; }},
    {"nofig", K::kFlag, [](L& c, const char*) { c.config.no_drawing = true; }},
    {"weights", K::kValue, [](L& c, const char* v) { c.config.weights_file = v; }},
    {"h", K::kFlag, [](L& c, const char*) { c.help = true; }},
    {"help", K::kFlag, [](L& c, const char*) { c.help = true; }},
    {"version", K::kFlag, [](L& c, const char*) { c.version = true; }},
    {"q", K::kFlag, [](L& c, const char*) { c.config.quiet = true; }},
    {"parts", K::kValue, [](L& c, const char* v) { c.partition.parts = v; }, "4"},
    {"tol", K::kValue, [](L& c, const char* v) { c.partition.tolerance = v; }, "5"},
    {"totalbal", K::kFlag, [](L& c, const char*) { c.partition.total_balance = true; }},
    {"metis5", K::kFlag, [](L& c, const char*) { c.partition.metis5 = true; }},
    {"refine", K::kValue, [](L& c, const char* v) { c.partition.refine = v; }, "both"},
    {"obj", K::kValue, [](L& c, const char* v) { c.partition.objective = v; }, "cut"},
    {"s", K::kFlag, [](L& c, const char*) { c.config.silent = true; }},
    {"strict", K::kFlag, [](L& c, const char*) { c.strict = true; }},
};

// Edits (insert, delete, replace a letter) from `a` to `b`, letters compared without case.
size_t edit_distance(const std::string& a, const std::string& b) {
  // A single row serves the whole distance table: after i rounds, row[j] is the distance from the
  // first i letters of a to the first j of b. For "ex" against "exp" it goes 0 1 2 3, then 1 0 1
  // 2, then 2 1 0 1, so the answer is 1.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, because the next column needs it as its diagonal.
      size_t above = row[j];
      bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) == std::tolower(static_cast<unsigned char>(b[j - 1]));
      // Swapped letters have no edit of their own, so "nmae" is 2 away from "name".
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option part of a dashed word: what stands between its dashes and an "=".
std::string name_of(const char* word) {
  std::string text = word;
  size_t start = text.rfind("--", 0) == 0 ? 2 : text.rfind('-', 0) == 0 ? 1 : 0;
  // The search skips the first character after the dashes, so "--parts=4" gives "parts" while
  // "-=x" gives "=x". A lone "-" gives an empty name.
  size_t equals = text.find('=', start + 1);
  return text.substr(start, equals == std::string::npos ? std::string::npos : equals - start);
}

// The word as the user wrote it up to an "=" (which may carry a long value).
std::string dashed_part(const char* word) {
  std::string text = word;
  size_t dashes = text.rfind("--", 0) == 0 ? 2 : 1;
  size_t equals = text.find('=', dashes + 1);
  return equals == std::string::npos ? text : text.substr(0, equals);
}

}  // namespace

std::span<const OptionSpec> option_table() { return kOptions; }

// Scans the whole table and returns a pointer into it, which stays valid for the life of the
// process. An empty name gets null, since no distance is below its length of 0.
const char* closest_option(const std::string& name) {
  const char* best = nullptr;
  size_t best_distance = 0, best_prefix = 0;
  for (const OptionSpec& spec : kOptions) {
    size_t d = edit_distance(name, spec.name);
    // Two letters off at most; and a word as many letters off as it has is no guess ("-x").
    if (d > 2 || d >= name.size()) continue;
    // Among equals, the option that shares the longest start with the word: -part is -parts, not -pert.
    size_t prefix = 0;
    // Only the typed letter is lowered, so the table's names must be lower case for the prefix to
    // count.
    while (prefix < name.size() && spec.name[prefix] != '\0' &&
           std::tolower(static_cast<unsigned char>(name[prefix])) == spec.name[prefix]) {
      ++prefix;
    }
    // For "part", -pert is met first with distance 1 and prefix 1; -parts then ties on distance
    // and wins with prefix 4. On a full tie the earlier row stays.
    if (best == nullptr || d < best_distance || (d == best_distance && prefix > best_prefix)) {
      best = spec.name;
      best_distance = d;
      best_prefix = prefix;
    }
  }
  return best;
}

std::string problem_text(const OptionProblem& problem, char** argv) {
  const std::string word = excerpt(argv[problem.word], 80);
  // A negative index means that the problem belongs to no table row.
  const char* option = problem.option >= 0 ? kOptions[problem.option].name : "";
  switch (problem.kind) {
    case OptionProblem::Kind::kUnknownName: {
      // Shortens the word after cutting at "=", so a long value cannot crowd the message.
      std::string text = "vexa_gl: unknown option '" + excerpt(dashed_part(argv[problem.word]), 80) + "'";
      const char* guess = closest_option(name_of(argv[problem.word]));
      return text + (guess != nullptr ? std::string(" (did you mean -") + guess + "?)" : " (vexa_gl -help lists the options)");
    }
    case OptionProblem::Kind::kBareWord:
      return "vexa_gl: word '" + word + "' skipped: it follows no option that takes a value";
    case OptionProblem::Kind::kFlagWithValue:
      return std::string("vexa_gl: -") + option + " takes no value: '" + word + "' turns it on and the value is ignored";
    // Reaches the user only for options without a required example; the driver skips the others in
    // its warnings and ends the run for them.
    case OptionProblem::Kind::kMissingValue:
      return std::string("vexa_gl: -") + option + " needs a value after it; it is ignored";
    case OptionProblem::Kind::kValueLikeOption:
      // Joining the value with "=" keeps it in the option's own word: for -name followed by -out,
      // the advice is -name=-out.
      return std::string("vexa_gl: the value of -") + option + " is '" + word + "', which looks like an option; write -" +
             option + "=" + word + " if you mean it";
  }
  // Reached only when the kind matches none of the cases, as each of them returns.
  return "vexa_gl: unreadable command line";
}
