#include "schedule/resources.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "components/device_kind.h"

namespace {

constexpr long long kLargestNumber = 1000000000;

const char kLineForm[] = "KIND [SIZE] UNITS LATENCY [pipelined|blocking] [on ELEMENTS], or transfer CYCLES";

// The kind whose resource key is `word`, or null.
const DeviceKindInfo* find_kind(const std::string& word) {
  for (const DeviceKindInfo& k : kDeviceKinds) {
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
  const std::string& where;  // "file:line"
  const std::string& text;   // the line as written, for the detail
  ResourceError* error;

  bool fail(const std::string& what) {
    error->message = "ERROR: " + where + ": " + what + ". Aborting.\n";
    error->detail = where + ": \"" + text + "\": expected " + kLineForm;
    return false;
  }

  // A decimal number of `what` ("unit count", ...) from `word`, between `least` and kLargestNumber.
  bool number(const std::string& word, const char* what, long long least, int32_t* value) {
    if (word.empty()) return fail(std::string("missing ") + what);
    bool negative = word[0] == '-';
    size_t first = negative ? 1 : 0;
    if (first == word.size()) return fail(std::string(what) + " \"" + word + "\" is not a number");
    long long v = 0;
    for (size_t i = first; i < word.size(); ++i) {
      if (word[i] < '0' || word[i] > '9') return fail(std::string(what) + " \"" + word + "\" is not a number");
      if (v <= kLargestNumber) v = v * 10 + (word[i] - '0');
    }
    if (negative && v != 0) return fail(std::string(what) + " " + word + " is negative");
    if (v > kLargestNumber) return fail(std::string(what) + " " + word + " is too large");
    if (v < least) return fail(std::string(what) + " " + word + " is less than " + std::to_string(least));
    *value = static_cast<int32_t>(v);
    return true;
  }

  // "N" or "N-M" after "on".
  bool elements(const std::string& word, ResourceLine* line) {
    std::string::size_type dash = word.find('-', 1);
    std::string first = dash == std::string::npos ? word : word.substr(0, dash);
    std::string last = dash == std::string::npos ? word : word.substr(dash + 1);
    if (!number(first, "element", 0, &line->first_element)) return false;
    if (!number(last, "element", 0, &line->last_element)) return false;
    if (line->last_element < line->first_element) return fail("element range " + word + " is empty");
    line->every_element = false;
    return true;
  }
};

// The earlier line of `lines` that gives units of the same kind to an element of `r`, or null.
const ResourceLine* overlapping(const Resources& resources, const ResourceLine& r) {
  auto found = resources.by_kind.find({r.kind, r.size});
  if (found == resources.by_kind.end()) return nullptr;
  const KindLines& kind = found->second;
  if (r.every_element) return kind.every_element >= 0 ? &resources.lines[static_cast<size_t>(kind.every_element)] : nullptr;
  // Ranges are disjoint, so only the last one starting at or before r's last element can overlap.
  auto after = kind.by_first_element.upper_bound(r.last_element);
  if (after == kind.by_first_element.begin()) return nullptr;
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
  int32_t transfer_line = 0;
  int32_t line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    ++line_number;
    std::string::size_type end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    std::vector<std::string> words = split_words(line);
    if (words.empty()) continue;
    std::string where = file_name + ":" + std::to_string(line_number);
    LineReader reader{where, line, error};

    if (words[0] == "transfer") {
      if (words.size() != 2) return reader.fail("transfer takes one number of cycles");
      if (transfer_line != 0) {
        return reader.fail("transfer already given on line " + std::to_string(transfer_line));
      }
      if (!reader.number(words[1], "transfer latency", 0, &out->transfer_latency)) return false;
      out->has_transfer = true;
      transfer_line = line_number;
      continue;
    }

    const DeviceKindInfo* kind = find_kind(words[0]);
    if (kind == nullptr) return reader.fail("unknown operation kind \"" + words[0] + "\"");
    ResourceLine r;
    r.kind = kind->kind;
    r.line = line_number;
    size_t w = 1;
    if (kind->sized) {
      if (w >= words.size()) return reader.fail(words[0] + " needs a block size");
      if (!reader.number(words[w++], "block size", 1, &r.size)) return false;
    }
    if (w >= words.size()) return reader.fail("missing unit count");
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
    if (w < words.size()) return reader.fail("unexpected \"" + words[w] + "\"");
    if (const ResourceLine* earlier = overlapping(*out, r)) {
      return reader.fail(words[0] + (kind->sized ? " " + std::to_string(r.size) : "") +
                         " already given on line " + std::to_string(earlier->line));
    }
    KindLines& lines = out->by_kind[{r.kind, r.size}];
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
  std::FILE* file = std::fopen(path.c_str(), "rb");
  std::string text;
  bool ok = file != nullptr;
  int reason = errno;
  if (ok) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) text.append(buf, n);
    ok = std::ferror(file) == 0;
    reason = errno;
    std::fclose(file);
  }
  if (!ok) {
    error->message = "ERROR: Could not read resource file \"" + path + "\". Aborting.\n";
    error->detail = path + ": " + std::strerror(reason);
    return false;
  }
  return parse_resources(text, path, out, error);
}

const UnitSpec* find_units(const Resources& resources, int32_t element, int32_t kind, int32_t size) {
  auto found = resources.by_kind.find({kind, size});
  if (found == resources.by_kind.end()) return nullptr;
  const KindLines& lines = found->second;
  auto after = lines.by_first_element.upper_bound(element);
  if (after != lines.by_first_element.begin()) {
    const ResourceLine& r = resources.lines[static_cast<size_t>(std::prev(after)->second)];
    if (r.last_element >= element) return &r.units;
  }
  return lines.every_element >= 0 ? &resources.lines[static_cast<size_t>(lines.every_element)].units : nullptr;
}
