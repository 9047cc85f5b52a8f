#include "view/view_page.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "components/device_kind.h"
#include "view/page_template.h"

namespace {

// Buffered output to a FILE: the page is assembled in small pieces and written in large ones, so
// memory stays flat however big the graph is.
class PageSink {
 public:
  explicit PageSink(std::FILE* out) : out_(out) { buffer_.reserve(kChunk + 64); }
  ~PageSink() { flush(); }

  /// Appends `s` as it stands.
  void text(std::string_view s) {
    buffer_.append(s);
    if (buffer_.size() >= kChunk) flush();
  }
  /// Appends the decimal text of `value`.
  void number(int64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    text(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
  }
  /// `name:[v0,v1,...],` for the values that `value_of(i)` gives for i in [0, count).
  template <typename ValueOf>
  void array(std::string_view name, int64_t count, ValueOf value_of) {
    text(name);
    text(":[");
    for (int64_t i = 0; i < count; ++i) {
      if (i > 0) text(",");
      number(value_of(i));
    }
    text("],\n");
  }
  /// Text in HTML content: the five characters with a meaning in markup become entities.
  void escaped(std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '&': text("&amp;"); break;
        case '<': text("&lt;"); break;
        case '>': text("&gt;"); break;
        case '"': text("&quot;"); break;
        case '\'': text("&#39;"); break;
        default: text(std::string_view(&c, 1));
      }
    }
  }
  /// Hands the buffered text to the FILE; false once any write has failed.
  bool flush() {
    if (!buffer_.empty() && ok_) {
      ok_ = std::fwrite(buffer_.data(), 1, buffer_.size(), out_) == buffer_.size();
    }
    buffer_.clear();
    return ok_;
  }

 private:
  static constexpr size_t kChunk = 1 << 16;
  std::FILE* out_;
  std::string buffer_;
  bool ok_ = true;
};

// The data of a graph drawn node by node: one array per vertex attribute, and the child lists as a
// count per vertex followed by the children of all vertices in vertex order.
void write_node_data(PageSink& sink, const ViewInput& input) {
  const PartitionGraph& g = *input.graph;
  const int64_t n = g.vertex_count;
  sink.array("kind", n, [&](int64_t v) { return g.kind[v]; });
  sink.array("size", n, [&](int64_t v) { return g.size[v]; });
  sink.array("stage", n, [&](int64_t v) { return g.stage[v]; });
  sink.array("level", n, [&](int64_t v) { return g.level[v]; });
  sink.array("weight", n, [&](int64_t v) { return g.weight[v]; });
  if (input.element != nullptr) {
    sink.array("element", n, [&](int64_t v) { return (*input.element)[v]; });
  }
  if (input.schedule != nullptr) {
    sink.array("start", n, [&](int64_t v) { return input.schedule->start[v]; });
    sink.array("finish", n, [&](int64_t v) { return input.schedule->finish[v]; });
  }
  sink.array("childCount", n, [&](int64_t v) { return g.child_begin[v + 1] - g.child_begin[v]; });
  sink.array("child", static_cast<int64_t>(g.child.size()), [&](int64_t k) { return g.child[k]; });
}

// The data of a graph too large to draw node by node: per stage its node count and total weight,
// and per element its node count (the root is left out, as in the drawing).
void write_aggregate_data(PageSink& sink, const ViewInput& input) {
  const PartitionGraph& g = *input.graph;
  int32_t low = 0, high = -1;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v == g.root) continue;
    if (high < low) low = high = g.stage[v];
    low = std::min(low, g.stage[v]);
    high = std::max(high, g.stage[v]);
  }
  const size_t stages = high >= low ? static_cast<size_t>(high - low + 1) : 0;
  std::vector<int64_t> count(stages, 0), work(stages, 0);
  // Element numbers need not be dense, so they are counted in a map and listed in order.
  std::unordered_map<int32_t, int64_t> per_element;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v == g.root) continue;
    size_t s = static_cast<size_t>(g.stage[v] - low);
    ++count[s];
    work[s] += g.weight[v];
    ++per_element[input.element != nullptr ? (*input.element)[v] : 0];
  }
  std::vector<std::pair<int32_t, int64_t>> elements(per_element.begin(), per_element.end());
  std::sort(elements.begin(), elements.end());
  sink.text("firstStage:");
  sink.number(low);
  sink.text(",\n");
  sink.array("stageCount", static_cast<int64_t>(stages), [&](int64_t s) { return count[s]; });
  sink.array("stageWork", static_cast<int64_t>(stages), [&](int64_t s) { return work[s]; });
  const int64_t distinct = static_cast<int64_t>(elements.size());
  sink.array("elementIds", distinct, [&](int64_t e) { return elements[e].first; });
  sink.array("elementCount", distinct, [&](int64_t e) { return elements[e].second; });
}

}  // namespace

int32_t drawn_node_count(const PartitionGraph& g) {
  return g.root >= 0 ? g.vertex_count - 1 : g.vertex_count;
}

std::string check_view_input(const ViewInput& input) {
  if (input.graph == nullptr) return "no graph to show";
  const PartitionGraph& g = *input.graph;
  const size_t n = static_cast<size_t>(g.vertex_count);
  if (g.kind.size() != n || g.size.size() != n || g.stage.size() != n || g.level.size() != n ||
      g.weight.size() != n || g.child_begin.size() != n + 1 ||
      g.child.size() != static_cast<size_t>(g.child_begin.back())) {
    return "the graph's arrays do not match its vertex count";
  }
  for (int32_t c : g.child) {
    if (c < 0 || c >= g.vertex_count) return "a child list names a vertex outside the graph";
  }
  if (input.element != nullptr) {
    if (input.element->size() != n) {
      return "the element list has " + std::to_string(input.element->size()) + " entries for " +
             std::to_string(n) + " vertices";
    }
    for (size_t v = 0; v < n; ++v) {
      if ((*input.element)[v] < 0) return "vertex " + std::to_string(v) + " has a negative element";
    }
  }
  if (input.schedule != nullptr) {
    const ViewSchedule& s = *input.schedule;
    if (s.start.size() != n || s.finish.size() != n) {
      return "the schedule has " + std::to_string(s.start.size()) + " start and " +
             std::to_string(s.finish.size()) + " finish cycles for " + std::to_string(n) + " vertices";
    }
    for (size_t v = 0; v < n; ++v) {
      if (s.start[v] < 0 || s.finish[v] < s.start[v]) {
        return "vertex " + std::to_string(v) + " has start cycle " + std::to_string(s.start[v]) +
               " and finish cycle " + std::to_string(s.finish[v]);
      }
    }
  }
  if (input.node_limit < 0) return "negative node limit";
  return "";
}

bool write_view_page(std::FILE* out, const ViewInput& input) {
  const PartitionGraph& g = *input.graph;
  const bool aggregated = drawn_node_count(g) > input.node_limit;
  PageSink sink(out);
  sink.text(kPageBeforeTitle);
  sink.escaped(input.title);
  sink.text(kPageBeforeHeading);
  sink.escaped(input.title);
  sink.text(kPageBeforeData);
  sink.text("const VIEW = {\nvertices:");
  sink.number(g.vertex_count);
  sink.text(",\nroot:");
  sink.number(g.root);
  sink.text(",\nnodeLimit:");
  sink.number(input.node_limit);
  sink.text(",\naggregated:");
  sink.text(aggregated ? "true" : "false");
  sink.text(",\n");
  if (aggregated) {
    write_aggregate_data(sink, input);
  } else {
    write_node_data(sink, input);
  }
  sink.text("};\n");
  sink.text(kPageAfterData);
  // The script names the kinds as the table does, in the order of their numbers.
  for (const DeviceKindInfo& k : kDeviceKinds) {
    sink.text(k.kind == DEV_I ? "[\"" : ", \"");
    sink.text(k.view_name);
    sink.text("\"");
  }
  sink.text("]");
  sink.text(kPageAfterKindNames);
  // The FILE's own buffer is flushed too, so that a full disk shows here rather than not at all.
  return sink.flush() && std::fflush(out) == 0 && std::ferror(out) == 0;
}

std::string write_view_file(const std::string& path, const ViewInput& input) {
  std::string problem = check_view_input(input);
  if (!problem.empty()) return problem;
  // A temporary file beside the target, renamed over it once complete: a failed write leaves
  // neither a half-written page nor the temporary file behind.
  std::string::size_type slash = path.rfind('/');
  std::string temp_path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
                          ".vexa_view_" + std::to_string(getpid()) + "_XXXXXX";
  int fd = mkstemp(temp_path.data());
  if (fd < 0) return std::strerror(errno);
  // mkstemp makes the file private; give it the permissions a plainly created file would get.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* out = fdopen(fd, "wb");
  if (out == nullptr) {
    std::string reason = std::strerror(errno);
    close(fd);
    std::remove(temp_path.c_str());
    return reason;
  }
  errno = 0;
  bool ok = write_view_page(out, input);
  int failure = ok ? 0 : errno;
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && std::rename(temp_path.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    std::remove(temp_path.c_str());
    return std::strerror(failure != 0 ? failure : EIO);
  }
  return "";
}
