#include "partition/metis_partition.h"

#include <metis.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "partition/partition_report.h"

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
      *message = std::string("ERROR: -parts ") + texts.parts + " is out of range: at least 2 parts. Aborting.\n";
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
                                     bool recursive) {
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
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_SEED] = 1;
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t objval = 0;
  std::vector<idx_t> part(static_cast<size_t>(vertices), 0);
  auto call = recursive ? METIS_PartGraphRecursive : METIS_PartGraphKway;
  int status = call(&vertices, &ncon, xadj.data(), adjncy.data(), vwgt.data(), nullptr, adjwgt.data(), &nparts,
                    nullptr, ubvec.data(), options, &objval, part.data());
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

// Within the balance limit beats outside it; then the smaller cut; then the earlier candidate.
// Answers the index of the best candidate and its cut; the candidates must not all be empty.
size_t pick_best(const PartitionGraph& g, const std::vector<PartitionChoice>& candidates, int32_t parts,
                 double tolerance, bool per_stage, bool* balanced_out, int64_t* cut_out) {
  size_t best = candidates.size();
  bool best_balanced = false;
  double best_excess = 0;
  int64_t best_cut = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (candidates[i].part.empty()) continue;
    double excess = balance_excess(g, candidates[i].part, parts, tolerance, per_stage);
    bool balanced = excess <= 1.0 + 1e-9;
    int64_t cut = edge_cut(g, candidates[i].part);
    bool better = best == candidates.size() || (balanced && !best_balanced) ||
                  (balanced == best_balanced && (balanced ? cut < best_cut : excess < best_excess));
    if (better) {
      best = i;
      best_balanced = balanced;
      best_excess = excess;
      best_cut = cut;
    }
  }
  *balanced_out = best_balanced;
  *cut_out = best_cut;
  return best;
}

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

}  // namespace

PartitionChoice best_window_mapping(const PartitionGraph& g, int32_t parts) {
  PartitionChoice choice;
  if (parts < 2 || (parts & (parts - 1)) != 0) return choice;  // the deals pick whole bits
  std::vector<int64_t> line = data_lines(g);
  int64_t highest_line = 0;
  int32_t highest_stage = -1;
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v == g.root || g.stage[v] < 0) continue;
    if (line[v] < 0) return choice;
    highest_line = std::max(highest_line, line[v]);
    highest_stage = std::max(highest_stage, g.stage[v]);
  }
  int32_t line_bits = 0, part_bits = 0;
  while ((highest_line >> line_bits) != 0) ++line_bits;
  while ((1 << part_bits) < parts) ++part_bits;
  if (line_bits < part_bits || highest_stage < 0) return choice;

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
  const size_t square = static_cast<size_t>(deals) * static_cast<size_t>(deals);
  // within[s][d]: cut of the edges inside stage s under deal d; between[s][d * deals + e]: cut of the
  // edges from stage s (deal d) to stage s + 1 (deal e). Edges that skip stages are left to the exact
  // measurement of the result.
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
        pu[d] = part_of(line[u], d);
        pv[d] = part_of(line[v], d);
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
  // Cheapest chain of deals, stage by stage.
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
  choice.part.assign(static_cast<size_t>(g.vertex_count), 0);
  for (int32_t v = 0; v < g.vertex_count; ++v) {
    if (v != g.root && g.stage[v] >= 0) choice.part[v] = part_of(line[v], chosen[static_cast<size_t>(g.stage[v])]);
  }
  choice.method = "by data line: bits chosen per stage";
  return choice;
}

PartitionChoice choose_partition(const PartitionGraph& g, const PartitionOptions& options) {
  const int32_t parts = options.parts;
  const bool per_stage = options.balance_stages;
  std::vector<PartitionChoice> candidates;
  candidates.push_back(best_level_mapping(g, parts, RankKey::kLevel));
  candidates.push_back(best_level_mapping(g, parts, RankKey::kDataLine));
  bool balanced = false;
  int64_t cut = 0;
  size_t best = pick_best(g, candidates, parts, options.tolerance, per_stage, &balanced, &cut);

  // A balanced structured mapping within 2 % of the transpose hand mapping's cut is kept as it is: METIS
  // does not beat that hand mapping on these networks, and with one constraint per stage it costs
  // several times the rest of the run. METIS is asked only when the structure gives no such mapping.
  int64_t lines = entering_lines(g);
  double target = 1.02 * transpose_cut(lines, parts);
  bool structured_enough = balanced && cut <= target;
  // More parts than sqrt(N) need more than one transpose, which one switch of deal cannot make: the
  // per-stage choice of bits finds the chain of transposes.
  if (!structured_enough || transpose_count(lines, parts) > 1) {
    candidates.push_back(best_window_mapping(g, parts));
    best = pick_best(g, candidates, parts, options.tolerance, per_stage, &balanced, &cut);
    structured_enough = balanced && cut <= target;
  }
  if (!structured_enough) {
    const char* balance = per_stage ? ", one constraint per stage" : "";
    candidates.push_back({metis_partition(g, parts, options.tolerance, per_stage, false),
                          std::string("METIS k-way") + balance});
    candidates.push_back({metis_partition(g, parts, options.tolerance, per_stage, true),
                          std::string("METIS recursive bisection") + balance});
    best = pick_best(g, candidates, parts, options.tolerance, per_stage, &balanced, &cut);
  }
  PartitionChoice choice = std::move(candidates[best]);
  if (g.root >= 0) choice.part[g.root] = 0;
  return choice;
}
