/*
 * Writes printf-style output to standard output behind two gates: the trace level opens every
 * writer here, while the silent flag closes only the chatter one, and only at level 0.
 */
#include "util/trace.h"

#include <cstdarg>
#include <cstdio>

int debug = 0;

namespace {

bool silent_run = false;

}  // namespace

void set_silent(bool silent) { silent_run = silent; }

bool chatter() { return tracing() || !silent_run; }

void chatter_format(const char* format, ...) {
  // Returning before va_start leaves no argument list to end.
  if (!chatter()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void trace_line(const char* text) {
  if (!tracing()) return;
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
}

void trace_format(const char* format, ...) {
  if (!tracing()) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
}

void trace_banner(const char* title) {
  if (tracing()) std::printf("\n=================\n%s\n=================\n", title);
}
