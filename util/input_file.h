// Reading a whole input file (the weight table, the resource file, the topology) with the checks
// that keep a run from hanging or filling memory: only a regular file of at most kMaxInputFileBytes
// is read; a FIFO, a device or a directory is refused before anything is read from it.
#ifndef VEXA_UTIL_INPUT_FILE_H_
#define VEXA_UTIL_INPUT_FILE_H_

#include <cstdint>
#include <string>

/// Largest input file read: 1 GiB.
constexpr uint64_t kMaxInputFileBytes = uint64_t{1} << 30;

/// Reads the file at `path` into `text`. Returns "" or why it could not: the system's reason for a
/// file that cannot be opened ("No such file or directory"), "not a regular file (a FIFO)" and the
/// like, "larger than 1 GiB (N bytes)", or "read error: " and the system's reason. `limit` (in bytes)
/// is for tests; a file that grows past it while it is read is refused too.
std::string read_input_file(const std::string& path, std::string* text, uint64_t limit = kMaxInputFileBytes);

#endif  // VEXA_UTIL_INPUT_FILE_H_
