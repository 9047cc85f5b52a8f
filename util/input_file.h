// Reading a whole input file that a user names on the command line (the formula of -exp @FILE, the
// weight table, the resource file, the topology), refusing what is not one: the checks keep a run
// from hanging on a FIFO or filling memory from a device.
#ifndef VEXA_UTIL_INPUT_FILE_H_
#define VEXA_UTIL_INPUT_FILE_H_

#include <cstdint>
#include <string>

/// Largest input file the readers of the weight table, the resource file and the topology take.
constexpr uint64_t kMaxInputFileBytes = uint64_t{1} << 30;

/// Reads the whole of `path` into `text`; "-" reads standard input to its end. Refuses, with the
/// reason in `error`, a path that is no regular file ("Is a directory", "is not a regular file (a
/// FIFO)", a device, a socket: each is looked at before it is opened, and opened without blocking,
/// so that nothing is read from it and a FIFO never hangs), a file or standard input of more than
/// `limit` bytes ("is larger than 1 GiB"), one that cannot be opened (the system's reason), and a
/// read that fails ("read error: " and the system's reason). `text` is empty after a refusal.
bool read_input_file(const std::string& path, uint64_t limit, std::string* text, std::string* error);

/// `bytes` as the size limit reads in a message: "1 GiB", "64 MiB", "512 bytes".
std::string size_text(uint64_t bytes);

#endif  // VEXA_UTIL_INPUT_FILE_H_
