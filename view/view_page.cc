/*
 * Turns a checked input into one HTML page, written front to back: template text, title, formula,
 * metadata as JSON, then the number streams. Whether the graph exceeds the node limit is decided
 * once, and that choice steers the figures, the stream list in the metadata and the streams
 * themselves, which have to agree. Text goes straight to the sink, while stream data passes
 * through an encoder and a base64 writer on top of the same sink. write_view_file wraps this with
 * the input check and an output file that is committed after its stream has closed without error.
 */
#include "view/view_page.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "components/device_kind.h"
#include "output/output_file.h"
#include "view/html_text.h"
#include "view/int_stream.h"
#include "view/page_sink.h"
#include "view/page_template.h"
#include "view/palette.h"
#include "view/view_figures.h"

namespace {

// Vertices per block: the streams the page decodes whole at load take large blocks, the ones it
// decodes a block at a time when it needs them (edges, twiddle indices, units) small ones.
constexpr int32_t kWholeBlock = 1 << 16;
constexpr int32_t kLazyBlock = 1 << 10;
// The tab title shows the start of the formula; the page shows more, and all of it on demand.
constexpr size_t kTitleCodePoints = 120;
// The formula is escaped and written in pieces of this many bytes.
constexpr size_t kFormulaPiece = 1 << 16;

template <typename Values>
void json_array(std::string& out, const Values& values) {
  out += '[';
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(values[i]);
  }
  out += ']';
}

void json_colours(std::string& out, const std::vector<Rgb>& colours) {
  out += '[';
  for (size_t i = 0; i < colours.size(); ++i) {
    if (i > 0) out += ',';
    out += '"' + hex_colour(colours[i]) + '"';
  }
  out += ']';
}

// Six significant digits: 0.05 stays 0.05 and two thirds become 0.666667. The value must be
// finite, since JSON has no notation for infinity or NaN.
std::string decimal_text(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", value);
  return buf;
}

// One stream of the page: its name, vertices per block and coding.
struct StreamSpec {
  // Serves as the end of the script's id, as the key in the metadata's stream list and as the text
  // write_node_streams compares to pick the values, so a new name has to be changed there too.
  const char* name;
  int32_t block;
  StreamCoding coding;
};

// The streams of a page drawn node by node, each one value list per vertex in vertex order.
constexpr StreamSpec kClassStream{"cls", kWholeBlock, StreamCoding::kValues};
constexpr StreamSpec kLevelStream{"lev", kWholeBlock, StreamCoding::kDifferences};
constexpr StreamSpec kElementStream{"elem", kWholeBlock, StreamCoding::kValues};
constexpr StreamSpec kStartStream{"start", kWholeBlock, StreamCoding::kDifferences};
constexpr StreamSpec kUnitStream{"unit", kLazyBlock, StreamCoding::kValues};
constexpr StreamSpec kTwiddleStream{"twid", kLazyBlock, StreamCoding::kValues};
constexpr StreamSpec kChildStream{"child", kLazyBlock, StreamCoding::kLists};
constexpr StreamSpec kParentStream{"parent", kLazyBlock, StreamCoding::kLists};
// The occupancy of a page of figures alone: one list of buckets per element.
constexpr StreamSpec kOccupancyStream{"occ", 16, StreamCoding::kValues};

class PageWriter {
 public:
  PageWriter(std::FILE* out, const ViewInput& input)
      : input_(input), g_(*input.graph), sink_(out), base64_(sink_), classes_(input) {}

  bool write() {
    // The limit itself still draws nodes: 30 drawn nodes with a limit of 30 are drawn, with a
    // limit of 29 they are not.
    const bool aggregated = drawn_node_count(g_) > input_.node_limit;
    // Computed before any stream goes out, because the metadata ahead of the streams already
    // quotes the results.
    const ViewFigures figures = compute_view_figures(input_, classes_, aggregated);
    sink_.text(kPageBeforeTitle);
    std::string title;
    // Cut first and escaped second, so that the limit counts characters of the formula and the cut
    // cannot land inside an escape.
    append_html_text(title, cut_text(input_.title, kTitleCodePoints));
    sink_.text(title);
    sink_.text(kPageBeforeData);
    write_formula();
    sink_.text("<script type=\"application/json\" id=\"view-meta\">");
    sink_.text(meta(figures, aggregated));
    sink_.text("</script>\n");
    if (aggregated) {
      write_occupancy(figures);
    } else {
      write_node_streams(figures);
    }
    sink_.text(kPageAfterData);
    // No result is looked at on the way here; the answer for the whole page is the one flush
    // gives.
    return sink_.flush();
  }

 private:
  // The whole formula, once, as a JSON string: a builder's formula can be hundreds of megabytes,
  // so it is escaped piece by piece.
  void write_formula() {
    sink_.text("<script type=\"application/json\" id=\"view-formula\">");
    std::string piece;
    const std::string_view text = input_.title;
    // The opening quote travels with the first piece. An empty title skips the loop, and the two
    // quotes go out together as an empty string.
    piece += '"';
    for (size_t at = 0; at < text.size();) {
      // The end has to lie past `at`, or the loop would not advance, and between characters,
      // because each piece is escaped on its own and half a UTF-8 sequence would count as bad
      // bytes.
      const size_t end = text_piece_end(text, at, kFormulaPiece);
      // Each piece comes back in its own quotes, which have to go: pieces ab and cd must form the
      // one string abcd, not two strings side by side.
      std::string escaped;
      append_json_string(escaped, text.substr(at, end - at));
      piece.append(escaped, 1, escaped.size() - 2);  // without its quotes
      sink_.text(piece);
      piece.clear();
      at = end;
    }
    piece += '"';
    sink_.text(piece);
    sink_.text("</script>\n");
  }

  // Held in memory as one string, so nothing added here should grow with the vertex count; such
  // values belong in a stream.
  std::string meta(const ViewFigures& f, bool aggregated) {
    std::string m = "{";
    // Puts the separator before a key unless just the opening brace is there. It knows the outer
    // object alone, so nested objects and arrays place their own commas.
    auto field = [&](const char* name) {
      if (m.size() > 1) m += ",\n";
      m += '"';
      m += name;
      m += "\":";
    };
    // The comma operator completes the key before the value on its right is appended.
    field("vertices"), m += std::to_string(g_.vertex_count());
    field("root"), m += g_.has_root() ? std::to_string(g_.root()) : "-1";
    field("drawn"), m += std::to_string(drawn_node_count(g_));
    field("nodeLimit"), m += std::to_string(input_.node_limit);
    field("aggregated"), m += aggregated ? "true" : "false";
    field("kinds"), m += '[';
    // The comma is left out where the kind is 0, not at the first index, so the table has to begin
    // with kind 0.
    for (const DeviceKindInfo& k : kDeviceKinds) {
      if (k.kind > 0) m += ',';
      append_json_string(m, k.label);
    }
    m += ']';
    field("classes"), m += '[';
    // The cls stream holds indexes into this list, so it must keep the order of classes_. Each
    // class is written by position without keys, which makes the order of its six numbers part of
    // the format: a reader takes entry 4 as the duration.
    const auto& classes = classes_.classes();
    for (size_t i = 0; i < classes.size(); ++i) {
      const NodeClass& c = classes[i];
      if (i > 0) m += ',';
      m += '[' + std::to_string(c.stage) + ',' + std::to_string(c.kind) + ',' + std::to_string(c.size) + ',' +
           std::to_string(c.weight) + ',' + std::to_string(c.duration) + ',' + std::to_string(c.busy) + ']';
    }
    m += ']';
    field("firstStage"), m += std::to_string(f.first_stage);
    field("stageCount"), m += std::to_string(f.stage_count);
    field("minLevel"), m += std::to_string(f.min_level);
    field("maxLevel"), m += std::to_string(f.max_level);
    field("stageNodes"), json_array(m, f.stage_nodes);
    field("stageWork"), json_array(m, f.stage_work);
    field("elements"), m += std::to_string(f.element_count);
    // Tells a real placement on one element from the default that puts every vertex on element 0,
    // since both report one element.
    field("placed"), m += input_.element != nullptr ? "true" : "false";
    field("load"), json_array(m, f.load);
    field("elementNodes"), json_array(m, f.element_nodes);
    field("elementWork"), json_array(m, f.element_work);
    field("cutEdges"), m += std::to_string(f.cut_edges);
    field("tolerance"), m += decimal_text(input_.tolerance);
    field("colours"), json_colours(m, element_colours(f.element_count));
    field("groupSize"), m += std::to_string(colour_group_size(f.element_count));
    field("drawingColours");
    // Colours are requested for the larger of the two counts, so that each element has one: a
    // drawing of 2 parts beside 3 elements asks for 3.
    if (input_.drawing_parts > 0) {
      json_colours(m, drawing_colours(std::max(input_.drawing_parts, f.element_count)));
    } else {
      m += "null";
    }
    field("filteredOut"), m += '"' + hex_colour(kFilteredOutColour) + '"';
    field("notStartedTint"), m += decimal_text(kNotStartedTint);
    field("report"), append_json_string(m, input_.report);
    field("twiddles"), m += f.has_twiddles ? "true" : "false";
    field("topology");
    if (input_.topology != nullptr) {
      m += "{\"shape\":";
      append_json_string(m, input_.topology->shape);
      m += ",\"elements\":" + std::to_string(input_.topology->element_count) + ",\"channels\":[";
      // Traffic is matched to its channel by position, so the figures must keep the topology's
      // channel order.
      for (size_t i = 0; i < input_.topology->channels.size(); ++i) {
        const Channel& c = input_.topology->channels[i];
        if (i > 0) m += ',';
        m += '[' + std::to_string(c.a) + ',' + std::to_string(c.b) + ',' + std::to_string(c.cost) + ',' +
             std::to_string(f.channel_traffic[i]) + ']';
      }
      m += "]}";
    } else {
      m += "null";
    }
    field("schedule");
    if (input_.schedule != nullptr) {
      const Schedule& s = *input_.schedule;
      m += "{\"makespan\":" + std::to_string(s.makespan) + ",\"criticalPath\":" + std::to_string(s.critical_path_bound) +
           ",\"poolBound\":" + std::to_string(s.pool_bound) + ",\"utilisation\":[";
      for (int32_t e = 0; e < f.element_count; ++e) {
        if (e > 0) m += ',';
        // An element beyond the end of the utilisation list counts as idle: with two entries and
        // three elements, the third gets 0.
        m += decimal_text(static_cast<size_t>(e) < s.utilisation.size() ? s.utilisation[static_cast<size_t>(e)] : 0.0);
      }
      m += "],\"units\":";
      json_array(m, f.element_units);
      m += ",\"bucketCycles\":" + std::to_string(f.bucket_cycles) + ",\"buckets\":" + std::to_string(f.bucket_count) + '}';
    } else {
      m += "null";
    }
    field("streams"), m += '{';
    bool first = true;
    for (const StreamSpec* spec : streams_of(aggregated)) {
      if (!first) m += ',';
      first = false;
      m += '"' + std::string(spec->name) + "\":{\"block\":" + std::to_string(spec->block) + '}';
    }
    m += "}}";
    return m;
  }

  // The metadata and write_node_streams both take their list from here, so the page is told of the
  // same streams that follow. The pointers refer to constants at namespace scope and outlive the
  // list.
  std::vector<const StreamSpec*> streams_of(bool aggregated) const {
    if (aggregated) {
      // write_occupancy tests bucket_count instead of the makespan, so the two have to be nonzero
      // together, or the metadata would name a stream that is not written.
      if (input_.schedule != nullptr && input_.schedule->makespan > 0) return {&kOccupancyStream};
      return {};
    }
    std::vector<const StreamSpec*> list = {&kClassStream, &kLevelStream};
    if (input_.element != nullptr) list.push_back(&kElementStream);
    if (input_.schedule != nullptr) {
      list.push_back(&kStartStream);
      list.push_back(&kUnitStream);
    }
    // Stops at the first twiddle multiplier; a graph without one is scanned to its end on both
    // calls.
    for (uint32_t v = 0; v < g_.vertex_count(); ++v) {
      if (g_.kind[v] == DEV_T) {
        list.push_back(&kTwiddleStream);
        break;
      }
    }
    list.push_back(&kChildStream);
    list.push_back(&kParentStream);
    return list;
  }

  // Writes one stream as a text script, with `values(v, encoder)` adding vertex v's values.
  template <typename Values>
  void write_stream(const StreamSpec& spec, uint32_t vertices, Values values) {
    sink_.text("<script type=\"text/plain\" id=\"view-s-");
    sink_.text(spec.name);
    sink_.text("\">");
    IntStreamEncoder encoder(base64_, spec.block, spec.coding);
    for (uint32_t v = 0; v < vertices; ++v) {
      encoder.begin_vertex();
      values(v, encoder);
    }
    // The encoder finishes first, since its last block still has to pass through the base64
    // writer. Finishing that writer ends this stream's text before the next stream uses it again.
    encoder.finish();
    base64_.finish();
    sink_.text("</script>\n");
  }

  void write_node_streams(const ViewFigures&) {
    const uint32_t n = g_.vertex_count();
    // Signed and wider than a vertex number, so the -1 of a graph without a root equals no vertex.
    const int64_t root = g_.has_root() ? g_.root() : -1;
    for (const StreamSpec* spec : streams_of(false)) {
      // The last branch takes every name not tested before it and treats all but child as parent
      // lists, so a stream added to streams_of needs a branch of its own above it.
      const std::string_view name = spec->name;
      if (name == "cls") {
        write_stream(*spec, n, [&](uint32_t v, IntStreamEncoder& e) { e.add(classes_.of(v)); });
      } else if (name == "lev") {
        write_stream(*spec, n, [&](uint32_t v, IntStreamEncoder& e) { e.add(g_.level[v]); });
      } else if (name == "elem") {
        write_stream(*spec, n, [&](uint32_t v, IntStreamEncoder& e) { e.add((*input_.element)[v]); });
      } else if (name == "start") {
        write_stream(*spec, n, [&](uint32_t v, IntStreamEncoder& e) { e.add(input_.schedule->start[v]); });
      } else if (name == "unit") {
        write_stream(*spec, n, [&](uint32_t v, IntStreamEncoder& e) { e.add(input_.schedule->unit[v]); });
      } else if (name == "twid") {
        write_stream(*spec, n, [&](uint32_t v, IntStreamEncoder& e) { e.add(g_.twiddle_index[v]); });
      } else {
        // Edges as the count of a vertex's neighbours and then each one's distance in vertex numbers;
        // the root's edges are left out, as the drawing leaves them out.
        const bool children = name == "child";
        write_stream(*spec, n, [&](uint32_t v, IntStreamEncoder& e) {
          // The root still writes a count of zero, because a reader finds the next vertex by
          // stepping over counts.
          if (v == root) {
            e.add(0);
            return;
          }
          std::span<const uint32_t> list = children ? g_.children(v) : g_.parents(v);
          // The count precedes the distances, hence two passes over the list. With root 30, vertex
          // 5 and children {7, 9, 30} give 2, 2, 4. Distances may be negative: parent 3 of vertex
          // 10 gives -7, which the casts to signed make possible.
          int64_t count = 0;
          for (uint32_t w : list) count += w != root;
          e.add(count);
          for (uint32_t w : list) {
            if (w != root) e.add(static_cast<int64_t>(w) - static_cast<int64_t>(v));
          }
        });
      }
    }
  }

  void write_occupancy(const ViewFigures& f) {
    if (f.bucket_count == 0) return;
    const size_t buckets = static_cast<size_t>(f.bucket_count);
    // Occupancy is stored element after element: with 4 buckets, element 2 begins at index 8.
    write_stream(kOccupancyStream, static_cast<uint32_t>(f.element_count), [&](uint32_t e, IntStreamEncoder& enc) {
      for (size_t b = 0; b < buckets; ++b) enc.add(f.occupancy[e * buckets + b]);
    });
  }

  // Members are built in the order declared here, so sink_ has to stay ahead of base64_, which is
  // built on it. The input and the graph are held by reference and must outlive the writer.
  const ViewInput& input_;
  const DataFlowGraph& g_;
  PageSink sink_;
  Base64Writer base64_;
  VertexClasses classes_;
};

}  // namespace

// Leaves `out` open for the caller to close. ferror also reports an error flag left by an earlier
// write, which a last flush that succeeds would not show.
bool write_view_page(std::FILE* out, const ViewInput& input) {
  bool ok = PageWriter(out, input).write();
  // The FILE's own buffer is flushed too, so that a full disk shows here rather than not at all.
  return ok && std::fflush(out) == 0 && std::ferror(out) == 0;
}

std::string write_view_file(const std::string& path, const ViewInput& input) {
  // Comes before the output file is created, so a bad input leaves an existing page alone.
  std::string problem = check_view_input(input);
  if (!problem.empty()) return problem;
  // Through an output file: the page replaces an old one only when it is whole, a signal removes its
  // temporary file, and fuzz builds keep it in memory.
  OutputFile file(path, &problem);
  if (!problem.empty()) return problem;
  std::FILE* out = file.open_stream();
  if (out == nullptr) return std::strerror(errno);
  // Library calls that succeed need not reset errno, so an old value could pass for the reason of
  // a failed write.
  errno = 0;
  bool ok = write_view_page(out, input);
  // Taken at once, because fclose may overwrite errno.
  int failure = ok ? 0 : errno;
  // The stream is closed even after a failed write. An error in closing counts just when the
  // writing went well, so the first reason is the one reported.
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  // A failure that set no errno is reported as an input/output error, since the text for 0 would
  // describe success.
  if (!ok) return std::strerror(failure != 0 ? failure : EIO);
  // Committed after fclose, when the buffered bytes have been handed to the file; the returns
  // above leave it uncommitted.
  if (!file.commit(&problem)) return problem;
  return "";
}
