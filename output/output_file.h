// Creating the output files, with the one message for a file that cannot be made.
#ifndef VEXA_OUTPUT_OUTPUT_FILE_H_
#define VEXA_OUTPUT_OUTPUT_FILE_H_

#include <map>
#include <string>
#include <string_view>

/// An output file written through a buffer of a few MiB into a temporary file beside it, which
/// replaces the file only when everything is written: a run that ends early leaves no partial or
/// temporary file, and an old file of the same name stays as it was.
class OutputFile {
 public:
  /// Opens the temporary file for `path`, or ends the run with the could-not-create message.
  explicit OutputFile(std::string path);
  /// Removes the temporary file unless the file was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// The text not written yet; append to it, then call flush_if_full().
  std::string& buffer() { return buffer_; }
  void append(std::string_view text) { buffer_.append(text); flush_if_full(); }
  /// Writes the buffer out once it holds a few MiB.
  void flush_if_full() {
    if (buffer_.size() >= kFlushBytes) flush();
  }
  /// Writes the rest and puts the file in place; ends the run with the could-not-create message.
  void commit();

 private:
  static constexpr size_t kFlushBytes = 4u << 20;
  void flush();
  [[noreturn]] void fail();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  std::string buffer_;
};

/// Writes `contents` to a new file `path` whole, or ends the run with the could-not-create message.
void write_output_file(const std::string& path, const std::string& contents);

/// Fuzz builds only: the contents last written for each output path (nothing goes to disk).
std::map<std::string, std::string>& output_buffers();

/// Appends the decimal text of `value` (as "%d" writes it) to `out`.
void append_int(std::string& out, long long value);

#endif  // VEXA_OUTPUT_OUTPUT_FILE_H_
