// Creating the output files, with the one message for a file that cannot be made.
#ifndef VEXA_OUTPUT_OUTPUT_FILE_H_
#define VEXA_OUTPUT_OUTPUT_FILE_H_

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

/// Writes texts and numbers straight into an output buffer; whoever makes one guarantees the room
/// (OutputFile::room), so no check or temporary string is made per field.
struct TextCursor {
  /// "00" "01" ... "99".
  static constexpr char kDigitPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";

  char* at;

  /// The digits of `u`, written from the right two at a time.
  template <typename Unsigned>
  void put_digits(Unsigned u) {
    int n = 1;
    for (Unsigned rest = u;; rest /= 10000, n += 4) {
      if (rest < 10) break;
      if (rest < 100) { n += 1; break; }
      if (rest < 1000) { n += 2; break; }
      if (rest < 10000) { n += 3; break; }
    }
    char* p = at + n;
    for (; u >= 100; u /= 100) {
      p -= 2;
      std::memcpy(p, kDigitPairs + 2 * (u % 100), 2);
    }
    if (u >= 10) {
      std::memcpy(p - 2, kDigitPairs + 2 * u, 2);
    } else {
      p[-1] = static_cast<char>('0' + u);
    }
    at += n;
  }

  void text(std::string_view t) {
    std::memcpy(at, t.data(), t.size());
    at += t.size();
  }
  void text(char c) { *at++ = c; }
  /// `n` bytes at `p`, for short texts: `p` must have 16 bytes to read and `n` be at most 16. A fixed
  /// copy of 16 bytes costs less than a call for a copy of any length; the bytes past `n` land in
  /// the room and are written over next.
  void short_text(const char* p, size_t n) {
    std::memcpy(at, p, 16);
    at += n;
  }
  /// The decimal text of `value`, as "%d" writes it.
  void number(long long value) {
    unsigned long long u = static_cast<unsigned long long>(value);
    if (value < 0) {
      *at++ = '-';
      u = 0 - u;
    }
    // Most numbers of a graph file fit 32 bits, whose divisions cost less.
    if (u <= 0xFFFFFFFFu) {
      put_digits(static_cast<uint32_t>(u));
    } else {
      put_digits(u);
    }
  }
  /// A blank, then the number.
  void field(long long value) {
    *at++ = ' ';
    number(value);
  }
};

/// An output file written through a buffer of 1 MiB into a temporary file beside it, which
/// replaces the file only when everything is written: a run that ends early leaves no partial or
/// temporary file, and an old file of the same name stays as it was. The temporary file goes with
/// the object unless committed; while it exists it is noted among the pending files
/// (util/pending_files.h), which a signal or the fatal end removes. A replaced file keeps its
/// permission bits; a new one gets 0666 less the umask.
class OutputFile {
 public:
  /// The most a caller may write at room() before calling advance(); a short_text copy may reach
  /// 16 bytes further.
  static constexpr size_t kMaxRecord = 4096;

  /// Opens the temporary file for `path`, or ends the run with the could-not-create message.
  explicit OutputFile(std::string path);
  /// Opens the temporary file for `path`; when it cannot, sets `problem` to the reason and leaves the
  /// file closed (commit then fails too), else clears it.
  OutputFile(std::string path, std::string* problem);
  /// Removes the temporary file unless the file was committed.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Where the next kMaxRecord bytes at most go; the buffer is written out first when it is full.
  char* room() {
    if (used_ >= kFlushBytes) flush();
    return data_.get() + used_;
  }
  /// A cursor at room().
  TextCursor cursor() { return TextCursor{room()}; }
  /// Takes the bytes written at room() up to `end`.
  void advance(char* end) { used_ = static_cast<size_t>(end - data_.get()); }
  void advance(const TextCursor& cursor) { advance(cursor.at); }
  /// Takes what `out` wrote and points it at fresh room, for a line longer than one record.
  void renew(TextCursor& out) {
    advance(out);
    out = cursor();
  }
  /// Appends `text` of any length.
  void append(std::string_view text);
  /// Writes what the buffer holds and then `text`, straight to the file, in pieces of the buffer's
  /// size; false when the file cannot take them, without ending the run, so that the caller can
  /// stop its helpers first and then call fail().
  bool write_now(std::string_view text);
  /// A stdio stream whose writes go to the file (through write_now), for a writer that prints; null
  /// when none can be made. A failed write fails the stream (errno tells why) without ending the
  /// run. The caller closes it before commit().
  std::FILE* open_stream();
  /// Removes the temporary file and ends the run with the could-not-create message.
  [[noreturn]] void fail();
  /// Writes the rest and puts the file in place; ends the run with the could-not-create message.
  void commit();
  /// Like commit(), but returns false with the reason in `problem` instead of ending the run; the
  /// temporary file is gone either way.
  bool commit(std::string* problem);

 private:
  // Small enough to stay in a core's cache while the kernel copies it out, and to cost few fresh
  // pages in a small run: buffers of 4 MiB made whole runs up to a fifth slower.
  static constexpr size_t kFlushBytes = 1u << 20;
  void flush();
  /// Closes and removes the temporary file, if it is still open.
  void discard();

  std::string path_;
  std::string temp_path_;
  int fd_ = -1;
  /// The temporary file's place among the pending files, -1 when it has none.
  int pending_slot_ = -1;
  std::unique_ptr<char[]> data_;
  size_t used_ = 0;
};

/// Writes `contents` to a new file `path` whole, or ends the run with the could-not-create message.
void write_output_file(const std::string& path, const std::string& contents);

/// Fuzz builds only: the contents last written for each output path (nothing goes to disk).
std::map<std::string, std::string>& output_buffers();

/// Appends the decimal text of `value` (as "%d" writes it) to `out`.
void append_int(std::string& out, long long value);

#endif  // VEXA_OUTPUT_OUTPUT_FILE_H_
