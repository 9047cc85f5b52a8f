#include "output/metis_funcs.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "util/console.h"
#include "util/progress.h"
#include "driver/vexa_gl.h"
#include "util/string_funcs.h"
#include "graph/node.h"
#include "output/output_file.h"
#include "output/tokenize.h"
#include "util/trace.h"

std::vector<Node_Weight*> g_node_weights;

namespace {

// Look-up index over g_node_weights: (kind, size key) to the weight of the first matching entry.
// It covers the first `indexed_count` entries of the table; `last_indexed` detects a table that
// was replaced behind its back, which forces a rebuild.
struct Weight_Index {
  std::unordered_map<uint32_t, unsigned short> first_weight;
  size_t indexed_count = 0;
  const Node_Weight* last_indexed = nullptr;
};
Weight_Index weight_index;

// The weight file read last, named by the detail line of a missing entry.
std::string weight_file_read;

// Keeps every entry read reachable to the very end of the process, after the static table itself
// has been destroyed (leak checkers run after static destructors).
std::vector<Node_Weight*>& kept_entries() {
  static auto* kept = new std::vector<Node_Weight*>();
  return *kept;
}

void keep_until_exit(Node_Weight* entry) { kept_entries().push_back(entry); }

// Appends a new entry to the table.
void add_entry(Device_Type type, unsigned short size, unsigned short weight) {
  Node_Weight* entry = new Node_Weight(type, size, weight);
  keep_until_exit(entry);
  g_node_weights.push_back(entry);
}

uint32_t weight_key(Device_Type type, unsigned short size) {
  return (static_cast<uint32_t>(type) << 16) | size;
}

// Brings the index up to date with the entries appended since the last look-up.
void update_weight_index() {
  Weight_Index& w = weight_index;
  bool stale = w.indexed_count > g_node_weights.size() ||
               (w.indexed_count > 0 && g_node_weights[w.indexed_count - 1] != w.last_indexed);
  if (stale) w = Weight_Index();
  for (; w.indexed_count < g_node_weights.size(); ++w.indexed_count) {
    const Node_Weight* e = g_node_weights[w.indexed_count];
    w.first_weight.emplace(weight_key(e->type, e->size), e->weight);  // keeps the first entry
    w.last_indexed = e;
  }
}

// A weight-file number: read like atoi, then cut to its low 16 bits.
unsigned short read_u16(const std::string& word) {
  return static_cast<unsigned short>(static_cast<unsigned long long>(read_long(word)) & 0xFFFFu);
}

// Transform blocks are priced per size: their lines are "KEY size weight".
bool sized_key_kind(const std::string& key, Device_Type* kind) {
  if (key == "DFT") *kind = DEV_DFT;
  else if (key == "DHT") *kind = DEV_DHT;
  else if (key == "DCT") *kind = DEV_DCT;
  else return false;
  return true;
}

bool is_sized_kind(Device_Type type) { return type == DEV_DFT || type == DEV_DHT || type == DEV_DCT; }

// Kinds priced by a two-word line "KEY weight"; transform lines are handled apart.
bool simple_key_kind(const std::string& key, Device_Type* kind) {
  static const struct { const char* key; Device_Type kind; } kKeys[] = {
      {"INPUT", DEV_INPUT}, {"OUTPUT", DEV_OUTPUT}, {"ROOT", DEV_ROOT},
      {"U", DEV_U},         {"UT", DEV_UT},         {"T", DEV_T},
  };
  for (const auto& k : kKeys) {
    if (key == k.key) {
      *kind = k.kind;
      return true;
    }
  }
  return false;
}

// Appends " vertex edge_weight" for one neighbour.
void append_pair(std::string& out, const Node* neighbour, bool touches_root) {
  out += ' ';
  append_int(out, static_cast<long long>(neighbour->index) + 1);
  out += touches_root ? " 0" : " 1";
}

}  // namespace

void Node_Weight::print() const {
  std::printf("Device Type: %d, Size: %d, Weight: %d\n", static_cast<int>(type), size, weight);
}

void read_weight_file(std::string path) {
  std::ifstream file;
  std::error_code ec;
  // A directory opens like a file and then reads as an empty table: refuse it here.
  bool is_directory = std::filesystem::is_directory(path, ec);
  errno = 0;
  if (!is_directory) file.open(path, std::ios::binary);
  if (!file.is_open()) {
    std::string reason = is_directory ? "Is a directory" : errno != 0 ? std::strerror(errno) : "cannot be opened";
    fatal_with_detail("Could not open file: " + path + " . exiting program.\n",
                      "vexa_gl: cannot read the weight file '" + path + "': " + reason);
  }
  weight_file_read = path;
  if (debug != 0) std::printf("Opening file: %s\n", path.c_str());

  std::string line;
  std::vector<std::string> words;
  while (std::getline(file, line)) {
    words.clear();
    tokenize(line, &words, " ");
    if (words.size() < 2) continue;
    Device_Type kind;
    if (sized_key_kind(words[0], &kind)) {
      if (words.size() < 3) continue;
      add_entry(kind, read_u16(words[1]), read_u16(words[2]));
    } else if (simple_key_kind(words[0], &kind)) {
      add_entry(kind, 0, read_u16(words[1]));
    }
  }

  if (debug != 0) {
    std::printf("Created the following Node Weight entries:\n");
    for (const Node_Weight* e : g_node_weights) e->print();
  }
}

void release_weight_table() {
  for (Node_Weight* entry : kept_entries()) delete entry;
  std::vector<Node_Weight*>().swap(kept_entries());
  std::vector<Node_Weight*>().swap(g_node_weights);
  weight_index = Weight_Index();
}

unsigned short assign_node_weight(const Node* node) {
  update_weight_index();
  unsigned short size_key = is_sized_kind(node->type) ? static_cast<unsigned short>(node->size) : 0;
  auto found = weight_index.first_weight.find(weight_key(node->type, size_key));
  if (found != weight_index.first_weight.end()) return found->second;

  std::string message = "Node weight for type: " + st_to_dev_type(node->type);
  if (node->type == DEV_DFT) message += " size: " + std::to_string(node->size);
  message += " not found, please specify in weight definition file\n";
  std::string detail = "vexa_gl: the weight ";
  detail += weight_file_read.empty() ? "table" : "file '" + weight_file_read + "'";
  detail += " has no entry for " + st_to_dev_type(node->type);
  if (is_sized_kind(node->type)) detail += " of size " + std::to_string(node->size);
  fatal_with_detail(message, detail);
}

void to_metis_format(Node* root, const std::string* graph_text) {
  read_weight_file(g_weights_file);
  if (debug != 0) std::printf("\n\nTO_METIS_FORMAT: Opening file \n");
  std::string base = g_name != nullptr ? g_name : "";
  std::string graph_name = base + ".gph";
  std::string stage_name = base + ".stg";
  progress_begin("writing " + graph_name + " and " + stage_name, g_all_nodes.size());

  if (root != nullptr) {
    root->visible = true;
    g_all_nodes.push_back(root);
  }

  // First pass: vertex numbers and the edge count.
  int vertices = 0;
  long long edges = 0;
  for (size_t i = 0; i < g_all_nodes.size(); ++i) {
    Node* n = g_all_nodes[i];
    if (debug != 0) {
      std::printf("TO_METIS_FORMAT: Considering [%d]: %s\n", static_cast<int>(i), n->get_info().c_str());
    }
    if (n->visible) {
      if (debug != 0) std::printf("Is visible!\n");
      n->index = vertices++;
      edges += static_cast<long long>(n->children.size());
    } else {
      n->index = -1;
    }
  }
  if (debug != 0) {
    std::printf("TO_METIS_FORMAT: Got %d visible nodes and %lld edges\n", vertices, edges);
  }

  // Every weight is looked up before either file is made, so a missing entry leaves no file behind.
  std::vector<unsigned short> weights;
  weights.reserve(static_cast<size_t>(vertices));
  for (const Node* n : g_all_nodes) {
    if (n->visible) weights.push_back(assign_node_weight(n));
  }

  // Both files go out through buffers of a few MiB.
  OutputFile graph_file(graph_name);
  OutputFile stage_file(stage_name);
  std::string& graph = graph_file.buffer();
  std::string& stages = stage_file.buffer();
  bool plain_graph = graph_text == nullptr;
  if (plain_graph) {
    append_int(graph, vertices);
    graph += ' ';
    append_int(graph, edges);
    graph += " 11 1\n";
  }
  size_t vertex = 0;
  for (size_t i = 0; i < g_all_nodes.size(); ++i) {
    const Node* n = g_all_nodes[i];
    progress_advance(i);
    if (!n->visible) continue;
    unsigned short weight = weights[vertex++];

    append_int(stages, n->stage);
    stages += ' ';
    append_int(stages, static_cast<int>(n->type));
    stages += ' ';
    append_int(stages, n->size);
    stages += ' ';
    append_int(stages, n->partition);
    stages += '\n';

    if (plain_graph) {
      append_int(graph, weight);
      bool is_root = n->type == DEV_ROOT;
      for (const Node* child : n->children) append_pair(graph, child, is_root);
      for (const Node* parent : n->parents) append_pair(graph, parent, parent->type == DEV_ROOT);
      graph += '\n';
    }
    graph_file.flush_if_full();
    stage_file.flush_if_full();
  }

  if (graph_text != nullptr) graph_file.append(*graph_text);  // the METIS 5 form replaces the graph
  graph_file.commit();
  progress_end();
  std::printf("Created file: %s\n", graph_name.c_str());
  stage_file.commit();

  if (root != nullptr) g_all_nodes.pop_back();
  if (debug != 0) std::printf("TO_METIS_FORMAT: FINISHED\n");
}
