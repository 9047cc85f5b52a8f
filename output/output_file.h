// Creating the output files, with the one message for a file that cannot be made.
#ifndef VEXA_OUTPUT_OUTPUT_FILE_H_
#define VEXA_OUTPUT_OUTPUT_FILE_H_

#include <map>
#include <string>

/// Writes `contents` to a new file `path` whole, or ends the run with the could-not-create message.
void write_output_file(const std::string& path, const std::string& contents);

/// Fuzz builds only: the contents last given for each output path (nothing is written to disk).
std::map<std::string, std::string>& output_buffers();

/// Appends the decimal text of `value` (as "%d" writes it) to `out`.
void append_int(std::string& out, long long value);

#endif  // VEXA_OUTPUT_OUTPUT_FILE_H_
