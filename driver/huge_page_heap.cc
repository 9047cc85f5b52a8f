#include "driver/huge_page_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

// A large run's graph arrays and lists take hundreds of MiB. Faulting them in 4 KiB at a time
// costs about 2 us a page on a virtual machine, and walking them misses the address translation
// cache; pages of 2 MiB cut both, by a fifth to a quarter of a large run's time. The kernel gives
// them only to memory marked for them before it is touched, so new memory is marked as the heap
// grows, from operator new, which sees the heap's end right after each allocation.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VEXA_SANITIZER_OWNS_THE_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VEXA_SANITIZER_OWNS_THE_ALLOCATOR 1
#endif
#endif

#ifdef VEXA_SANITIZER_OWNS_THE_ALLOCATOR

void use_huge_pages_for_the_heap() {}
bool huge_page_heap_is_built() { return false; }

#else

namespace {

constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

// The heap's end as far as it is marked; 0 until use_huge_pages_for_the_heap() starts the marking.
std::atomic<std::uintptr_t> heap_marked_to{0};

std::uintptr_t heap_end() { return reinterpret_cast<std::uintptr_t>(sbrk(0)); }

// Marks the pages from `from` to `to`; advice only, so a kernel that keeps huge pages off leaves
// the memory as it was.
void mark_for_huge_pages(std::uintptr_t from, std::uintptr_t to) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  from &= ~(page - 1);
  to = (to + page - 1) & ~(page - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

void use_huge_pages_for_the_heap() {
  // Blocks up to 32 MiB come from the heap, and freed memory stays with the process for the next
  // allocation instead of going back to the kernel and being faulted in again. The heap grows
  // 64 MiB at a time, so that little of each growth is touched before it is marked.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  heap_marked_to.store(heap_end(), std::memory_order_relaxed);
}

bool huge_page_heap_is_built() { return true; }

void* operator new(std::size_t size) {
  void* block;
  // As the standard operator new does: on failure, the new-handler may free memory and try again.
  while ((block = std::malloc(size != 0 ? size : 1)) == nullptr) {
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
  std::uintptr_t end = heap_end();
  std::uintptr_t marked = heap_marked_to.load(std::memory_order_relaxed);
  if (marked != 0 && end > marked) {
    // Two threads may both see the same growth; marking a range twice does no harm.
    mark_for_huge_pages(marked, end);
    heap_marked_to.store(end, std::memory_order_relaxed);
  }
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(block);
  bool mapped_apart = at >= end;
  if (marked != 0 && mapped_apart && size >= kHugePage) mark_for_huge_pages(at, at + size);
  return block;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

#endif
