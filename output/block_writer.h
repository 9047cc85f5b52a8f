// Formatting a large file's records on worker threads, block by block, and writing the blocks in
// order: the file holds the same bytes as one written record by record on one thread.
#ifndef VEXA_OUTPUT_BLOCK_WRITER_H_
#define VEXA_OUTPUT_BLOCK_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "output/output_file.h"
#include "util/trace.h"

/// A block of text in memory that grows as it is written, with OutputFile's way of writing: a
/// cursor with room for one record, taken with advance(), renewed for a longer line.
class TextBlock {
 public:
  /// A cursor with room for OutputFile::kMaxRecord bytes, and the 16 that a short_text copy reaches.
  TextCursor cursor() {
    if (used_ + OutputFile::kMaxRecord + 16 > capacity_) grow();
    return TextCursor{data_.get() + used_};
  }
  /// Takes the bytes written up to `cursor`.
  void advance(const TextCursor& cursor) { used_ = static_cast<size_t>(cursor.at - data_.get()); }
  /// Takes what `out` wrote and points it at fresh room, for a line longer than one record.
  void renew(TextCursor& out) {
    advance(out);
    out = cursor();
  }
  std::string_view text() const { return {data_.get(), used_}; }
  /// Empties the block and keeps its memory for the next one.
  void clear() { used_ = 0; }

 private:
  void grow();

  std::unique_ptr<char[]> data_;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

/// Writes records [0, count) into `block`; the block is empty when called.
using FormatRecords = std::function<void(TextBlock& block, uint64_t first, uint64_t last)>;
/// Told that every record before `last` is in the file.
using RecordsWritten = std::function<void(uint64_t last)>;

/// The worker threads that a file of about `bytes` is formatted on: none for a file too small to
/// gain from them, else a few, as many as the machine has cores for beside the writing thread.
int workers_for(uint64_t bytes);

/// Records per block for records of about `record_bytes` each: blocks of a few hundred KiB, which stay
/// in a core's cache between formatting and writing.
uint64_t records_per_block(uint64_t record_bytes);

/// Appends records [0, count) to `file`: blocks of `per_block` records are formatted by `workers`
/// threads (on this one when none can start) and written in order, and `written` is told of each
/// block as it goes out. A failure to allocate on a worker is thrown here once the workers have
/// stopped; a failure to write stops them and ends the run with the file's message.
void write_in_blocks(OutputFile& file, uint64_t count, uint64_t per_block, int workers, const FormatRecords& format,
                     const RecordsWritten& written);

/// Appends records [0, count) of about `record_bytes` each to `file` through
/// `write_lines(sink, first, last)`, `sink` being the file or a TextBlock: for a large file of an
/// untraced run on worker threads, else straight into the file, a block at a time either way;
/// `written(last)` hears of each block as it goes out.
template <typename WriteLines>
void write_records(OutputFile& file, uint64_t count, uint64_t record_bytes, const WriteLines& write_lines,
                   const RecordsWritten& written = {}) {
  // A traced run prints lines as it writes them, in order, so it stays on this thread.
  const int workers = tracing() ? 0 : workers_for(count * record_bytes);
  const uint64_t per_block = records_per_block(record_bytes);
  if (workers == 0) {
    for (uint64_t first = 0; first < count; first += per_block) {
      const uint64_t last = count - first > per_block ? first + per_block : count;
      write_lines(file, first, last);
      if (written) written(last);
    }
    return;
  }
  write_in_blocks(
      file, count, per_block, workers,
      [&](TextBlock& block, uint64_t first, uint64_t last) { write_lines(block, first, last); }, written);
}

#endif  // VEXA_OUTPUT_BLOCK_WRITER_H_
