/*
 * Reads resource text into a table of lines and answers which units a kind has on an element.
 * parse_resources cuts each line into words and goes by the first one; LineReader checks the
 * numbers and words the errors, and the first error ends the parse. A line of units is stored only
 * after overlapping finds no clash, which keeps the element ranges of one kind and size disjoint.
 * find_units relies on that to settle a lookup with a single range. The index by kind holds
 * positions in the list of lines, not pointers, so the list may grow.
 */
#include "schedule/resources.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "components/device_kind.h"
#include "util/input_file.h"
#include "util/terminal_text.h"

namespace {

// Fits in int32_t, so the cast at the end of LineReader::number loses nothing.
constexpr long long kLargestNumber = 1000000000;

const char kLineForm[] =
    "KIND [SIZE] UNITS LATENCY [pipelined|blocking] [on ELEMENTS], transfer CYCLES, input rate VALUES[/CYCLES] "
    "or channel capacity VALUES";

// The kind whose resource key is `word`, or null.
const DeviceKindInfo* find_kind(const std::string& word) {
  for (const DeviceKindInfo& k : kDeviceKinds) {
    // A kind with an empty key cannot be named in a resource file.
    if (*k.resource_key != '\0' && word == k.resource_key) return &k;
  }
  return nullptr;
}

// Splits `line` at spaces and tabs, dropping everything from the first '#'.
std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == '#') break;
    // The carriage return counts as a blank, so lines ending in CRLF read like the others.
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Reads one line's statement and reports its problems against "file:line".
struct LineReader {
  // Both strings are held by reference and must outlive the reader; parse_resources keeps them as
  // locals of the same loop turn.
  const std::string& where;  // "file:line"
  const std::string& text;   // the line as written, for the detail
  ResourceError* error;

  // Returns false in every case, so that a caller can report and leave in one statement.
  bool fail(const std::string& what) {
    error->message = "ERROR: " + where + ": " + what + ". Aborting.\n";
    error->detail = where + ": \"" + shown_input(text) + "\": expected " + kLineForm;
    return false;
  }

  // A decimal number of `what` ("unit count", ...) from `word`, between `least` and kLargestNumber;
  // a sign may lead it, so that "+1" reads as 1 just as "-0" reads as 0.
  bool number(const std::string& word, const char* what, long long least, int32_t* value) {
    // Reached when a part is left out, as after the slash in "2/" or after the dash in "3-".
    if (word.empty()) return fail(std::string("missing ") + what);
    bool negative = word[0] == '-';
    size_t first = negative || word[0] == '+' ? 1 : 0;
    if (first == word.size()) return fail(std::string(what) + " \"" + shown_input(word) + "\" is not a number");
    long long v = 0;
    for (size_t i = first; i < word.size(); ++i) {
      if (word[i] < '0' || word[i] > '9') return fail(std::string(what) + " \"" + shown_input(word) + "\" is not a number");
      // Adding digits stops once the limit is passed, so v stays near 10^10 at most and cannot
      // overflow. The loop still looks at the remaining characters: a long number ending in a
      // letter is reported as not a number, not as too large.
      if (v <= kLargestNumber) v = v * 10 + (word[i] - '0');
    }
    if (negative && v != 0) return fail(std::string(what) + " " + shown_input(word) + " is negative");
    if (v > kLargestNumber) return fail(std::string(what) + " " + shown_input(word) + " is too large");
    if (v < least) return fail(std::string(what) + " " + shown_input(word) + " is less than " + std::to_string(least));
    *value = static_cast<int32_t>(v);
    return true;
  }

  // "N" or "N-M" after "on".
  bool elements(const std::string& word, ResourceLine* line) {
    // The search starts at the second character, so a leading minus is left to number() and "-3"
    // is refused as negative. "2-5" splits into 2 and 5; "4" serves as both ends.
    std::string::size_type dash = word.find('-', 1);
    std::string first = dash == std::string::npos ? word : word.substr(0, dash);
    std::string last = dash == std::string::npos ? word : word.substr(dash + 1);
    if (!number(first, "element", 0, &line->first_element)) return false;
    if (!number(last, "element", 0, &line->last_element)) return false;
    if (line->last_element < line->first_element) return fail("element range " + shown_input(word) + " is empty");
    line->every_element = false;
    return true;
  }
};

// The earlier line of `lines` that gives units of the same kind to an element of `r`, or null.
const ResourceLine* overlapping(const Resources& resources, const ResourceLine& r) {
  auto found = resources.by_kind.find({r.kind, r.size});
  if (found == resources.by_kind.end()) return nullptr;
  const KindLines& kind = found->second;
  // A line for every element clashes only with another such line. Beside a line with a range it is
  // allowed, and find_units lets the range win.
  if (r.every_element) return kind.every_element >= 0 ? &resources.lines[static_cast<size_t>(kind.every_element)] : nullptr;
  // Ranges are disjoint, so only the last one starting at or before r's last element can overlap.
  auto after = kind.by_first_element.upper_bound(r.last_element);
  if (after == kind.by_first_element.begin()) return nullptr;
  // With 0-3 and 6-9 stored, 4-7 finds 6-9, which ends at or after 4: a clash. 4-5 finds 0-3,
  // which ends before 4, and so do any earlier ranges.
  const ResourceLine& before = resources.lines[static_cast<size_t>(std::prev(after)->second)];
  return before.last_element >= r.first_element ? &before : nullptr;
}

}  // namespace

std::string resource_kind_word(int32_t kind) {
  const DeviceKindInfo* info = device_kind_info(kind);
  return info != nullptr ? info->resource_key : "";
}

bool parse_resources(const std::string& text, const std::string& file_name, Resources* out,
                     ResourceError* error) {
  *out = Resources();
  out->file_name = file_name;
  // Line of each one-off statement (transfer, input rate, channel capacity) once given.
  int32_t transfer_line = 0, rate_line = 0, capacity_line = 0;
  int32_t line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    // Counted before blank and comment lines are skipped, so that messages give the line's place
    // in the file.
    ++line_number;
    std::string::size_type end = text.find('\n', pos);
    // A last line without a newline runs to the end of the text; pos then lies past it and the
    // loop ends.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::vector<std::string> words = split_words(line);
    if (words.empty()) continue;
    std::string where = file_name + ":" + std::to_string(line_number);
    LineReader reader{where, line, error};

    if (words[0] == "transfer") {
      if (words.size() != 2) return reader.fail("transfer takes one number of cycles");
      // Lines count from 1, so 0 means not given yet.
      if (transfer_line != 0) {
        return reader.fail("transfer already given on line " + std::to_string(transfer_line));
      }
      if (!reader.number(words[1], "transfer latency", 0, &out->transfer_latency)) return false;
      out->has_transfer = true;
      transfer_line = line_number;
      continue;
    }
    if (words[0] == "input" || words[0] == "channel") {
      bool rate = words[0] == "input";
      const char* second = rate ? "rate" : "capacity";
      std::string statement = words[0] + " " + second;
      if (words.size() < 2 || words[1] != second) return reader.fail(words[0] + " must be followed by \"" + second + "\"");
      if (words.size() != 3) return reader.fail(statement + " takes one number");
      // A reference to the chosen statement's line, so that one check and one assignment serve
      // both.
      int32_t& given = rate ? rate_line : capacity_line;
      if (given != 0) return reader.fail(statement + " already given on line " + std::to_string(given));
      given = line_number;
      if (!rate) {
        if (!reader.number(words[2], "channel capacity", 1, &out->channel_capacity)) return false;
        continue;
      }
      std::string::size_type slash = words[2].find('/');
      // Without a slash substr takes the whole word: "3" is 3 values per cycle, "2/5" is 2 values
      // in 5 cycles.
      if (!reader.number(words[2].substr(0, slash), "input rate", 1, &out->input_values)) return false;
      out->input_cycles = 1;
      if (slash != std::string::npos &&
          !reader.number(words[2].substr(slash + 1), "input rate cycles", 1, &out->input_cycles)) {
        return false;
      }
      continue;
    }

    const DeviceKindInfo* kind = find_kind(words[0]);
    if (kind == nullptr) return reader.fail("unknown operation kind \"" + shown_input(words[0]) + "\"");
    ResourceLine r;
    r.kind = kind->kind;
    r.line = line_number;
    // The index of the next unread word. Every part moves it on, and whatever is left at the end
    // is refused, so "on 1 blocking" fails at "blocking".
    size_t w = 1;
    // "DFT 4 1 3" is block size 4, one unit, latency 3, while "T 2 4" is two units of latency 4.
    if (kind->sized) {
      if (w >= words.size()) return reader.fail(words[0] + " needs a block size");
      if (!reader.number(words[w++], "block size", 1, &r.size)) return false;
    }
    if (w >= words.size()) return reader.fail("missing unit count");
    // Zero units are accepted here; with a range, that takes a kind away from some elements while
    // a general line serves the others.
    if (!reader.number(words[w++], "unit count", 0, &r.units.count)) return false;
    if (w >= words.size()) return reader.fail("missing latency");
    if (!reader.number(words[w++], "latency", 1, &r.units.latency)) return false;
    if (w < words.size() && (words[w] == "pipelined" || words[w] == "blocking")) {
      r.units.pipelined = words[w++] == "pipelined";
    }
    if (w < words.size() && words[w] == "on") {
      if (++w >= words.size()) return reader.fail("\"on\" needs an element or a range");
      if (!reader.elements(words[w++], &r)) return false;
    }
    if (w < words.size()) return reader.fail("unexpected \"" + shown_input(words[w]) + "\"");
    // Checked before the line is stored, or it would clash with itself.
    if (const ResourceLine* earlier = overlapping(*out, r)) {
      return reader.fail(words[0] + (kind->sized ? " " + std::to_string(r.size) : "") +
                         " already given on line " + std::to_string(earlier->line));
    }
    KindLines& lines = out->by_kind[{r.kind, r.size}];
    // Taken before the push_back below, so it is the position the line is about to get.
    int32_t index = static_cast<int32_t>(out->lines.size());
    if (r.every_element) {
      lines.every_element = index;
    } else {
      lines.by_first_element.emplace(r.first_element, index);
    }
    out->lines.push_back(r);
  }
  return true;
}

bool read_resource_file(const std::string& path, Resources* out, ResourceError* error) {
  std::string text, problem;
  if (!read_input_file(path, kMaxInputFileBytes, &text, &problem)) {
    error->message = "ERROR: Could not read resource file \"" + path + "\". Aborting.\n";
    error->detail = path + ": " + problem;
    return false;
  }
  return parse_resources(text, path, out, error);
}

const UnitSpec* find_units(const Resources& resources, int32_t element, int32_t kind, int32_t size) {
  auto found = resources.by_kind.find({kind, size});
  if (found == resources.by_kind.end()) return nullptr;
  const KindLines& lines = found->second;
  // With "T 2 4" and "T 5 1 on 1", element 1 gets the second line. For element 0 no range starts
  // early enough, and for element 2 the nearest one ends at 1, so both fall back to the first
  // line.
  auto after = lines.by_first_element.upper_bound(element);
  if (after != lines.by_first_element.begin()) {
    const ResourceLine& r = resources.lines[static_cast<size_t>(std::prev(after)->second)];
    if (r.last_element >= element) return &r.units;
  }
  // Null when neither a range nor a general line covers the element. A pointer returned from here
  // points into the list of lines and holds only while that list is unchanged.
  return lines.every_element >= 0 ? &resources.lines[static_cast<size_t>(lines.every_element)].units : nullptr;
}
