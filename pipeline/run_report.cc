/*
 * Turns the measured figures of a run into one JSON document, returned as text for the caller to
 * write. report_document fixes the order of the sections and hands a single JsonWriter by
 * reference to the helpers, so the order of calls is the order of the output. write_run,
 * write_graph and write_engines write their own key; the other helpers write a bare value, and
 * their caller must have written its key just before. graph_figures stands apart: it runs earlier
 * and counts the graph for the section that write_graph prints.
 */
#include "pipeline/run_report.h"

#include <algorithm>

#include "util/json_writer.h"

#ifndef VEXA_VERSION
// A build can define this as a quoted string; without one the report still compiles and gives this
// word as the tool's version.
#define VEXA_VERSION "unknown"
#endif

namespace {

// The first `max_bytes` bytes of `text` or fewer, never ending inside a UTF-8 sequence.
std::string_view head_of(std::string_view text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  // text[end] is the first byte left out, and it exists because the text is longer than max_bytes.
  // While it is a continuation byte (10xxxxxx) the cut would split a character, so the end moves
  // back. With bytes 61 C3 A9 and max_bytes 2, A9 moves the end to 1, where C3 stops it, and only
  // 61 is kept. Three steps suffice because a UTF-8 sequence has at most four bytes; the bound
  // also limits what malformed text loses.
  for (int k = 0; k < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++k) --end;
  return text.substr(0, end);
}

void write_run(JsonWriter& w, const RunReport& r) {
  w.key("run").begin_object();
  w.key("name").text(r.name);
  const std::string_view shown = head_of(r.formula, kReportFormulaBytes);
  w.key("formula").begin_object();
  w.key("text").text(shown);
  // The length of the full formula, not of the text shown, so a reader can tell how much was cut
  // when "whole" is false.
  w.key("bytes").integer(static_cast<int64_t>(r.formula.size()));
  w.key("whole").boolean(shown.size() == r.formula.size());
  w.end_object();
  w.key("type");
  if (r.type.empty()) {
    w.null();
  } else {
    w.text(r.type);
  }
  w.key("size");
  // The size follows the type, not its own value: without a type a size of 0 would read as a real
  // one.
  if (r.type.empty()) {
    w.null();
  } else {
    w.integer(r.size);
  }
  w.key("inputs").begin_array();
  for (const ReportInput& input : r.inputs) w.begin_object().key("option").text(input.option).key("path").text(input.path).end_object();
  w.end_array();
  w.end_object();
}

void write_graph(JsonWriter& w, const GraphFigures& g) {
  w.key("graph").begin_object();
  w.key("vertices").integer(g.vertices);
  w.key("edges").integer(g.edges);
  w.key("stages").integer(g.stages);
  w.key("levels").integer(g.levels);
  w.key("work").integer(g.work);
  w.key("vertices_per_stage").integers(g.vertices_per_stage);
  w.key("work_per_stage").integers(g.work_per_stage);
  w.end_object();
}

// The cut, the volume and the worst stage of a partition, and its mapped cost when it has one.
void write_quality(JsonWriter& w, const PartitionReport& r, int64_t mapped_cost) {
  w.begin_object();
  w.key("edge_cut").integer(r.edge_cut);
  w.key("volume").integer(r.volume);
  // A negative cost means there is none; the key is then left out, not set to null.
  if (mapped_cost >= 0) w.key("mapped_cost").integer(mapped_cost);
  w.key("worst_stage_imbalance").decimal(r.worst_stage_imbalance);
  w.end_object();
}

// A partition's figures: those of -parts K, and those of the elements of a mapping.
void write_partition(JsonWriter& w, const PartitionFigures& f) {
  const PartitionReport& r = f.result;
  w.begin_object();
  w.key("parts").integer(r.parts);
  w.key("method").text(f.method);
  w.key("edge_cut").integer(r.edge_cut);
  w.key("volume").integer(r.volume);
  w.key("load").begin_object();
  w.key("per_part").integers(r.load);
  w.key("min").integer(r.min_load);
  w.key("max").integer(r.max_load);
  w.key("imbalance").decimal(r.imbalance);
  w.end_object();
  w.key("worst_stage");
  // A negative stage means no stage was found to be the worst, and 0 is a real stage.
  if (r.worst_stage >= 0) {
    w.begin_object().key("stage").integer(r.worst_stage).key("imbalance").decimal(r.worst_stage_imbalance).end_object();
  } else {
    w.null();
  }
  w.key("refinement");
  if (f.refined) {
    w.begin_object();
    w.key("before");
    write_quality(w, f.before, f.mapped_before);
    w.key("after");
    write_quality(w, f.after, f.mapped_after);
    w.end_object();
  } else {
    w.null();
  }
  w.key("shares").begin_array();
  // The shorter of fair_share and load ends the loop, so without fair shares the array is empty.
  // work_share is read by the same index without a check of its own and must be at least as long.
  for (size_t p = 0; p < f.fair_share.size() && p < r.load.size(); ++p) {
    w.begin_object();
    w.key("element").integer(static_cast<int64_t>(p));
    w.key("load").integer(r.load[p]);
    w.key("work").decimal(f.work_share[p]);
    w.key("share").decimal(f.fair_share[p]);
    w.end_object();
  }
  w.end_array();
  w.key("within_limits").boolean(f.within_limits);
  w.end_object();
}

void write_mapping(JsonWriter& w, const MappingFigures& f) {
  w.begin_object();
  w.key("topology").begin_object().key("shape").text(f.shape).key("elements").integer(f.element_count).end_object();
  w.key("mapped_cost").integer(f.mapped_cost);
  w.key("partition");
  // The elements of the topology are the parts here, so this object has the same members as the
  // one for a plain partition.
  write_partition(w, f.partition);
  w.end_object();
}

void write_annealing_cost(JsonWriter& w, const AnnealingCost& c) {
  w.begin_object().key("cost").integer(c.total).key("mapped_cost").integer(c.mapped).key("overload").integer(c.overload).end_object();
}

void write_annealing(JsonWriter& w, const MappingFigures& f) {
  w.begin_object();
  w.key("elements").text(f.on_topology ? "topology" : "parts");
  w.key("before");
  write_annealing_cost(w, f.anneal_before);
  w.key("after");
  write_annealing_cost(w, f.anneal_after);
  w.key("temperature_steps").integer(f.temperature_steps);
  w.end_object();
}

// What sets a bound of a schedule: a pool, the input stream or a channel.
void write_limit(JsonWriter& w, int64_t cycles, const ScheduleFigures::Limit& l) {
  w.begin_object();
  w.key("cycles").integer(cycles);
  // The sign of kind selects the case: positive is a pool, 0 the input stream, negative a channel.
  // A channel reuses two fields: element holds its source and size its destination.
  if (l.kind > 0) {
    w.key("set_by").text("pool");
    w.key("kind").text(l.kind_word);
    w.key("size").integer(l.size);
    w.key("element").integer(l.element);
  } else if (l.kind == 0) {
    w.key("set_by").text("input stream");
  } else {
    w.key("set_by").text("channel");
    w.key("from").integer(l.element);
    w.key("to").integer(l.size);
  }
  w.key("text").text(l.text);
  w.end_object();
}

void write_schedule(JsonWriter& w, const ScheduleFigures& f) {
  w.begin_object();
  w.key("streamed").boolean(f.streamed);
  // The two branches write different keys, so a reader must look at "streamed" before expecting a
  // period or a makespan.
  if (f.streamed) {
    w.key("period").integer(f.period);
    w.key("period_bound");
    write_limit(w, f.period_bound, f.period_limit);
    w.key("period_over_bound").decimal(f.period_over_bound);
    w.key("latency").integer(f.latency);
  } else {
    w.key("makespan").integer(f.makespan);
    w.key("critical_path_bound").integer(f.critical_path_bound);
    w.key("pool_bound");
    write_limit(w, f.pool_bound, f.pool);
    w.key("makespan_over_bound");
    if (f.has_bound_ratio) {
      w.decimal(f.makespan_over_bound);
    } else {
      w.null();
    }
    w.key("pre_scheduling");
    // A negative value means no comparison was made between scheduling with and without it.
    if (f.with_pre_scheduling >= 0) {
      w.begin_object().key("without").integer(f.without_pre_scheduling).key("with").integer(f.with_pre_scheduling).end_object();
    } else {
      w.null();
    }
  }
  w.key("utilisation").decimals(f.utilisation);
  w.key("values_held").integers(f.held);
  w.key("in_flight");
  if (f.in_flight.values > 0) {
    w.begin_object().key("values").integer(f.in_flight.values).key("from").integer(f.in_flight.from).key("to").integer(f.in_flight.to).end_object();
  } else {
    w.null();
  }
  w.end_object();
}

// One member per engine that ran. An engine added to the pipeline adds its figures to RunReport and
// its member here (and to the "engines" object of docs/report.schema.json).
void write_engines(JsonWriter& w, const RunReport& r) {
  // A null pointer in the report means the engine did not run, and its key is absent.
  w.key("engines").begin_object();
  if (r.partition != nullptr) {
    w.key("partition");
    write_partition(w, *r.partition);
  }
  if (r.mapping != nullptr && r.mapping->on_topology) {
    w.key("mapping");
    write_mapping(w, *r.mapping);
  }
  // Tested apart from the topology: a partition annealed on its parts has mapping figures but no
  // "mapping" member, while an annealed topology mapping gives both members.
  if (r.mapping != nullptr && r.mapping->annealed) {
    w.key("annealing");
    write_annealing(w, *r.mapping);
  }
  if (r.schedule != nullptr) {
    w.key("schedule");
    write_schedule(w, *r.schedule);
  }
  w.end_object();
}

}  // namespace

// The first pass finds the highest stage and level, which size the per-stage arrays; the second
// fills them. Stages 0, 0, 1 with weights 2, 3, 4 and no root give 2 stages, work 5 and 4 per
// stage, and 9 in total. An empty graph leaves both maxima at -1, hence 0 stages and empty arrays.
// The weights are indexed by vertex number.
GraphFigures graph_figures(const DataFlowGraph& graph, std::span<const int32_t> weight) {
  GraphFigures g;
  const uint32_t vertices = graph.vertex_count();
  g.vertices = vertices;
  g.edges = static_cast<int64_t>(graph.edge_count());
  int32_t highest_stage = -1, highest_level = -1;
  for (uint32_t v = 0; v < vertices; ++v) {
    highest_stage = std::max(highest_stage, graph.stage[v]);
    highest_level = std::max(highest_level, graph.level[v]);
  }
  g.stages = highest_stage + 1;
  g.levels = highest_level + 1;
  g.work_per_stage.assign(static_cast<size_t>(g.stages), 0);
  g.vertices_per_stage.assign(static_cast<size_t>(g.stages), 0);
  for (uint32_t v = 0; v < vertices; ++v) {
    // The root and vertices without a stage add no work and are in no stage's count, yet
    // g.vertices includes them, so the per-stage counts can sum to less. The test on the stage
    // also keeps a negative one from becoming a huge index.
    if ((graph.has_root() && v == graph.root()) || graph.stage[v] < 0) continue;
    const size_t s = static_cast<size_t>(graph.stage[v]);
    g.work_per_stage[s] += weight[v];
    g.vertices_per_stage[s] += 1;
    g.work += weight[v];
  }
  return g;
}

std::string report_document(const RunReport& r) {
  JsonWriter w;
  w.begin_object();
  w.key("report").text("vexa_gl run");
  w.key("version").integer(kReportVersion);
  w.key("tool").begin_object().key("name").text("vexa_gl").key("version").text(VEXA_VERSION).end_object();
  write_run(w, r);
  write_graph(w, r.graph);
  write_engines(w, r);
  w.key("files").begin_array();
  for (const std::string& file : r.files) w.text(file);
  w.end_array();
  w.key("phases").begin_array();
  if (r.times != nullptr) {
    for (const PhaseTimes::Phase& phase : r.times->phases) {
      w.begin_object().key("name").text(phase.name).key("seconds").decimal(phase.seconds).end_object();
    }
  }
  w.end_array();
  // Read while the document is built, so the time to write the report file is not in it.
  w.key("seconds").decimal(r.times != nullptr ? r.times->elapsed() : 0.0);
  w.end_object();
  return w.document();
}
