// The FIG 3.2 drawing of the data-flow graph.
#ifndef VEXA_OUTPUT_XFIG_FUNCS_H_
#define VEXA_OUTPUT_XFIG_FUNCS_H_

#include <string>
#include <vector>

struct Node;

/// Writes name.fig with the formula as title. With `partitions` every box is filled with the colour of its
/// node's `partition` and a legend of the `part_count` parts' colours sits above the title.
void node_to_fig_file(const std::string& formula, bool partitions, int part_count = 0);
/// The xfig colour number of part `part`: the standard colours but black and white, then user colours
/// (32 and up, defined by part_colour_objects).
int part_colour(int part);
/// The colour pseudo-objects ("0 NUM #RRGGBB") of the user colours that `part_count` parts need.
std::string part_colour_objects(int part_count);
/// Sets x and y of every node of g_all_nodes from its stage and level.
void assign_node_x_y();
/// Number of nodes at each stage from 0 to the highest one found.
std::vector<int> count_nodes_per_stage();
/// The label of a node ("DFT_3_8_3", "T_2_5_16", "INPUT_0").
std::string build_node_text(const Node* node);
/// The three-line box record of a labelled box at (x, y).
std::string xfig_node_cmd(int x, int y, const std::string& text, int font_size);
/// Replaces every `from` in `text` by `to`.
void replace_all(std::string& text, char from, char to);

#endif  // VEXA_OUTPUT_XFIG_FUNCS_H_
