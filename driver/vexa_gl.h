// The run configuration and the entry point of the tool.
#ifndef VEXA_DRIVER_VEXA_GL_H_
#define VEXA_DRIVER_VEXA_GL_H_

#include <string>

#include "partition/metis_partition.h"
#include "util/trace.h"

/// Formula given with -exp, or null.
extern const char* g_expression;
/// Base name of the output files (-name), or null.
extern const char* g_name;
/// -top value: the topology file to map the graph onto, or null.
extern const char* g_top;
/// Algorithm type (-type), or null.
extern const char* g_type;
/// Transform size (-size), 0 until validation converts it.
extern int g_size;
/// -tm: start temperature of the annealing (-sa); 0 picks one.
extern float g_Tmelting;
/// -cf: cooling factor of the annealing (-sa); 0 picks one.
extern float g_cooling_factor;
/// -tsteps: temperature steps of the annealing (-sa); 0 picks a number.
extern int g_tsteps;
/// -stop: temperature steps without improvement before the annealing (-sa) stops; 0 picks a number.
extern int g_stop_iter;
/// -pert: kind of move of the annealing (-sa), a MoveKind number; absent picks moves to a neighbour's element.
extern int g_pert;
/// -gadelta: delta of the genetic optimizer (stored only).
extern float g_ga_delta;
/// -gaavg: averaging length of the genetic optimizer, kept in 16 bits (stored only).
extern short g_ga_avg_length;
/// -res: resource file name of the scheduler (stored only).
extern std::string g_res_file_name;
/// -glut: interactive view requested (stored only).
extern bool g_glut;
/// -sa: refine the mapping onto the -top topology by simulated annealing.
extern bool g_sa;
/// -sr: build the size series instead of one formula.
extern bool g_sa_recursive;
/// -rnd: start the mapping onto the -top topology at random instead of with Scotch.
extern bool g_rand_init_part;
/// -pre: pre-scheduling requested (stored only).
extern bool g_presched;
/// -nofig: skip the drawing, for graphs far too large to look at.
extern bool g_no_drawing;
/// Weight table to read (-weights), "weight.def" in the current directory by default.
extern std::string g_weights_file;
/// -q: no progress lines on standard error.
extern bool g_quiet;
/// -parts, -tol, -totalbal, -metis5: the partitioning of the run.
extern PartitionOptions g_partition;
/// Running total of processor seconds for the time report.
extern double TOTALTmr;

/// Fills the run configuration from the command line; ends the process when it is unusable.
void proc_command_line_parameters(int argc, char** argv);

/// Processor time used by the process so far, in seconds.
double seconds();

/// The whole of main: reads the options, picks the formula and hands it to the pipeline.
int run_main(int argc, char** argv);

#endif  // VEXA_DRIVER_VEXA_GL_H_
