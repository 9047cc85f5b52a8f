// A check of the graph file a completed run wrote, for the fuzz targets: a file that the
// partitioner would reject is a fault even when the run ended normally.
#ifndef VEXA_FUZZ_GRAPH_FILE_CHECK_H_
#define VEXA_FUZZ_GRAPH_FILE_CHECK_H_

#include <string>

/// Empty when `graph` is a well-formed graph file: a header "V E 11 1", then V lines of a weight
/// and pairs "neighbour edge-weight" with neighbours from 1 to V, 2E pairs in all. Else the fault.
std::string graph_file_fault(const std::string& graph);

/// Aborts (a finding for the fuzzer) when the run that wrote files under base name `name`
/// completed and its graph file has a fault.
void check_completed_run(const std::string& name);

#endif  // VEXA_FUZZ_GRAPH_FILE_CHECK_H_
