#include "output/block_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <string>

#include "tests/test_support.h"

namespace {

using vexa_test::entries_of;
using vexa_test::run_captured;
using vexa_test::TempDir;

// Record r is its number and then r % 7 words; every 1000th record is a long line that outgrows the
// block's room several times, so blocks differ in length and grow while they are formatted.
void write_record(TextBlock& block, uint64_t r) {
  TextCursor out = block.cursor();
  out.number(static_cast<long long>(r));
  int words = r % 1000 == 999 ? 3000 : static_cast<int>(r % 7);
  for (int w = 0; w < words; ++w) {
    out.text(" word");
    if (w % 64 == 63) block.renew(out);
  }
  out.text('\n');
  block.advance(out);
}

void write_records(TextBlock& block, uint64_t first, uint64_t last) {
  for (uint64_t r = first; r < last; ++r) write_record(block, r);
}

std::string expected_text(uint64_t count) {
  TextBlock all;
  write_records(all, 0, count);
  return std::string(all.text());
}

TEST(WriteInBlocks, AnyNumberOfWorkersWritesTheRecordsInOrder) {
  struct Case {
    uint64_t count, per_block;
    int workers;
  };
  // No worker (formatted on the calling thread), one, several; a last block that is short or full;
  // fewer records than one block; more blocks than the ring has slots.
  const Case cases[] = {{0, 10, 2}, {5, 10, 2}, {10000, 97, 0}, {10000, 97, 1}, {10000, 100, 3}, {20011, 64, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " records, " << c.per_block << " per block, " << c.workers
                                    << " workers");
    TempDir dir;
    uint64_t last_written = 0;
    bool in_order = true;
    {
      OutputFile file(dir.file("out.txt"));
      file.append("header\n");
      write_in_blocks(file, c.count, c.per_block, c.workers, write_records, [&](uint64_t last) {
        in_order = in_order && last > last_written && last - last_written <= c.per_block;
        last_written = last;
      });
      file.append("footer\n");
      file.commit();
    }
    EXPECT_TRUE(dir.read("out.txt") == "header\n" + expected_text(c.count) + "footer\n");
    EXPECT_TRUE(in_order);
    EXPECT_EQ(last_written, c.count);
  }
}

TEST(WriteInBlocks, AWorkerOutOfMemoryIsThrownToTheCallerAndLeavesNoFile) {
  for (int workers : {0, 3}) {
    SCOPED_TRACE(workers);
    TempDir dir;
    auto fail_at_block_five = [](TextBlock& block, uint64_t first, uint64_t last) {
      if (first == 50) throw std::bad_alloc();
      write_records(block, first, last);
    };
    {
      OutputFile file(dir.file("out.txt"));
      EXPECT_THROW(write_in_blocks(file, 1000, 10, workers, fail_at_block_five, {}), std::bad_alloc);
    }
    EXPECT_TRUE(entries_of(dir.path()).empty());
  }
}

TEST(WriteInBlocks, AFileThatCannotTakeTheBlocksEndsTheRunAndLeavesNoFile) {
  // A file size limit makes a write past 64 KiB fail; the workers are stopped before the run ends.
  TempDir dir;
  auto c = run_captured([&] {
    vexa_test::limit_file_size(1u << 16);
    OutputFile file(dir.file("out.txt"));
    write_in_blocks(file, 100000, 100, 3, write_records, {});
    file.commit();
    std::printf("committed\n");
  });
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(c.out, "Could not create file: " + dir.file("out.txt") + " . exiting program.\n");
  EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(WorkersFor, SmallFilesAreWrittenOnTheCallingThread) {
  EXPECT_EQ(workers_for(0), 0);
  EXPECT_EQ(workers_for(1 << 20), 0);
  EXPECT_LE(workers_for(uint64_t{1} << 32), 4);
  // Blocks of a few hundred KiB, and at least one record, however long the records are.
  EXPECT_EQ(records_per_block(0), records_per_block(1));
  EXPECT_EQ(records_per_block(uint64_t{1} << 40), 1u);
}

}  // namespace
