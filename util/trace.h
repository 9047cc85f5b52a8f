// The run's trace level (-d), the one way code asks whether to trace, and the trace lines; and the
// lines every untraced run writes unless it is silent (-s).
#ifndef VEXA_UTIL_TRACE_H_
#define VEXA_UTIL_TRACE_H_

/// Trace level of the run (-d); any value other than 0 turns tracing and the pauses on.
extern int debug;

/// True when the run traces: every component and node is made and named on standard output.
inline bool tracing() { return debug != 0; }

/// True when the trace level is above `level`: the most detailed traces of a few steps.
inline bool tracing_above(int level) { return debug > level; }

/// When the run traces: writes `text` and a line end to standard output.
void trace_line(const char* text);

/// When the run traces: writes to standard output as printf does. Its arguments are computed in any
/// case, so a trace whose text is costly to make stays inside `if (tracing())`.
void trace_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// When the run traces: writes `title` between two rules of "=" signs, each on its own line, after an
/// empty line.
void trace_banner(const char* title);

/// -s: set once by the driver, before the run starts, like the trace level. A silent run leaves out the
/// lines that every run writes at level 0 beside its results (the builder's formula and its echo, the
/// tables of direct sums, the lines of terms read from text); the lines of the files written, the
/// reports and the errors stay. A traced run writes everything.
void set_silent(bool silent);

/// True when the run writes those lines: it traces, or it is not silent.
bool chatter();

/// When chatter() holds: writes to standard output as printf does.
void chatter_format(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif  // VEXA_UTIL_TRACE_H_
