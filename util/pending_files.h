// The temporary files of a run that are not yet in place, in a fixed table that a signal handler
// can read: a run ended by SIGTERM, SIGINT, SIGPIPE or SIGHUP, or by the fatal end, removes them
// before it goes, so that no partial file is left and every old output stays as it was.
#ifndef VEXA_UTIL_PENDING_FILES_H_
#define VEXA_UTIL_PENDING_FILES_H_

/// Most temporary files open at once (a run writes at most two at a time).
constexpr int kMaxPendingFiles = 16;
/// Longest path the table holds, with its terminating zero.
constexpr int kMaxPendingPathBytes = 4096;

/// Notes `path` as a temporary file to remove if the run ends before it is put in place; returns
/// its slot, or -1 when the path is too long or the table is full.
int add_pending_file(const char* path);

/// Forgets the file of `slot` (put in place or removed); -1 is ignored.
void drop_pending_file(int slot);

/// Removes every noted file and forgets it. Async-signal-safe: it only calls unlink.
void remove_pending_files();

/// Installs the handlers of SIGTERM, SIGINT, SIGPIPE and SIGHUP that remove the noted files and
/// then end the process by the same signal, with the status it gives by default. A signal that the
/// process was started with ignored stays ignored (nohup, background jobs).
void remove_pending_files_on_signals();

#endif  // VEXA_UTIL_PENDING_FILES_H_
