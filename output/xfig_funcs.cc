#include "output/xfig_funcs.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "graph/data_flow_graph.h"
#include "output/block_writer.h"
#include "output/output_file.h"
#include "util/progress.h"
#include "util/string_funcs.h"
#include "util/trace.h"

namespace {

constexpr int kBoxWidth = 700;
constexpr int kBoxHeight = 300;
constexpr int kColumnStep = 1050;
constexpr int kRowStep = 600;
constexpr int kHighestDrawnStage = 100;

const char kHeader[] =
    "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n";

// The label texts of the kinds, made once and padded for short_text, so that no label makes a string.
struct KindNames {
  char name[kDeviceKindCount][16] = {};
  size_t length[kDeviceKindCount] = {};
  KindNames() {
    for (int k = 0; k < kDeviceKindCount; ++k) {
      std::string text = kind_label(k);
      length[k] = std::min(text.size(), sizeof name[k]);
      std::memcpy(name[k], text.data(), length[k]);
    }
  }
};

const KindNames& kind_names() {
  static const KindNames names;
  return names;
}

// Writes the label of vertex v: kind and level, then size and level for a DFT, index and size
// for a twiddle.
void put_label(TextCursor& out, const DataFlowGraph& g, uint32_t v) {
  const DeviceKind kind = g.kind[v];
  const int k = static_cast<int>(kind);
  if (device_kind_info(k) != nullptr) out.short_text(kind_names().name[k], kind_names().length[k]);
  out.text('_');
  out.number(g.level[v]);
  if (kind == DEV_DFT) {
    out.text('_');
    out.number(g.size[v]);
    out.text('_');
    out.number(g.level[v]);
  } else if (kind == DEV_T) {
    out.text('_');
    out.number(g.twiddle_index[v]);
    out.text('_');
    out.number(g.size[v]);
  }
}

// Standard colours that show black text on a light tint: all of 0-31 but black (0) and white (7).
constexpr int kStandardPartColours = 30;
// xfig defines at most 512 user colours, numbered from 32.
constexpr int kUserColours = 512;
// Area fill 30 is a tint halfway between the colour and white, so the black labels stay readable.
constexpr int kPartAreaFill = 30;

// One number of a box's corners, written once with its blank and copied where it repeats.
struct CornerNumber {
  char text[24];
  size_t length;
  explicit CornerNumber(long long value) {
    TextCursor c{text};
    c.field(value);
    length = static_cast<size_t>(c.at - text);
  }
};

// Writes the first two lines of a box record and the label line up to its text; a `fill_colour` of 0 or
// more fills the box with a tint of that colour, one depth below its label.
void put_box_start(TextCursor& out, int x, int y, int font_size, int fill_colour = -1) {
  if (fill_colour < 0) {
    out.text("2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n");
  } else {
    out.text("2 2 0 1 0");
    out.field(fill_colour);
    out.text(" 51 -1");
    out.field(kPartAreaFill);
    out.text(" 0.000 0 0 -1 0 0 5\n");
  }
  // The corners repeat four numbers: each is written once and copied.
  long long x0 = x, y0 = y;
  const CornerNumber left(x0), top(y0), right(x0 + kBoxWidth), bottom(y0 + kBoxHeight);
  for (const CornerNumber* corner : {&left, &top, &right, &top, &right, &bottom, &left, &bottom, &left, &top}) {
    out.short_text(corner->text, corner->length);
  }
  out.text("\n 4 0 0 50 -1 0 ");
  out.number(font_size);
  out.text(" 0.0000 4 75 345");
  out.field(x0 + 150);
  out.field(y0 + 225);
  out.text(' ');
}

constexpr std::string_view kLabelEnd = "\\001\n";

// A byte that must not stand raw in a FIG string: a control byte (a 1 ends the string in some
// readers, a line end starts a new object in others) or DEL.
bool is_fig_control(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

// The most bytes one input byte takes in a FIG string: "\\ooo".
constexpr size_t kFigEscapeBytes = 5;

// Writes `text` at `out` as the characters of a FIG string and returns the end: backslashes are
// shown as dollars (a FIG reader takes a backslash for the start of an escape), and a control byte
// as the visible text \ooo of its octal value (an escaped backslash, then three digits), so that the
// string shows what the text held and no byte of it can end the string early.
char* put_fig_text(char* out, std::string_view text) {
  for (char c : text) {
    if (c == '\\') {
      *out++ = '$';
    } else if (is_fig_control(c)) {
      unsigned char u = static_cast<unsigned char>(c);
      *out++ = '\\';
      *out++ = '\\';
      *out++ = static_cast<char>('0' + (u >> 6));
      *out++ = static_cast<char>('0' + ((u >> 3) & 7));
      *out++ = static_cast<char>('0' + (u & 7));
    } else {
      *out++ = c;
    }
  }
  return out;
}

// step * value, clamped to int so that absurd stages or levels cannot overflow.
int scaled(int step, int value) {
  long long v = static_cast<long long>(step) * value;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The column of a stage; stages beyond the drawn ones go to column 0 (with a warning, see
// check_columns).
int column_x(int32_t stage) { return scaled(kColumnStep, stage > kHighestDrawnStage ? 0 : stage); }
int row_y(int32_t level) { return scaled(kRowStep, level); }

// Writes the arrow record of the edge from vertex `from` to its child `to`.
void put_arrow(TextCursor& out, const DataFlowGraph& g, uint32_t from, uint32_t to, int colour) {
  out.text("2 1 0 1 ");
  out.number(colour);
  out.text(" 7 50 -1 -1 0.000 0 0 -1 1 0 2\n1 1 1.00 60.00 120.00\n");
  long long fx = column_x(g.stage[from]), fy = static_cast<long long>(row_y(g.level[from])) + kBoxHeight / 2;
  long long tx = column_x(g.stage[to]), ty = static_cast<long long>(row_y(g.level[to])) + kBoxHeight / 2;
  if (g.stage[to] < g.stage[from]) {
    tx += kBoxWidth;  // backwards edge: left side of the parent to right side of the child
  } else {
    fx += kBoxWidth;
  }
  out.number(fx); out.field(fy);
  out.field(tx); out.field(ty);
  out.text('\n');
}

// The legend: one filled box "part P" per part, in rows of eight above the title box.
void write_part_legend(OutputFile& file, int part_count) {
  constexpr int kPerRow = 8;
  for (int p = 0; p < part_count; ++p) {
    int x = kColumnStep * (p % kPerRow);
    int y = -1000 - kRowStep * (1 + p / kPerRow);
    TextCursor out = file.cursor();
    put_box_start(out, x, y, 8, part_colour(p));
    out.text("part ");
    out.number(p);
    out.text(kLabelEnd);
    file.advance(out);
  }
}

// The vertices drawn: all but the root.
uint32_t drawn_count(const DataFlowGraph& g) { return g.has_root() ? g.root() : g.vertex_count(); }

// Warns once per vertex beyond the drawn stages, before anything is written; traced runs also show
// where each box goes.
void check_columns(const DataFlowGraph& g) {
  const uint32_t drawn = drawn_count(g);
  if (tracing()) {
    std::printf("In AssingXY: counting nodes per stage\n");
    count_vertices_per_stage(g);
    std::printf("In AssingXY: assigning positions to %d nodes\n", static_cast<int>(drawn));
  }
  for (uint32_t v = 0; v < drawn; ++v) {
    if (tracing()) {
      std::printf("In AssingXY: node [%s] stage %d level %d\n", vertex_trace_id(g, v).c_str(), g.stage[v], g.level[v]);
    }
    if (g.stage[v] > kHighestDrawnStage) std::printf("\t\tPossible error in this node!!\n");
    if (tracing()) {
      std::printf("Assigned position [%s] (%d,%d)\n", vertex_trace_id(g, v).c_str(), column_x(g.stage[v]),
                  row_y(g.level[v]));
    }
  }
  if (tracing()) std::printf("In AssingXY: finished\n");
}

// Hue h in [0, 1) at fixed saturation and value, as "#RRGGBB".
std::string hue_colour(double h) {
  const double s = 0.65, v = 0.95;
  double f = h * 6.0;
  int sector = static_cast<int>(f) % 6;
  double frac = f - static_cast<int>(f);
  double p = v * (1 - s), q = v * (1 - s * frac), t = v * (1 - s * (1 - frac));
  double rgb[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(rgb[sector][0] * 255 + 0.5),
                static_cast<int>(rgb[sector][1] * 255 + 0.5), static_cast<int>(rgb[sector][2] * 255 + 0.5));
  return buf;
}

// About how many bytes a box takes, and the arrows of one vertex, for splitting the drawing into blocks.
constexpr uint64_t kBoxBytes = 160;
constexpr uint64_t kArrowBytesPerVertex = 200;

// The boxes of vertices [first, last), each in its part's colour when `element` names the parts.
// Traced runs, which print a line per box, are written on one thread.
template <typename Sink>
void write_boxes(Sink& sink, const DataFlowGraph& g, std::span<const int32_t> element, uint32_t first, uint32_t last) {
  for (uint32_t v = first; v < last; ++v) {
    if (tracing()) std::printf("Writing node index[%d] to fig file \n", static_cast<int>(v));
    TextCursor out = sink.cursor();
    put_box_start(out, column_x(g.stage[v]), row_y(g.level[v]), 8, element.empty() ? -1 : part_colour(element[v]));
    put_label(out, g, v);
    out.text(kLabelEnd);
    sink.advance(out);
  }
}

// The arrow colour of each drawn vertex, drawn from rand() in vertex order: one per vertex, even
// for a vertex without children, so that every arrow keeps its colour whatever the others do.
std::vector<uint8_t> arrow_colours(uint32_t drawn) {
  std::vector<uint8_t> colour(drawn);
  for (uint8_t& c : colour) {
    int r = std::rand() % 20;
    c = static_cast<uint8_t>(r == 7 ? 0 : r);  // white arrows would not show
  }
  return colour;
}

// The arrows from vertices [first, last) to each of their children.
template <typename Sink>
void write_arrows(Sink& sink, const DataFlowGraph& g, const std::vector<uint8_t>& colour, uint32_t first,
                  uint32_t last) {
  for (uint32_t v = first; v < last; ++v) {
    for (uint32_t child : g.children(v)) {
      if (tracing()) std::printf("Doing [%s] child of [%s]\n", vertex_trace_id(g, child).c_str(), vertex_trace_id(g, v).c_str());
      TextCursor out = sink.cursor();
      put_arrow(out, g, v, child, colour[v]);
      sink.advance(out);
    }
  }
}

}  // namespace

int64_t tallest_arrow(const DataFlowGraph& g) {
  const uint32_t drawn = drawn_count(g);
  int64_t tallest = 0;
  for (uint32_t v = 0; v < drawn; ++v) {
    for (uint32_t child : g.children(v)) {
      tallest = std::max(tallest, std::abs(static_cast<int64_t>(row_y(g.level[child])) - row_y(g.level[v])));
    }
  }
  return tallest;
}

int part_colour(int part) {
  // Parts beyond the standard and user colours reuse them from the start.
  int slot = part % (kStandardPartColours + kUserColours);
  if (slot < kStandardPartColours) return slot < 6 ? slot + 1 : slot + 2;  // skips 0 and 7
  return 32 + (slot - kStandardPartColours);
}

std::string part_colour_objects(int part_count) {
  std::string out;
  int user = std::min(kUserColours, std::max(0, part_count - kStandardPartColours));
  for (int i = 0; i < user; ++i) {
    out += "0 ";
    append_int(out, 32 + i);
    out += ' ';
    // Golden-ratio steps of the hue keep neighbouring parts apart in colour.
    double h = static_cast<double>(i) * 0.6180339887498949;
    out += hue_colour(h - static_cast<int>(h));
    out += '\n';
  }
  return out;
}

std::vector<int> count_vertices_per_stage(const DataFlowGraph& g) {
  const uint32_t drawn = drawn_count(g);
  int highest = -1;
  for (uint32_t v = 0; v < drawn; ++v) highest = std::max(highest, g.stage[v]);
  std::vector<int> counts(static_cast<size_t>(highest + 1), 0);
  for (uint32_t v = 0; v < drawn; ++v) {
    if (g.stage[v] >= 0) ++counts[static_cast<size_t>(g.stage[v])];
  }
  if (tracing()) {
    std::printf("Nodes per stage\n");
    for (size_t s = 0; s < counts.size(); ++s) std::printf("stage %d: %d\n", static_cast<int>(s), counts[s]);
    std::printf("Finished Nodes per stage\n");
  }
  return counts;
}

std::string vertex_label(const DataFlowGraph& graph, uint32_t v) {
  char buf[128];
  TextCursor out{buf};
  put_label(out, graph, v);
  return std::string(buf, out.at);
}

std::string xfig_node_cmd(int x, int y, const std::string& text, int font_size) {
  char buf[256];
  TextCursor out{buf};
  put_box_start(out, x, y, font_size);
  return std::string(buf, out.at) + text + std::string(kLabelEnd);
}

std::string fig_string_text(std::string_view text) {
  std::string out(text.size() * kFigEscapeBytes, '\0');
  out.resize(static_cast<size_t>(put_fig_text(out.data(), text) - out.data()));
  return out;
}

void replace_all(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

void write_drawing(const DataFlowGraph& graph, const std::string& formula, const std::string& name,
                   std::span<const int32_t> element, int32_t part_count) {
  const bool partitions = part_count > 0;
  const uint32_t drawn = drawn_count(graph);
  if (tracing()) std::printf("node_to_fig_file: copying the formula\n");
  std::string file_name = name + ".fig";
  progress_begin("writing " + file_name, drawn);
  if (tracing()) std::printf("node_to_fig_file: assigning positions\n");
  check_columns(graph);
  if (tracing()) std::printf("node_to_fig_file: building %s\n", file_name.c_str());

  // The drawing goes out through a buffer of 1 MiB, or in blocks of a few hundred KiB formatted on
  // worker threads; a drawing of millions of vertices is gigabytes of text and is never held whole.
  OutputFile file(file_name);
  if (tracing()) std::printf("node_to_fig_file: writing the header and the title\n");
  file.append(kHeader);
  if (partitions) file.append(part_colour_objects(part_count));  // colour definitions precede every object
  // The title is the formula as a FIG string, copied piece by piece: a builder's formula of 2^20
  // points is a few hundred megabytes.
  TextCursor title = file.cursor();
  put_box_start(title, 0, -1000, 14);
  file.advance(title);
  std::string_view rest = formula;
  while (!rest.empty()) {
    size_t n = std::min(rest.size(), OutputFile::kMaxRecord);
    if (std::any_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n), is_fig_control)) {
      n = std::min(n, OutputFile::kMaxRecord / kFigEscapeBytes);
    }
    file.advance(put_fig_text(file.room(), rest.substr(0, n)));
    rest.remove_prefix(n);
  }
  file.append(kLabelEnd);
  if (partitions) write_part_legend(file, part_count);

  if (tracing()) std::printf("node_to_fig_file: writing nodes\n");
  write_records(
      file, drawn, kBoxBytes,
      [&](auto& sink, uint64_t first, uint64_t last) {
        write_boxes(sink, graph, partitions ? element : std::span<const int32_t>(), static_cast<uint32_t>(first),
                    static_cast<uint32_t>(last));
      },
      [](uint64_t last) { progress_advance(last); });

  if (tracing()) std::printf("node_to_fig_file: writing edges\n");
  const std::vector<uint8_t> colour = arrow_colours(drawn);
  write_records(file, drawn, kArrowBytesPerVertex, [&](auto& sink, uint64_t first, uint64_t last) {
    write_arrows(sink, graph, colour, static_cast<uint32_t>(first), static_cast<uint32_t>(last));
  });

  if (tracing()) std::printf("node_to_fig_file: writing %s\n", file_name.c_str());
  file.commit();
  progress_end();
  std::printf("Created file: %s\n", file_name.c_str());
}
