#include "driver/huge_page_heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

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

TEST_F(HugePageHeap, SmallAndEmptyBlocksAreUsable) {
  for (size_t size : {0, 1, 100, 4096}) {
    std::unique_ptr<char[]> block(new char[size + 1]);
    block[size] = 'x';
    EXPECT_EQ(block[size], 'x');
    delete new int(7);
  }
}

}  // namespace
