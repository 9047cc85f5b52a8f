// Reads a view page (NAME.html) back: its figures, its formula and every stream decoded, for tests
// that check what the writer put in.
#ifndef VEXA_TESTS_VIEW_PAGE_READER_H_
#define VEXA_TESTS_VIEW_PAGE_READER_H_

#include <map>
#include <string>
#include <vector>

#include "tests/json_value.h"
#include "view/int_stream.h"

namespace vexa_test {

struct PageData {
  bool ok = false;
  std::string problem;
  Json meta;
  std::string formula;
  /// Each stream's values, all blocks in order.
  std::map<std::string, std::vector<int64_t>> streams;
  /// Each stream's byte length before base64.
  std::map<std::string, size_t> stream_bytes;
};

/// The text of the script element with id `id` ("" when there is none).
inline std::string script_text(const std::string& page, const std::string& id) {
  const std::string open = "id=\"" + id + "\">";
  size_t at = page.find(open);
  if (at == std::string::npos) return "";
  at += open.size();
  size_t end = page.find("</script>", at);
  return end == std::string::npos ? "" : page.substr(at, end - at);
}

inline PageData read_view_page(const std::string& page) {
  PageData d;
  bool ok = false;
  d.meta = Json::parse(script_text(page, "view-meta"), &ok);
  if (!ok) {
    d.problem = "the figures are not JSON";
    return d;
  }
  Json formula = Json::parse(script_text(page, "view-formula"), &ok);
  if (!ok || formula.kind() != Json::Kind::kString) {
    d.problem = "the formula is not a JSON string";
    return d;
  }
  d.formula = formula.string();
  const std::string streams[] = {"cls", "lev", "elem", "start", "unit", "twid", "child", "parent", "occ"};
  for (const std::string& name : streams) {
    if (!d.meta["streams"].has(name)) continue;
    std::vector<uint8_t> bytes;
    if (!decode_base64(script_text(page, "view-s-" + name), &bytes)) {
      d.problem = name + " is not base64";
      return d;
    }
    d.stream_bytes[name] = bytes.size();
    if (!decode_int_stream(bytes, &d.streams[name])) {
      d.problem = name + " does not decode";
      return d;
    }
  }
  d.ok = true;
  return d;
}

}  // namespace vexa_test

#endif  // VEXA_TESTS_VIEW_PAGE_READER_H_
