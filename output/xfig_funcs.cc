#include "output/xfig_funcs.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "util/progress.h"
#include "driver/vexa_gl.h"
#include "util/string_funcs.h"
#include "graph/node.h"
#include "output/output_file.h"
#include "util/trace.h"

namespace {

constexpr int kBoxWidth = 700;
constexpr int kBoxHeight = 300;
constexpr int kColumnStep = 1050;
constexpr int kRowStep = 600;
constexpr int kHighestDrawnStage = 100;

const char kHeader[] =
    "#FIG 3.2\nLandscape\nCenter\nInches\nLetter\n100.00\nSingle\n-2\n1200 2\n";

// A short record assembled in a local buffer and appended to the output in one piece, which
// keeps the per-field cost of large drawings low.
struct Record {
  char buf[512];
  char* end = buf;

  void text(const char* t, size_t n) {
    std::memcpy(end, t, n);
    end += n;
  }
  template <size_t N>
  void text(const char (&t)[N]) { text(t, N - 1); }
  void number(long long v) { end = std::to_chars(end, buf + sizeof buf, v).ptr; }
  // A blank, then the number.
  void field(long long v) {
    *end++ = ' ';
    number(v);
  }
  void flush_to(std::string& out) { out.append(buf, end); }
};

// Appends the label of a node: kind and level, then size and level for a DFT, index and size
// for a twiddle.
void append_node_text(std::string& out, const Node* node) {
  out += st_dev_type(node->type);
  out += '_';
  append_int(out, node->level);
  if (node->type == DEV_DFT) {
    out += '_';
    append_int(out, node->size);
    out += '_';
    append_int(out, node->level);
  } else if (node->type == DEV_T) {
    out += '_';
    append_int(out, node->index);
    out += '_';
    append_int(out, node->size);
  }
}

// Standard colours that show black text on a light tint: all of 0-31 but black (0) and white (7).
constexpr int kStandardPartColours = 30;
// xfig defines at most 512 user colours, numbered from 32.
constexpr int kUserColours = 512;
// Area fill 30 is a tint halfway between the colour and white, so the black labels stay readable.
constexpr int kPartAreaFill = 30;

// Appends the first two lines of a box record and the label line up to its text; a `fill_colour` of 0 or
// more fills the box with a tint of that colour, one depth below its label.
void append_box_start(std::string& out, int x, int y, int font_size, int fill_colour = -1) {
  Record r;
  if (fill_colour < 0) {
    r.text("2 2 0 1 0 7 50 -1 -1 0.000 0 0 -1 0 0 5\n");
  } else {
    r.text("2 2 0 1 0");
    r.field(fill_colour);
    r.text(" 51 -1");
    r.field(kPartAreaFill);
    r.text(" 0.000 0 0 -1 0 0 5\n");
  }
  long long x0 = x, y0 = y, x1 = x0 + kBoxWidth, y1 = y0 + kBoxHeight;
  r.field(x0); r.field(y0);
  r.field(x1); r.field(y0);
  r.field(x1); r.field(y1);
  r.field(x0); r.field(y1);
  r.field(x0); r.field(y0);
  r.text("\n 4 0 0 50 -1 0 ");
  r.number(font_size);
  r.text(" 0.0000 4 75 345");
  r.field(x0 + 150);
  r.field(y0 + 225);
  r.text(" ");
  r.flush_to(out);
}

// Appends the three-line record of a labelled box to `out`.
void append_node_cmd(std::string& out, int x, int y, const std::string& text, int font_size) {
  append_box_start(out, x, y, font_size);
  out += text;
  out += "\\001\n";
}

// Appends the arrow record of the edge from `from` to its child `to`.
void append_arrow(std::string& out, const Node* from, const Node* to, int colour) {
  Record r;
  r.text("2 1 0 1 ");
  r.number(colour);
  r.text(" 7 50 -1 -1 0.000 0 0 -1 1 0 2\n1 1 1.00 60.00 120.00\n");
  long long fx = from->x, fy = static_cast<long long>(from->y) + kBoxHeight / 2;
  long long tx = to->x, ty = static_cast<long long>(to->y) + kBoxHeight / 2;
  if (to->stage < from->stage) {
    tx += kBoxWidth;  // backwards edge: left side of the parent to right side of the child
  } else {
    fx += kBoxWidth;
  }
  r.number(fx); r.field(fy);
  r.field(tx); r.field(ty);
  r.text("\n");
  r.flush_to(out);
}

// step * value, clamped to int so that absurd stages or levels cannot overflow.
int scaled(int step, int value) {
  long long v = static_cast<long long>(step) * value;
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<int>(v);
}

// The legend: one filled box "part P" per part, in rows of eight above the title box.
void append_part_legend(std::string& out, int part_count) {
  constexpr int kPerRow = 8;
  for (int p = 0; p < part_count; ++p) {
    int x = kColumnStep * (p % kPerRow);
    int y = -1000 - kRowStep * (1 + p / kPerRow);
    append_box_start(out, x, y, 8, part_colour(p));
    out += "part ";
    append_int(out, p);
    out += "\\001\n";
  }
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

}  // namespace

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

std::vector<int> count_nodes_per_stage() {
  int highest = -1;
  for (const Node* n : g_all_nodes) {
    if (n->stage > highest) highest = n->stage;
  }
  std::vector<int> counts(static_cast<size_t>(highest + 1), 0);
  for (const Node* n : g_all_nodes) {
    if (n->stage >= 0) ++counts[static_cast<size_t>(n->stage)];
  }
  if (debug != 0) {
    std::printf("Nodes per stage\n");
    for (size_t s = 0; s < counts.size(); ++s) std::printf("stage %d: %d\n", static_cast<int>(s), counts[s]);
    std::printf("Finished Nodes per stage\n");
  }
  return counts;
}

void assign_node_x_y() {
  if (debug != 0) std::printf("In AssingXY: counting nodes per stage\n");
  count_nodes_per_stage();
  if (debug != 0) std::printf("In AssingXY: assigning positions to %d nodes\n", static_cast<int>(g_all_nodes.size()));
  for (Node* n : g_all_nodes) {
    int s = n->stage;
    if (debug != 0) std::printf("In AssingXY: node [%s] stage %d level %d\n", hex_id(n).c_str(), s, n->level);
    if (s > kHighestDrawnStage) {
      std::printf("\t\tPossible error in this node!!\n");
      s = 0;
    }
    n->x = scaled(kColumnStep, s);
    n->y = scaled(kRowStep, n->level);
    if (debug != 0) std::printf("Assigned position [%s] (%d,%d)\n", hex_id(n).c_str(), n->x, n->y);
  }
  if (debug != 0) std::printf("In AssingXY: finished\n");
}

std::string build_node_text(const Node* node) {
  std::string text;
  append_node_text(text, node);
  return text;
}

std::string xfig_node_cmd(int x, int y, const std::string& text, int font_size) {
  std::string out;
  append_node_cmd(out, x, y, text, font_size);
  return out;
}

void replace_all(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

void node_to_fig_file(const std::string& formula, bool partitions, int part_count) {
  if (debug != 0) std::printf("node_to_fig_file: copying the formula\n");
  std::string file_name = std::string(g_name != nullptr ? g_name : "") + ".fig";
  progress_begin("writing " + file_name, g_all_nodes.size());
  if (debug != 0) std::printf("node_to_fig_file: assigning positions\n");
  assign_node_x_y();
  if (debug != 0) std::printf("node_to_fig_file: building %s\n", file_name.c_str());

  // The drawing goes out through a buffer of a few MiB; a drawing of millions of nodes is
  // gigabytes of text and is never held whole.
  OutputFile file(file_name);
  std::string& out = file.buffer();
  if (debug != 0) std::printf("node_to_fig_file: writing the header and the title\n");
  out += kHeader;
  if (partitions) out += part_colour_objects(part_count);  // colour definitions precede every object
  // The title is the formula with its backslashes shown as dollars, written piece by piece: a
  // builder's formula of 2^20 points is a few hundred megabytes.
  append_box_start(out, 0, -1000, 14);
  constexpr size_t kPiece = 1 << 20;
  for (size_t at = 0; at < formula.size(); at += kPiece) {
    size_t from = out.size();
    out.append(formula, at, kPiece);
    std::replace(out.begin() + static_cast<long>(from), out.end(), '\\', '$');
    file.flush_if_full();
  }
  out += "\\001\n";
  if (partitions) append_part_legend(out, part_count);
  file.flush_if_full();

  if (debug != 0) std::printf("node_to_fig_file: writing nodes\n");
  for (size_t i = 0; i < g_all_nodes.size(); ++i) {
    const Node* n = g_all_nodes[i];
    if (debug != 0) std::printf("Writing node index[%d] to fig file \n", static_cast<int>(i));
    progress_advance(i);
    if (!n->visible) continue;
    append_box_start(out, n->x, n->y, 8, partitions ? part_colour(n->partition) : -1);
    append_node_text(out, n);
    out += "\\001\n";
    file.flush_if_full();
  }

  if (debug != 0) std::printf("node_to_fig_file: writing edges\n");
  for (const Node* n : g_all_nodes) {
    if (!n->visible) continue;
    int colour = std::rand() % 20;
    if (colour == 7) colour = 0;  // white arrows would not show
    for (const Node* child : n->children) {
      if (debug != 0) std::printf("Doing [%s] child of [%s]\n", hex_id(child).c_str(), hex_id(n).c_str());
      append_arrow(out, n, child, colour);
      file.flush_if_full();
    }
  }

  if (debug != 0) std::printf("node_to_fig_file: writing %s\n", file_name.c_str());
  file.commit();
  progress_end();
  std::printf("Created file: %s\n", file_name.c_str());
}
