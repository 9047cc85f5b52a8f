#include "graph/cleanup.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "util/string_funcs.h"
#include "graph/node.h"
#include "util/trace.h"

bool is_weightless(const Node* n) {
  return n->type == DEV_I || n->type == DEV_PERM || (n->type == DEV_T && n->index == 1);
}

void set_all_visible(NodeGraph& graph) {
  for (Node* n : graph.nodes) n->visible = true;
}

namespace {

// Prefix sums over a list that only grows at its end.
struct Fenwick {
  std::vector<int> tree;  // tree[k - 1] holds the sum over (k - lowbit(k), k]

  // Sum of the first k values.
  int prefix(size_t k) const {
    int sum = 0;
    for (; k > 0; k -= k & (~k + 1)) sum += tree[k - 1];
    return sum;
  }
  void push_back(int v) {
    size_t k = tree.size() + 1;
    tree.push_back(prefix(k - 1) - prefix(k - (k & (~k + 1))) + v);
  }
  void add(size_t i, int v) {
    for (size_t k = i + 1; k <= tree.size(); k += k & (~k + 1)) tree[k - 1] += v;
  }
};

// Lookup of a long edge list. Removed entries become null (tombstones) so that the
// positions of the others stay put; the list is closed up when the clean-up ends.
struct ListIndex {
  struct Span {
    size_t first;
    size_t last;
  };
  std::unordered_map<Node*, Span> occurrences;  // first and last live position of each neighbour
  std::vector<size_t> next;                      // next live position of the same neighbour, or npos
  Fenwick removed;                               // 1 at each tombstone

  static constexpr size_t npos = static_cast<size_t>(-1);

  void add(Node* n, size_t pos) {
    next.push_back(npos);
    removed.push_back(0);
    auto [it, fresh] = occurrences.try_emplace(n, Span{pos, pos});
    if (!fresh) {
      next[it->second.last] = pos;
      it->second.last = pos;
    }
  }
};

// Edits the edge lists of the graph with the meaning of Node::delete_edge and the edge
// adders, at a cost independent of the list lengths. Short lists are edited in place;
// a list that is long when an entry is removed from it gets an index.
class Rewirer {
 public:
  // Removes the first occurrence of n from `list`; returns its position among the
  // entries still present, or -1 when n is absent.
  int remove_first(std::vector<Node*>& list, Node* n) {
    auto found = indexes_.find(&list);
    if (found == indexes_.end()) {
      if (list.size() <= kShortList) {
        auto it = std::find(list.begin(), list.end(), n);
        if (it == list.end()) return -1;
        int pos = static_cast<int>(it - list.begin());
        list.erase(it);
        return pos;
      }
      found = build_index(list);
    }
    ListIndex& index = found->second;
    auto occ = index.occurrences.find(n);
    if (occ == index.occurrences.end()) return -1;
    size_t at = occ->second.first;
    if (index.next[at] == ListIndex::npos) {
      index.occurrences.erase(occ);
    } else {
      occ->second.first = index.next[at];
    }
    int pos = static_cast<int>(at) - index.removed.prefix(at);
    list[at] = nullptr;
    index.removed.add(at, 1);
    return pos;
  }

  void append(std::vector<Node*>& list, Node* n) {
    list.push_back(n);
    auto found = indexes_.find(&list);
    if (found != indexes_.end()) found->second.add(n, list.size() - 1);
  }

  // Node::delete_edge(n) on `owner`.
  void delete_edge(Node* owner, Node* n) {
    remove_first(owner->children, n);
    int pos = remove_first(owner->parents, n);
    if (pos >= 0) trace_format("Located edge to erase at %d\n", pos);
  }

  // Node::add_source_edge(n) on `owner`.
  void add_source_edge(Node* owner, Node* n) {
    append(owner->children, n);
    append(n->parents, owner);
  }

  // The first entry still present in `list`, or null.
  Node* first(const std::vector<Node*>& list) const {
    for (Node* n : list) {
      if (n != nullptr) return n;
    }
    return nullptr;
  }

  // The entries still present in `list`, in order.
  std::vector<Node*> live(const std::vector<Node*>& list) const {
    std::vector<Node*> out;
    out.reserve(list.size());
    for (Node* n : list) {
      if (n != nullptr) out.push_back(n);
    }
    return out;
  }

  // Closes up every indexed list.
  void finish() {
    for (auto& [list, index] : indexes_) std::erase(*list, nullptr);
    indexes_.clear();
  }

 private:
  static constexpr size_t kShortList = 32;

  std::unordered_map<std::vector<Node*>*, ListIndex>::iterator build_index(std::vector<Node*>& list) {
    auto [it, fresh] = indexes_.try_emplace(&list);
    ListIndex& index = it->second;
    index.occurrences.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) index.add(list[i], i);
    return it;
  }

  std::unordered_map<std::vector<Node*>*, ListIndex> indexes_;
};

}  // namespace

void hide_weightless_nodes(NodeGraph& graph) {
  Rewirer rewire;
  for (Node* n : graph.nodes) {
    if (tracing()) {
      std::printf("hide_weightless_nodes: [%s]:%d\n", hex_id(n).c_str(), static_cast<int>(n->type));
    }
    if (!is_weightless(n)) {
      n->visible = true;
      continue;
    }
    n->visible = false;
    // The first parent takes over every child; a node without parents is only hidden.
    Node* p = rewire.first(n->parents);
    if (p == nullptr) continue;
    for (Node* g : rewire.live(n->children)) {
      rewire.delete_edge(g, n);
      rewire.add_source_edge(p, g);
    }
    rewire.delete_edge(p, n);
  }
  rewire.finish();
  std::erase_if(graph.nodes, [](const Node* n) { return !n->visible; });
}

void compact_stages(NodeGraph& graph, int output_stage) {
  // The table covers stage 0 to the output terminals' stage and every stage actually present.
  long long lo = 0;
  long long hi = output_stage;
  for (const Node* n : graph.nodes) {
    lo = std::min<long long>(lo, n->stage);
    hi = std::max<long long>(hi, n->stage);
  }
  std::vector<int> table(hi >= lo ? static_cast<size_t>(hi - lo + 1) : 0, 0);
  for (const Node* n : graph.nodes) {
    trace_format("[%s] adding to stage:%d\n", hex_id(n).c_str(), n->stage);
    ++table[static_cast<size_t>(n->stage - lo)];
  }
  int next = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == 0) continue;
    table[i] = next;
    trace_format("[%d] stage:%d is not empty\n", next, static_cast<int>(lo + static_cast<long long>(i)));
    ++next;
  }
  for (Node* n : graph.nodes) {
    n->stage = table[static_cast<size_t>(n->stage - lo)];
    trace_format("node[%s] is in stage %d\n", hex_id(n).c_str(), n->stage);
  }
}
