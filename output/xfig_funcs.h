// The FIG 3.2 drawing of the data-flow graph.
#ifndef VEXA_OUTPUT_XFIG_FUNCS_H_
#define VEXA_OUTPUT_XFIG_FUNCS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct DataFlowGraph;

/// Writes `name`.fig: the formula as title, then a box per vertex but the root, at the column of
/// its stage and the row of its level, and an arrow per edge. With `part_count` parts, every box is
/// filled with the colour of its vertex's `element` and a legend of the parts' colours sits above
/// the title.
void write_drawing(const DataFlowGraph& graph, const std::string& formula, const std::string& name,
                   std::span<const int32_t> element = {}, int32_t part_count = 0);
/// The tallest arrow of the drawing of `graph`: the largest difference in height between the two ends
/// of an edge, in FIG units.
int64_t tallest_arrow(const DataFlowGraph& graph);
/// fig2dev (3.2.8) squares an arrow's height in a 32-bit number: a taller arrow comes out as garbage
/// in PDF, PNG and EPS (SVG is spared).
constexpr int64_t kFig2devTallestArrow = 46340;
/// The xfig colour number of part `part`: the standard colours but black and white, then user colours
/// (32 and up, defined by part_colour_objects).
int part_colour(int part);
/// The colour pseudo-objects ("0 NUM #RRGGBB") of the user colours that `part_count` parts need.
std::string part_colour_objects(int part_count);
/// Number of drawn vertices at each stage from 0 to the highest one found.
std::vector<int> count_vertices_per_stage(const DataFlowGraph& graph);
/// The label of vertex `v` ("DFT_3_8_3", "T_2_5_16", "INPUT_0").
std::string vertex_label(const DataFlowGraph& graph, uint32_t v);
/// The three-line box record of a labelled box at (x, y).
std::string xfig_node_cmd(int x, int y, const std::string& text, int font_size);
/// `text` as the characters of a FIG string (the title's): backslashes shown as dollars, control
/// bytes and DEL as the visible text \ooo of their octal value; every other byte as it is.
std::string fig_string_text(std::string_view text);
/// Replaces every `from` in `text` by `to`.
void replace_all(std::string& text, char from, char to);

#endif  // VEXA_OUTPUT_XFIG_FUNCS_H_
