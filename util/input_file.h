// Reading a whole input file that a user names on the command line, refusing what is not one.
#ifndef VEXA_UTIL_INPUT_FILE_H_
#define VEXA_UTIL_INPUT_FILE_H_

#include <cstdint>
#include <string>

/// Reads the whole of `path` into `text`; "-" reads standard input to its end. Refuses, with the
/// reason in `error` ("Is a directory", "is not a regular file", "is larger than 1 GiB", or the
/// system's reason when it cannot be opened or read): a path that is no regular file (a FIFO or a
/// device is opened without blocking and looked at before anything is read, so it never hangs),
/// and a file, or standard input, of more than `limit` bytes.
bool read_input_file(const std::string& path, uint64_t limit, std::string* text, std::string* error);

/// `bytes` as the size limit reads in a message: "1 GiB", "64 MiB", "512 bytes".
std::string size_text(uint64_t bytes);

#endif  // VEXA_UTIL_INPUT_FILE_H_
