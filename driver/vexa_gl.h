// The command line read into the run configuration, and the entry point of the tool.
#ifndef VEXA_DRIVER_VEXA_GL_H_
#define VEXA_DRIVER_VEXA_GL_H_

#include <string>

#include "pipeline/run_config.h"
#include "util/trace.h"

/// Reads the command line into the run configuration and sets the trace level from it; ends the process
/// when the command line is unusable, and after the help or version text.
RunConfig read_command_line(int argc, char** argv);

/// Processor time used by the process so far, in seconds.
double seconds();

/// The whole of main: reads the options, picks the formula and hands it to the pipeline.
int run_main(int argc, char** argv);

#endif  // VEXA_DRIVER_VEXA_GL_H_
