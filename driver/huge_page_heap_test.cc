#include "driver/huge_page_heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

// Whether the kernel faults memory in on request, as the heap's helper asks it to.
bool kernel_faults_in_on_request() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* probe = mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  bool ok = probe != MAP_FAILED && madvise(probe, page, MADV_POPULATE_WRITE) == 0;
  if (probe != MAP_FAILED) munmap(probe, page);
  return ok;
}

// The bytes of the whole pages inside [block, block + size) that are in memory.
size_t resident_bytes(const char* block, size_t size) {
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
  std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
  std::vector<unsigned char> in_memory((to - from) / page);
  if (mincore(reinterpret_cast<void*>(from), to - from, in_memory.data()) != 0) return 0;
  size_t pages = 0;
  for (unsigned char m : in_memory) pages += m & 1;
  return pages * page;
}

// Waits up to ten seconds for at least `want` bytes of the block to be in memory.
bool becomes_resident(const char* block, size_t size, size_t want) {
  auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (resident_bytes(block, size) < want) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The VmFlags line of the mapping of this process that holds `address`, or "" when none does.
std::string flags_of_mapping_holding(const void* address) {
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
      inside = start <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

bool marked_for_huge_pages(const void* address) {
  std::istringstream flags(flags_of_mapping_holding(address));
  for (std::string flag; flags >> flag;) {
    if (flag == "hg") return true;
  }
  return false;
}

class HugePageHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!huge_page_heap_is_built()) GTEST_SKIP() << "sanitizer build: the runtime owns the allocator";
    use_huge_pages_for_the_heap();
  }
};

TEST_F(HugePageHeap, GrowthOfTheHeapAndBlocksMappedApartAreMarkedBeforeUse) {
  if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0) GTEST_SKIP() << "no huge pages here";
  // 16 MiB comes from the heap, which grows for it; 48 MiB is mapped on its own.
  for (size_t mib : {16, 48}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    std::unique_ptr<char[]> block(new char[mib << 20]);
    EXPECT_TRUE(marked_for_huge_pages(block.get() + (mib << 19)));
  }
}

// A block mapped apart is faulted in by a second thread before the caller touches it, and what the
// caller wrote meanwhile stays; blocks deleted while they are faulted in leave the heap sound.
TEST_F(HugePageHeap, BlocksMappedApartAreFaultedInAheadAndKeepTheirContents) {
  if (!kernel_faults_in_on_request()) GTEST_SKIP() << "the kernel cannot fault memory in on request";
  constexpr size_t kSize = size_t{80} << 20;
  for (int round = 0; round < 8; ++round) delete[] new char[kSize];
  std::unique_ptr<char[]> block(new char[kSize]);
  std::memcpy(block.get(), "front", 6);
  std::memcpy(block.get() + kSize - 5, "back", 5);
  EXPECT_TRUE(becomes_resident(block.get(), kSize, kSize - (size_t{4} << 20)));
  EXPECT_STREQ(block.get(), "front");
  EXPECT_STREQ(block.get() + kSize - 5, "back");
}

// Blocks pending side by side are all faulted in, a step in each in turn, and deleting one while
// the others are still faulted in leaves them whole. Each is larger than the free room the heap
// keeps at its top, so that each is mapped apart.
TEST_F(HugePageHeap, BlocksPendingSideBySideAreAllFaultedIn) {
  if (!kernel_faults_in_on_request()) GTEST_SKIP() << "the kernel cannot fault memory in on request";
  constexpr size_t kSize = size_t{96} << 20;
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int b = 0; b < 3; ++b) {
    blocks.emplace_back(new char[kSize]);
    std::memcpy(blocks.back().get() + kSize - 5, "back", 5);
  }
  blocks[1].reset();
  for (int b : {0, 2}) {
    SCOPED_TRACE("block " + std::to_string(b));
    EXPECT_TRUE(becomes_resident(blocks[b].get(), kSize, kSize - (size_t{4} << 20)));
    EXPECT_STREQ(blocks[b].get() + kSize - 5, "back");
  }
}

TEST_F(HugePageHeap, SmallAndEmptyBlocksAreUsable) {
  for (size_t size : {0, 1, 100, 4096}) {
    std::unique_ptr<char[]> block(new char[size + 1]);
    block[size] = 'x';
    EXPECT_EQ(block[size], 'x');
    delete new int(7);
  }
}

}  // namespace
