// The run's trace level (-d) and the one way code asks whether to trace.
#ifndef VEXA_UTIL_TRACE_H_
#define VEXA_UTIL_TRACE_H_

/// Trace level of the run (-d); any value other than 0 turns tracing and the pauses on.
extern int debug;

/// True when the run traces: every component and node is made and named on standard output.
inline bool tracing() { return debug != 0; }

#endif  // VEXA_UTIL_TRACE_H_
