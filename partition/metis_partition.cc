#include "partition/metis_partition.h"

#include <fcntl.h>
#include <metis.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>


namespace {

// A whole number, all of the text (leading "+" or blanks not allowed); false for anything else.
bool parse_whole(const char* text, long long* value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, *value);
  return ec == std::errc() && ptr == end && ptr != text;
}

// A finite decimal number, all of the text.
bool parse_number(const char* text, double* value) {
  const char* end = text + std::strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, *value);
  return ec == std::errc() && ptr == end && ptr != text && std::isfinite(*value);
}

// The one of `values` whose word is `text`, into `out`; false when none is.
template <typename T, size_t N>
bool match_word(const char* text, const T (&values)[N], const char* (*word_of)(T), T* out) {
  for (T value : values) {
    if (std::strcmp(text, word_of(value)) == 0) {
      *out = value;
      return true;
    }
  }
  return false;
}

// Stages that carry work, numbered densely: the balance constraint of each vertex, -1 for none.
std::vector<int32_t> stage_constraints(const PartitionGraph& g, int32_t* count) {
  int32_t highest = -1;
  for (int32_t s : g.stage) highest = std::max(highest, s);
  std::vector<int64_t> total(static_cast<size_t>(highest + 1), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && g.stage[v] >= 0) total[g.stage[v]] += g.weight[v];
  }
  std::vector<int32_t> number_of_stage(total.size(), -1);
  *count = 0;
  for (size_t s = 0; s < total.size(); ++s) {
    if (total[s] > 0) number_of_stage[s] = (*count)++;
  }
  std::vector<int32_t> constraint(static_cast<size_t>(g.vertex_count), -1);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && g.stage[v] >= 0) constraint[v] = number_of_stage[g.stage[v]];
  }
  return constraint;
}

// The data line of every vertex: the line a value would keep through an in-place evaluation of the
// network. Vertices without parents start the line of their level; a vertex passes its incoming lines,
// in increasing order, to its children in child-list order (an operation's output j takes the line of
// its j-th input), and is keyed by the smallest line it receives. This undoes the permutations between
// the stages, so the self-sorting algorithms rank like the in-place ones.
std::vector<int64_t> data_lines(const PartitionGraph& g) {
  const size_t n = static_cast<size_t>(g.vertex_count);
  std::vector<int64_t> in_begin(n + 1, 0);
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    if (u == g.root) continue;
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) ++in_begin[g.child[k] + 1];
  }
  for (size_t v = 0; v < n; ++v) in_begin[v + 1] += in_begin[v];
  std::vector<int64_t> in_line(static_cast<size_t>(in_begin[n]), 0);
  std::vector<int64_t> filled(in_begin.begin(), in_begin.end() - 1);
  std::vector<int64_t> missing(n, 0);
  for (size_t v = 0; v < n; ++v) missing[v] = in_begin[v + 1] - in_begin[v];

  std::vector<int64_t> key(n, 0);
  std::vector<int32_t> ready;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && missing[v] == 0) ready.push_back(v);
  }
  std::vector<int64_t> lines;
  while (!ready.empty()) {
    int32_t u = ready.back();
    ready.pop_back();
    lines.assign(in_line.begin() + in_begin[u], in_line.begin() + in_begin[u + 1]);
    if (lines.empty()) lines.push_back(g.level[u]);
    std::sort(lines.begin(), lines.end());
    key[u] = lines.front();
    size_t j = 0;
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k, ++j) {
      int32_t c = g.child[k];
      in_line[static_cast<size_t>(filled[c]++)] = lines[std::min(j, lines.size() - 1)];
      if (--missing[c] == 0) ready.push_back(c);
    }
  }
  // Vertices on a cycle (none in a data-flow graph) keep the key of their level.
  for (size_t v = 0; v < n; ++v) {
    if (missing[v] != 0) key[v] = g.level[v];
  }
  return key;
}

// Rank of every vertex among the vertices of its stage, ordered by `key` (then vertex number), and the
// number of vertices of each stage. The root has no rank (-1).
void stage_ranks(const PartitionGraph& g, const std::vector<int64_t>& key, std::vector<int32_t>* rank,
                 std::vector<int32_t>* stage_size) {
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(g.vertex_count));
  int32_t highest = -1;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v == g.root || g.stage[v] < 0) continue;
    order.push_back(v);
    highest = std::max(highest, g.stage[v]);
  }
  std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    if (g.stage[a] != g.stage[b]) return g.stage[a] < g.stage[b];
    if (key[a] != key[b]) return key[a] < key[b];
    return a < b;
  });
  rank->assign(static_cast<size_t>(g.vertex_count), -1);
  stage_size->assign(static_cast<size_t>(highest + 1), 0);
  for (int32_t v : order) (*rank)[v] = (*stage_size)[g.stage[v]]++;
}

std::vector<int64_t> key_of(const PartitionGraph& g, RankKey key) {
  if (key == RankKey::kDataLine) return data_lines(g);
  return std::vector<int64_t>(g.level.begin(), g.level.end());
}

int32_t deal(LevelDeal how, int32_t rank, int32_t stage_size, int32_t parts) {
  if (how == LevelDeal::kCyclic) return rank % parts;
  return static_cast<int32_t>(static_cast<int64_t>(rank) * parts / stage_size);
}

// One deal applied to every stage.
std::vector<int32_t> uniform_deal(const PartitionGraph& g, LevelDeal how, int32_t parts,
                                  const std::vector<int32_t>& rank, const std::vector<int32_t>& stage_size) {
  std::vector<int32_t> part(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (rank[v] >= 0) part[v] = deal(how, rank[v], stage_size[g.stage[v]], parts);
  }
  return part;
}

const char* deal_name(LevelDeal how) { return how == LevelDeal::kBlocks ? "blocks" : "cyclic"; }

// METIS reports some failures with printf on standard output, which is this tool's product: while it
// runs, standard output goes to /dev/null (flushed on both sides, so nothing of either side crosses).
class SilencedStdout {
 public:
  SilencedStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
    if (null >= 0) close(null);
  }
  ~SilencedStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  SilencedStdout(const SilencedStdout&) = delete;
  SilencedStdout& operator=(const SilencedStdout&) = delete;

 private:
  int saved_ = -1;
};

// METIS's target part weights (part-major, one per constraint) for the shares of `limits`; empty when
// the shares are even.
std::vector<real_t> target_weights(const LoadLimits* limits, int32_t parts, int32_t constraints, bool per_stage) {
  std::vector<real_t> tpwgts;
  if (limits == nullptr || !limits->uneven_shares || limits->parts != parts) return tpwgts;
  bool by_group = per_stage && limits->groups == constraints && limits->stage_of_group.front() >= 0;
  tpwgts.assign(static_cast<size_t>(parts) * static_cast<size_t>(constraints), 0);
  for (int32_t c = 0; c < constraints; ++c) {
    double sum = 0;
    std::vector<double> w(static_cast<size_t>(parts), 0);
    for (int32_t p = 0; p < parts; ++p) {
      if (by_group) {
        w[p] = limits->fair[limits->slot(c, p)];
      } else {
        for (int32_t group = 0; group < limits->groups; ++group) w[p] += limits->fair[limits->slot(group, p)];
      }
      sum += w[p];
    }
    for (int32_t p = 0; p < parts; ++p) {
      double share = sum > 0 ? w[p] / sum : 1.0 / parts;
      tpwgts[static_cast<size_t>(p) * constraints + c] = static_cast<real_t>(share);
    }
  }
  return tpwgts;
}

}  // namespace

bool read_partition_options(const PartitionOptionTexts& texts, PartitionOptions* options, std::string* message,
                            std::string* detail) {
  PartitionOptions o;
  o.metis5 = texts.metis5;
  o.balance_stages = !texts.total_balance;
  if (texts.parts != nullptr) {
    long long k = 0;
    if (!parse_whole(texts.parts, &k)) {
      *message = std::string("ERROR: -parts needs a whole number of parts, not \"") + texts.parts + "\". Aborting.\n";
      *detail = "-parts K splits the graph into K parts; K is a whole number from 2 up to the number of "
                "vertices that carry work";
      return false;
    }
    if (k < 2 || k > std::numeric_limits<int32_t>::max()) {
      *message = std::string("ERROR: -parts ") + texts.parts + " is out of range: " +
                 (k < 2 ? "at least 2 parts" : "at most 2147483647 parts") + ". Aborting.\n";
      *detail = "a partition needs at least 2 parts and at most one part per vertex that carries work";
      return false;
    }
    o.parts = static_cast<int32_t>(k);
  }
  if (texts.tolerance != nullptr) {
    double percent = 0;
    if (!parse_number(texts.tolerance, &percent) || percent <= 0 || percent > 100) {
      *message = std::string("ERROR: -tol needs a load tolerance in percent above 0 and at most 100, not \"") +
                 texts.tolerance + "\". Aborting.\n";
      *detail = "-tol 5 lets the busiest part carry up to 5 % more than the mean load";
      return false;
    }
    o.tolerance = percent / 100.0;
  }
  const RefineMode modes[] = {RefineMode::kSwaps, RefineMode::kMoves, RefineMode::kBoth, RefineMode::kNone};
  if (texts.refine != nullptr && !match_word(texts.refine, modes, refine_mode_word, &o.refine)) {
    *message = std::string("ERROR: -refine needs kl, fm, both or none, not \"") + texts.refine + "\". Aborting.\n";
    *detail = "-refine kl swaps pairs of vertices of a stage between two parts, fm moves single vertices, "
              "both does both (the default), none keeps the start as it is";
    return false;
  }
  const RefineObjective objectives[] = {RefineObjective::kCut, RefineObjective::kVolume};
  if (texts.objective != nullptr && !match_word(texts.objective, objectives, refine_objective_word, &o.objective)) {
    *message = std::string("ERROR: -obj needs cut or vol, not \"") + texts.objective + "\". Aborting.\n";
    *detail = "-obj cut minimises the edges between parts (the default), vol the communication volume: for "
              "every vertex, the other parts that need its value";
    return false;
  }
  o.objective_given = texts.objective != nullptr;
  *options = o;
  return true;
}

int32_t work_vertex_count(const PartitionGraph& g) {
  int32_t count = 0;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && g.weight[v] > 0) ++count;
  }
  return count;
}

std::vector<int32_t> metis_partition(const PartitionGraph& g, int32_t parts, double tolerance, bool per_stage,
                                     bool recursive, const LoadLimits* shares) {
  if (g.vertex_count == 0 || g.neighbour.size() > static_cast<size_t>(std::numeric_limits<idx_t>::max())) {
    return {};
  }
  idx_t vertices = g.vertex_count;
  std::vector<idx_t> xadj(g.neighbour_begin.begin(), g.neighbour_begin.end());
  std::vector<idx_t> adjncy(g.neighbour.begin(), g.neighbour.end());
  std::vector<idx_t> adjwgt(g.neighbour_weight.begin(), g.neighbour_weight.end());

  int32_t constraints = 1;
  std::vector<idx_t> vwgt;
  std::vector<int32_t> constraint;
  if (per_stage) constraint = stage_constraints(g, &constraints);
  // One weight per vertex and constraint: past this many entries (256 MiB) the stages share one
  // constraint, so a formula with very many stages cannot exhaust memory here.
  constexpr int64_t kMaxWeightEntries = int64_t{1} << 26;
  if (static_cast<int64_t>(vertices) * constraints > kMaxWeightEntries) per_stage = false;
  if (per_stage) {
    if (constraints == 0) constraints = 1;
    vwgt.assign(static_cast<size_t>(vertices) * static_cast<size_t>(constraints), 0);
    for (int32_t v = 0; v < vertices; ++v) {
      if (constraint[v] >= 0) {
        vwgt[static_cast<size_t>(v) * constraints + static_cast<size_t>(constraint[v])] = g.weight[v];
      }
    }
  } else {
    constraints = 1;
    vwgt.assign(g.weight.begin(), g.weight.end());
    if (g.root >= 0) vwgt[g.root] = 0;
  }

  idx_t ncon = constraints;
  idx_t nparts = parts;
  std::vector<real_t> ubvec(static_cast<size_t>(constraints), static_cast<real_t>(1.0 + tolerance));
  std::vector<real_t> tpwgts = target_weights(shares, parts, constraints, per_stage);
  idx_t options[METIS_NOPTIONS];
  // The library's defaults, its fixed seed among them: runs repeat, and match gpmetis on the same file.
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t objval = 0;
  std::vector<idx_t> part(static_cast<size_t>(vertices), 0);
  auto call = recursive ? METIS_PartGraphRecursive : METIS_PartGraphKway;
  int status = METIS_ERROR;
  {
    SilencedStdout quiet;
    status = call(&vertices, &ncon, xadj.data(), adjncy.data(), vwgt.data(), nullptr, adjwgt.data(), &nparts,
                  tpwgts.empty() ? nullptr : tpwgts.data(), ubvec.data(), options, &objval, part.data());
  }
  if (status != METIS_OK) return {};
  std::vector<int32_t> result(part.begin(), part.end());
  if (g.root >= 0) result[g.root] = 0;
  return result;
}

std::vector<int32_t> level_mapping(const PartitionGraph& g, int32_t parts, RankKey key, LevelDeal first,
                                   LevelDeal second, int32_t switch_stage) {
  std::vector<int32_t> rank, stage_size;
  stage_ranks(g, key_of(g, key), &rank, &stage_size);
  std::vector<int32_t> part(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (rank[v] < 0) continue;
    LevelDeal how = g.stage[v] < switch_stage ? first : second;
    part[v] = deal(how, rank[v], stage_size[g.stage[v]], parts);
  }
  return part;
}

PartitionChoice best_level_mapping(const PartitionGraph& g, int32_t parts, RankKey key) {
  std::vector<int32_t> rank, stage_size;
  stage_ranks(g, key_of(g, key), &rank, &stage_size);
  std::vector<int32_t> blocks = uniform_deal(g, LevelDeal::kBlocks, parts, rank, stage_size);
  std::vector<int32_t> cyclic = uniform_deal(g, LevelDeal::kCyclic, parts, rank, stage_size);

  // The cut as a function of the switch stage t (0 .. stages): an edge between stages a <= b is dealt
  // by the second deal at both ends when t <= a, by the first at both ends when t > b, and across the
  // switch otherwise. Difference arrays over t add each edge to its three ranges at once.
  const int32_t stages = static_cast<int32_t>(stage_size.size());
  // cut_change[order][t]: order 0 deals blocks first, order 1 cyclic first.
  std::vector<int64_t> cut_change[2] = {std::vector<int64_t>(static_cast<size_t>(stages) + 2, 0),
                                        std::vector<int64_t>(static_cast<size_t>(stages) + 2, 0)};
  const std::vector<int32_t>* deals[2][2] = {{&blocks, &cyclic}, {&cyclic, &blocks}};
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    for (int64_t k = g.neighbour_begin[u]; k < g.neighbour_begin[u + 1]; ++k) {
      int32_t v = g.neighbour[static_cast<size_t>(k)];
      if (v < u || rank[u] < 0 || rank[v] < 0) continue;
      int64_t w = g.neighbour_weight[static_cast<size_t>(k)];
      int32_t a = u, b = v;
      if (g.stage[a] > g.stage[b]) std::swap(a, b);
      size_t sa = static_cast<size_t>(g.stage[a]), sb = static_cast<size_t>(g.stage[b]);
      for (int order = 0; order < 2; ++order) {
        const std::vector<int32_t>& first = *deals[order][0];
        const std::vector<int32_t>& second = *deals[order][1];
        std::vector<int64_t>& change = cut_change[order];
        int64_t both_second = second[a] != second[b] ? w : 0;
        int64_t across = first[a] != second[b] ? w : 0;
        int64_t both_first = first[a] != first[b] ? w : 0;
        change[0] += both_second;
        change[sa + 1] += across - both_second;
        change[sb + 1] += both_first - across;
      }
    }
  }
  int64_t best_cut = std::numeric_limits<int64_t>::max();
  int best_order = 0;
  int32_t best_switch = 0;
  for (int order = 0; order < 2; ++order) {
    int64_t cut = 0;
    for (int32_t t = 0; t <= stages; ++t) {
      cut += cut_change[order][static_cast<size_t>(t)];
      if (cut < best_cut) {
        best_cut = cut;
        best_order = order;
        best_switch = t;
      }
    }
  }
  LevelDeal first = best_order == 0 ? LevelDeal::kBlocks : LevelDeal::kCyclic;
  LevelDeal second = best_order == 0 ? LevelDeal::kCyclic : LevelDeal::kBlocks;
  PartitionChoice choice;
  choice.part = level_mapping(g, parts, key, first, second, best_switch);
  std::string ranked = key == RankKey::kDataLine ? "by data line: " : "by level: ";
  if (best_switch == 0 || best_switch == stages) {
    choice.method = ranked + deal_name(best_switch == 0 ? second : first);
  } else {
    choice.method = ranked + deal_name(first) + ", then " + deal_name(second) + " from stage " +
                    std::to_string(best_switch);
  }
  return choice;
}

namespace {

// The transposes of the hand mapping of `lines` data lines (a power of two assumed) into `parts` parts:
// a part number takes log2(parts) of the log2(lines) bits of a line, and each phase of the algorithm
// deals by bits that its butterflies do not pair, so ceil(log lines / (log lines - log parts)) phases
// are needed. -1 when there are fewer than two lines per part.
double transpose_count(int64_t lines, int32_t parts) {
  if (lines < 2 || parts < 2) return 0;
  double line_bits = std::log2(static_cast<double>(lines));
  double free_bits = line_bits - std::log2(static_cast<double>(parts));
  if (free_bits < 1) return -1;
  return std::ceil(line_bits / free_bits - 1e-9) - 1;
}

// The cut of that hand mapping: each transpose moves lines * (1 - 1/parts) values between parts.
double transpose_cut(int64_t lines, int32_t parts) {
  double transposes = transpose_count(lines, parts);
  if (transposes < 0) return static_cast<double>(lines);
  return transposes * static_cast<double>(lines) * (1.0 - 1.0 / parts);
}

// Vertices other than the root without parents: the data lines that enter the network.
int64_t entering_lines(const PartitionGraph& g) {
  std::vector<char> has_parent(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    if (u == g.root) continue;
    for (int64_t k = g.child_begin[u]; k < g.child_begin[u + 1]; ++k) has_parent[g.child[k]] = 1;
  }
  int64_t lines = 0;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && !has_parent[v]) ++lines;
  }
  return lines;
}

// The deal of every stage (out of `deals` deals, part_of(v, d) the part of vertex v under deal d) that
// together cut least, counting the edges within each stage and between consecutive stages (edges that
// skip stages are left to the exact measurement of the result): a cheapest chain, stage by stage.
template <typename PartOf>
std::vector<int32_t> cheapest_deal_chain(const PartitionGraph& g, int32_t deals, size_t stages, PartOf part_of) {
  const size_t square = static_cast<size_t>(deals) * static_cast<size_t>(deals);
  // within[s][d]: cut of the edges inside stage s under deal d; between[s][d * deals + e]: cut of the
  // edges from stage s (deal d) to stage s + 1 (deal e).
  std::vector<std::vector<int64_t>> within(stages, std::vector<int64_t>(static_cast<size_t>(deals), 0));
  std::vector<std::vector<int64_t>> between(stages, std::vector<int64_t>(square, 0));
  std::vector<int32_t> pu(static_cast<size_t>(deals)), pv(static_cast<size_t>(deals));
  for (int32_t u = 0; u < g.vertex_count; ++u) {
    if (u == g.root || g.stage[u] < 0) continue;
    for (int64_t k = g.neighbour_begin[u]; k < g.neighbour_begin[u + 1]; ++k) {
      int32_t v = g.neighbour[static_cast<size_t>(k)];
      if (v == g.root || g.stage[v] < 0) continue;
      size_t su = static_cast<size_t>(g.stage[u]), sv = static_cast<size_t>(g.stage[v]);
      if (!((su == sv && u < v) || sv == su + 1)) continue;
      int64_t w = g.neighbour_weight[static_cast<size_t>(k)];
      for (int32_t d = 0; d < deals; ++d) {
        pu[d] = part_of(u, d);
        pv[d] = part_of(v, d);
      }
      if (su == sv) {
        for (int32_t d = 0; d < deals; ++d) within[su][d] += pu[d] != pv[d] ? w : 0;
        continue;
      }
      int64_t* row = between[su].data();
      for (int32_t d = 0; d < deals; ++d) {
        for (int32_t e = 0; e < deals; ++e) row[d * deals + e] += pu[d] != pv[e] ? w : 0;
      }
    }
  }
  std::vector<std::vector<int64_t>> best(stages, std::vector<int64_t>(static_cast<size_t>(deals), 0));
  std::vector<std::vector<int32_t>> from(stages, std::vector<int32_t>(static_cast<size_t>(deals), 0));
  best[0] = within[0];
  for (size_t s = 1; s < stages; ++s) {
    for (int32_t e = 0; e < deals; ++e) {
      int64_t cheapest = std::numeric_limits<int64_t>::max();
      for (int32_t d = 0; d < deals; ++d) {
        int64_t c = best[s - 1][d] + between[s - 1][static_cast<size_t>(d) * deals + e];
        if (c < cheapest) {
          cheapest = c;
          from[s][e] = d;
        }
      }
      best[s][e] = cheapest + within[s][e];
    }
  }
  std::vector<int32_t> chosen(stages, 0);
  chosen[stages - 1] = static_cast<int32_t>(std::min_element(best[stages - 1].begin(), best[stages - 1].end()) -
                                            best[stages - 1].begin());
  for (size_t s = stages - 1; s > 0; --s) chosen[s - 1] = from[s][chosen[s]];
  return chosen;
}

// Data lines of every vertex with a stage, their bit count and the highest stage; false when a vertex
// has no line or there is no stage.
bool line_layout(const PartitionGraph& g, std::vector<int64_t>* line, int32_t* line_bits, int32_t* highest_stage) {
  *line = data_lines(g);
  int64_t highest_line = 0;
  *highest_stage = -1;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v == g.root || g.stage[v] < 0) continue;
    if ((*line)[v] < 0) return false;
    highest_line = std::max(highest_line, (*line)[v]);
    *highest_stage = std::max(*highest_stage, g.stage[v]);
  }
  *line_bits = 0;
  while ((highest_line >> *line_bits) != 0) ++*line_bits;
  return *highest_stage >= 0;
}

}  // namespace

PartitionChoice best_window_mapping(const PartitionGraph& g, int32_t parts) {
  PartitionChoice choice;
  if (parts < 2 || (parts & (parts - 1)) != 0) return choice;  // the deals pick whole bits
  std::vector<int64_t> line;
  int32_t line_bits = 0, highest_stage = -1, part_bits = 0;
  if (!line_layout(g, &line, &line_bits, &highest_stage)) return choice;
  while ((1 << part_bits) < parts) ++part_bits;
  if (line_bits < part_bits) return choice;

  // Deal d < windows takes the line bits d .. d + part_bits - 1; deal windows + l - 1 takes the low l bits
  // and the top part_bits - l bits.
  const int32_t windows = line_bits - part_bits + 1;
  const int32_t deals = windows + part_bits - 1;
  auto part_of = [&](int64_t key, int32_t d) {
    if (d < windows) return static_cast<int32_t>((key >> d) & (parts - 1));
    int32_t low = d - windows + 1;
    int64_t high = key >> (line_bits - (part_bits - low));
    return static_cast<int32_t>((key & ((int64_t{1} << low) - 1)) | (high << low));
  };
  const size_t stages = static_cast<size_t>(highest_stage + 1);
  std::vector<int32_t> chosen =
      cheapest_deal_chain(g, deals, stages, [&](int32_t v, int32_t d) { return part_of(line[v], d); });
  choice.part.assign(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && g.stage[v] >= 0) choice.part[v] = part_of(line[v], chosen[static_cast<size_t>(g.stage[v])]);
  }
  choice.method = "by data line: bits chosen per stage";
  return choice;
}

PartitionChoice best_rotation_mapping(const PartitionGraph& g, int32_t parts) {
  PartitionChoice choice;
  std::vector<int64_t> line;
  int32_t line_bits = 0, highest_stage = -1;
  if (parts < 2 || parts > kMaxRotationParts || !line_layout(g, &line, &line_bits, &highest_stage)) return choice;
  const size_t stages = static_cast<size_t>(highest_stage) + 1;
  const int64_t keys = int64_t{1} << line_bits;
  // Counting the keys of every stage under every rotation must stay cheap.
  if (line_bits < 2 || line_bits > kMaxRotationBits ||
      static_cast<int64_t>(stages) * keys * line_bits > kMaxRotationWork) {
    return choice;
  }
  // The vertices of every stage.
  std::vector<std::vector<int32_t>> of_stage(stages);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && g.stage[v] >= 0) of_stage[static_cast<size_t>(g.stage[v])].push_back(v);
  }
  // part_under[d * n + v]: the part of v when its stage deals by rotation d.
  const size_t n = static_cast<size_t>(g.vertex_count);
  const int32_t deals = line_bits;
  std::vector<int16_t> part_under(static_cast<size_t>(deals) * n, 0);
  std::vector<int32_t> first(static_cast<size_t>(keys) + 1);
  std::vector<int32_t> sorted;
  const int64_t mask = keys - 1;
  for (int32_t d = 0; d < deals; ++d) {
    auto key = [&](int32_t v) {
      int64_t x = line[v];
      return d == 0 ? x : ((x >> d) | (x << (line_bits - d))) & mask;
    };
    for (const std::vector<int32_t>& members : of_stage) {
      if (members.empty()) continue;
      // Rank by the rotated line (then vertex number): a counting sort over the keys.
      std::fill(first.begin(), first.end(), 0);
      for (int32_t v : members) ++first[static_cast<size_t>(key(v)) + 1];
      for (size_t k = 1; k < first.size(); ++k) first[k] += first[k - 1];
      sorted.assign(members.size(), 0);
      for (int32_t v : members) sorted[static_cast<size_t>(first[static_cast<size_t>(key(v))]++)] = v;
      const int64_t size = static_cast<int64_t>(members.size());
      for (int64_t rank = 0; rank < size; ++rank) {
        part_under[static_cast<size_t>(d) * n + static_cast<size_t>(sorted[static_cast<size_t>(rank)])] =
            static_cast<int16_t>(rank * parts / size);
      }
    }
  }
  std::vector<int32_t> chosen = cheapest_deal_chain(g, deals, stages, [&](int32_t v, int32_t d) {
    return static_cast<int32_t>(part_under[static_cast<size_t>(d) * n + static_cast<size_t>(v)]);
  });
  choice.part.assign(n, 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && g.stage[v] >= 0) {
      choice.part[v] = part_under[static_cast<size_t>(chosen[static_cast<size_t>(g.stage[v])]) * n + static_cast<size_t>(v)];
    }
  }
  choice.method = "by data line: rotated blocks chosen per stage";
  return choice;
}

double transpose_reference(const PartitionGraph& g, int32_t parts) {
  return transpose_cut(entering_lines(g), parts);
}

double transpose_count_of(const PartitionGraph& g, int32_t parts) {
  return transpose_count(entering_lines(g), parts);
}
